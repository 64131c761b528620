// The mixer: resamples each sounding channel with linear interpolation at
// 44 100 Hz, scales it through the volume table and sums it into the left or
// the right accumulator, following sample loops.
#pragma once

#include <cstdint>

#include "player/mod_player.h"

constexpr int32_t kOutputRate = 44100;
constexpr int kPositionFractionBits = 10;  // 22.10 fixed-point sample positions

// Position step per output sample for a channel: trunc(frequency * 1024 / 44100).
int32_t ChannelStep(const ModChannel& channel);

// Overwrites the `count` entries of both slices with the mix of every channel
// and advances each mixed channel's position past the samples it produced.
void MixChannels(int32_t* left, int32_t* right, int32_t count, ModPlayer* player);
