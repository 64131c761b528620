// The effects a song's patterns use that the intro's player does nothing
// with: panning 8, and the extended E0 filter, E3 glissando, E4 and E7
// waveforms, E6 pattern loop, E8, E9 retrigger, ED note delay, EE pattern
// delay and EF invert loop. Other players give such a song another timing
// and sound.
#pragma once

#include <string>
#include <vector>

#include "player/mod_player.h"

// As upper-case hex, "8" or "E6", sorted; from the patterns of the order
// positions the song plays (0 .. songLength - 1).
std::vector<std::string> IgnoredEffects(const ModPlayer& player);
