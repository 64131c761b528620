// Every stand-in call starts with Injected(): the host logs the call by its
// name and may make it return an injected result instead of doing its work.
#pragma once

#include <cstdint>

#include "platform/host.h"

template <typename Result>
bool Injected(const char* name, Result* result) {
    int64_t injected = 0;
    if (!HostCallFails(name, &injected)) return false;
    *result = static_cast<Result>(injected);
    return true;
}

// For calls that produce a handle or an address: an injected failure produces none.
inline bool InjectedNull(const char* name) {
    int64_t ignored = 0;
    return HostCallFails(name, &ignored);
}
