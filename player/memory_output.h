// An output device in memory for the tools and tests: every submitted buffer
// is appended to `memoryOutput.samples`, so they get exactly what the intro
// would have queued on the sound device.
#pragma once

#include <cstdint>
#include <vector>

#include "player/output_block.h"

struct MemoryOutput {
    std::vector<int16_t> samples;  // interleaved left, right
    unsigned submits;              // calls of submit so far
    unsigned failingSubmit;        // this submit (1-based) fails; 0: none does
};
extern MemoryOutput memoryOutput;

// Makes RenderBuffer use the memory sink, starting empty and with no failure.
void UseMemoryOutput();
