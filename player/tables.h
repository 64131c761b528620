// The player's constant tables, the volume table and the period-to-frequency rule.
#pragma once

#include <cstdint>

#include "player/mod_player.h"

constexpr int kPeriodTableSize = 296;
constexpr int kWaveTableSize = 32;
constexpr int kStepsPerSemitone = 8;  // PeriodTable steps in eighths of a semitone
constexpr int kFullVolumeStep = 64;   // BuildVolumeTable's step for entries v * s

// Amiga periods in eighths of a semitone, falling from 907 to 108; the
// finetune-0 period of semitone s (from 856) is at 8 + 8 * s.
extern const int32_t PeriodTable[kPeriodTableSize];
// One half period of a sine with peak 255, truncated.
extern const uint8_t WaveTable[kWaveTableSize];

// PeriodTable entry at `index` taken into 0..295.
int32_t ClampedPeriod(int32_t index);

// volumeTable[v][b] = (step * v * (b as a signed byte)) / 64.
void BuildVolumeTable(ModPlayer* player, int32_t step);

// channel->frequency = 3579545.25 / period; a period of 0 or less leaves it as it is.
void PeriodToFrequency(ModChannel* channel, int32_t period);
