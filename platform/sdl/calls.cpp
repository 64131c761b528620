// The SDL host keeps no call log and injects nothing.
#include "platform/host.h"

bool HostCallFails(const char*, int64_t*) { return false; }
