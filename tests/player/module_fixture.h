// Small modules built in code, and players to load them into.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/mod_player.h"

struct FixtureSample {
    std::string name;
    std::vector<int8_t> data;  // stored after the patterns
    int lengthWords = -1;      // -1: data.size() / 2
    int finetuneByte = 0;
    int volume = 64;
    int loopStartWords = 0;
    int loopLengthWords = 1;  // one word: no loop
};

struct FixtureCell {
    int sample = 0;
    int period = 0;
    int effect = 0;
    int param = 0;
};

struct FixtureModule {
    std::string title = "fixture";
    // Four bytes at 1080 after 31 sample headers; empty: the 15-sample layout.
    std::string signature = "M.K.";
    int channels = 4;  // cells per row as written
    int songLength = 1;
    int songLengthByte = -1;  // written instead of songLength when 0..255
    std::array<uint8_t, kOrderCount> orders{};
    std::vector<FixtureSample> samples;  // samples 1, 2, ...
    std::vector<std::vector<FixtureCell>> patterns;  // 64 * channels cells each
};

// The cell at (pattern, row, channel), adding empty patterns as needed.
FixtureCell& CellAt(FixtureModule* module, int pattern, int row, int channel);
// Pattern data starts here in the image.
size_t PatternOffset(const FixtureModule& module);
// The module as bytes: headers, the patterns up to the highest order entry, then the sample data.
std::vector<uint8_t> BuildImage(const FixtureModule& module);

// A zero-filled player that frees everything it holds when it goes.
struct PlayerDeleter {
    void operator()(ModPlayer* player) const;
};
using PlayerPtr = std::unique_ptr<ModPlayer, PlayerDeleter>;
PlayerPtr NewPlayer();
// A new player with the module loaded (it must load) and the song at its start.
PlayerPtr LoadFixture(const FixtureModule& module);

// A sample of `bytes` values all equal to `value`, looping over the whole of it.
FixtureSample ConstantLoop(int8_t value, int bytes, int volume = 64);
// The frequency a channel gets for `period`.
float FrequencyOf(int32_t period);
