// The sequencer: one tick at a time, a new row on tick 0 and the continuous
// effects on the other ticks, kept in the channel records for the mixer.
#pragma once

#include <cstdint>

#include "player/mod_player.h"

// One tick. Buffer rendering calls it whenever a tick's samples are used up.
void SequencerTick(ModPlayer* player);
// Tick 0 of the row `currentRow` names: samples, notes, row-start effects.
void ProcessRow(ModPlayer* player);
// Ticks 1 to speed - 1 of `currentRow`: slides, arpeggio, vibrato, tremolo, note cut.
void ProcessTick(ModPlayer* player);
// volume + amount, kept in 0..64; outVolume is left to the caller.
void AdjustVolume(ModPlayer* player, int32_t channel, int32_t amount);
