// The players of the side-by-side comparison: ours, exactly as the intro plays
// (RenderFrames into memory), libxmp at linear interpolation, and
// libopenmpt at linear interpolation and at its default. Each run plays a
// module from the start of its song for a number of half-second buffers at
// 44 100 Hz, 16-bit stereo, and measures only the rendering.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A module as the players get it: its image for ours, a .mod file for the libraries.
struct CompareModule {
    std::string name;
    std::vector<uint8_t> image;
    std::string path;
};

struct CompareRun {
    bool ok;            // the player took the module and rendered every buffer
    bool sounded;       // some sample of the output was not 0
    double cpuSeconds;  // the process's CPU time spent rendering
};

struct Contender {
    const char* name;   // a word for the JSON results
    const char* label;  // for the table
    CompareRun (*run)(const CompareModule& module, int buffers);
};

// Ours first: the ratios are ours over each of the others.
extern const std::vector<Contender> kContenders;
