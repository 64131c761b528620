// The raw-data resources compiled into a native program (generated from
// resources/ at build time), found by FindResourceA.
#pragma once

#include "platform/standin/types.h"

struct StandinResource {
    int id;
    const unsigned char* data;
    DWORD size;
};

// Ends with an entry whose id is 0.
extern const StandinResource standinResources[];
