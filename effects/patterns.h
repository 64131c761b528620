// The three background patterns, drawn once into a 640-byte-wide image whose
// row 0 is screen row 0, over rows logoHeight + 9 to 479.
#pragma once

#include "platform/platform.h"

void DrawRingWheel(BYTE* target);
void DrawSineGrid(BYTE* target);
void DrawHyperbolaWheel(BYTE* target);
