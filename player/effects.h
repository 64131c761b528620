// The continuous effects that run on ticks 1 to speed - 1 and keep state in
// the channel: tone portamento, and vibrato and tremolo on their shared wave.
#pragma once

#include <cstdint>

#include "player/mod_player.h"

// period one portaSpeed step toward portaTarget, never past it; frequency set.
void TonePortamento(ModPlayer* player, int32_t channel);
// Frequency from period plus or minus the wave at vibratoDepth; the wave advances.
void Vibrato(ModPlayer* player, int32_t channel);
// outVolume from volume plus or minus the wave at tremoloDepth; the wave advances.
void Tremolo(ModPlayer* player, int32_t channel);
