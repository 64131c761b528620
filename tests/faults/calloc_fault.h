// Memory the player asks the C library for, taken away in a test: this test
// program is linked with calloc and malloc wrapped (-Wl,--wrap=calloc,
// --wrap=malloc), so that the next allocation of a given size made by the
// show's code can be refused.
#pragma once

#include <cstddef>

// The next calloc or malloc of exactly `bytes` bytes in all returns null.
void FailNextAllocation(size_t bytes);
// True once that refusal has happened.
bool AllocationRefused();
