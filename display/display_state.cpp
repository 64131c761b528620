/*
 * Defines the display's shared globals; the pointers start null, which lets Shutdown tell what
 * InitDisplay managed to create.
 */
#include "display/display_state.h"

IDirectDraw* directDraw;
IDirectDrawSurface* primarySurface;
IDirectDrawSurface* backSurface;
IDirectDrawPalette* paletteObject;
DDSURFACEDESC surfaceDesc;

PALETTEENTRY livePalette[kPaletteEntries];
PALETTEENTRY targetPalette[kHueBuilderEntries];

BYTE* logoPixels;
BYTE logoPalette[kPcxPaletteBytes];
PcxHeader pcxHeader;

BYTE patternBuffers[kPatternCount][kScreenWidth * kScreenHeight];
