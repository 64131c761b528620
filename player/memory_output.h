// Rendering into memory for the tools and tests: the frames the intro would
// queue on the sound device, gathered in a vector.
#pragma once

#include <cstdint>
#include <vector>

#include "player/mod_player.h"

// Renders the next buffer onto the end of `samples` (interleaved left, right).
// Returns 1; 0 when no working memory could be had, with `samples` and the
// song as they stood.
int RenderToMemory(ModPlayer* player, std::vector<int16_t>* samples);
