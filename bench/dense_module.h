// Dense modules for the benchmarks: every channel sounding on every row, with
// looping and one-shot samples at high and low pitches, written as module
// images in the 31-sample layout.
#pragma once

#include <cstdint>
#include <vector>

// A 4-channel ("M.K.") or 8-channel ("8CHN") module of one pattern.
std::vector<uint8_t> BuildDenseModule(int channels);
