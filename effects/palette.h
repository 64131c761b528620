// Palette effects: the hue wheel, its cycling and fades, and the exit fade.
#pragma once

#include "platform/platform.h"

constexpr int kHueWheelEntries = 85;    // entries 0..84 cycle (0 stays put)
constexpr int kHueBuilderEntries = 91;  // the builder writes entries 0..90
constexpr int kPaletteEntries = 256;

// Results of UpdatePalette.
constexpr int kPaletteBusy = 0;
constexpr int kFadeInDone = 1;
constexpr int kFadeOutDone = 2;

void BuildHuePalette(PALETTEENTRY* palette);
int UpdatePalette(int fading, int step);
void ExitFade(HWND window);
