// The SDL host keeps no call log and injects no faults.
#include "platform/host.h"

bool HostCallFails(const char*, int64_t*) { return false; }
