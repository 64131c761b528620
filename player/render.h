// Buffer rendering: half a second of 16-bit stereo at a time, tick slice by
// tick slice, with each side fed into the other 1002 samples later.
#pragma once

#include <cstdint>

#include "player/mod_player.h"

// Output samples per tick at `tempo`: 44100 / ((tempo * 2) / 5).
int32_t SamplesPerTick(int32_t tempo);

// The start state of playback: every channel cleared, speed 6, tempo 125, the
// song at its first row, no tick begun, both tails zero (allocated on the
// first call, cleared on later ones).
void ResetSong(ModPlayer* player);

// Renders the next buffer into a block from `outputDevice` and submits it.
// Returns 1 when it was queued. 0 when it was not, or when no block or working
// memory could be had; in that case nothing was rendered and the song stands.
int RenderBuffer(ModPlayer* player);
