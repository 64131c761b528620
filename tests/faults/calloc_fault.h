// Memory the player asks the C library for, taken away in a test: this test
// program is linked with calloc wrapped (-Wl,--wrap=calloc), so that the
// next calloc of a given size made by the show's code can be refused.
#pragma once

#include <cstddef>

// The next calloc of exactly `bytes` bytes in all returns null.
void FailNextCalloc(size_t bytes);
// True once that refusal has happened.
bool CallocRefused();
