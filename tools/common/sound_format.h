// The sound the tools write, as the intro's player makes it: 44 100 frames a
// second of two interleaved signed 16-bit samples, left first.
#pragma once

#include <cstdint>

#include "player/mixer.h"

constexpr unsigned kSoundRate = kOutputRate;
constexpr unsigned kSoundChannels = 2;
constexpr unsigned kSoundFrameBytes = kSoundChannels * sizeof(int16_t);
