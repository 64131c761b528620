// What a file is, told before it is loaded: kzr-render plays only modules the
// intro's player reads. A file with a signature of the loader's table is one;
// a file without one is taken as a 15-sample module only where its header is
// plausible as one. Everything else is named where its header says what it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Empty when `image` is a module the player reads; else what it is, as the
// end of "FILE: ..." ("an XM module, which this player does not play").
std::string NotAPlayableModule(const std::vector<uint8_t>& image);
