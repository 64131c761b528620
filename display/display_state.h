// The display's state: the DirectDraw objects, the palettes, the logo and the
// pattern buffers. One instance of each, main thread only.
#pragma once

#include "display/screen.h"
#include "effects/palette.h"
#include "effects/pcx.h"
#include "platform/platform.h"

constexpr int kPatternCount = 3;

extern IDirectDraw* directDraw;
extern IDirectDrawSurface* primarySurface;
extern IDirectDrawSurface* backSurface;
extern IDirectDrawPalette* paletteObject;
extern DDSURFACEDESC surfaceDesc;

extern PALETTEENTRY livePalette[kPaletteEntries];
extern PALETTEENTRY targetPalette[kHueBuilderEntries];

extern BYTE* logoPixels;
extern BYTE logoPalette[kPcxPaletteBytes];
extern PcxHeader pcxHeader;
// The header's height field, lowered by 25 once the logo is on the screen: the
// first screen row of the scroller band.
inline int16_t& logoHeight = pcxHeader.yMax;

extern BYTE patternBuffers[kPatternCount][kScreenWidth * kScreenHeight];

int InitDisplay(HINSTANCE instance, int showCommand);
void Shutdown();
