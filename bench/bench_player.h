// Players for the benchmarks: each one its own zero-filled record, loaded from
// the music resource or from a module image, and freed again afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "player/mod_player.h"

ModPlayer* NewPlayer();
// Everything the loader and the song start allocated, and the record itself.
void FreePlayer(ModPlayer* player);

// A new player with the intro's music loaded and the song at its start.
ModPlayer* MusicPlayer();
// A new player with `image` loaded and the song at its start.
ModPlayer* ImagePlayer(const std::vector<uint8_t>& image);

// Seconds of sound in one buffer.
constexpr double kSecondsPerBuffer = 0.5;
