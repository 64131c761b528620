/*
 * Prints the broken expectation to stderr and aborts, so nothing after a failed check runs.
 */
#include "tests/fuzz/require.h"

#include <cstdio>
#include <cstdlib>

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}
