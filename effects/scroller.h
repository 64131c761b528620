// The one-line scroller under the logo.
#pragma once

#include <cstdint>

#include "display/screen.h"
#include "platform/platform.h"

constexpr int kBandRows = 8;
constexpr int kScrollGlyphs = 64;
constexpr int kScrollTextLength = 319;  // characters before the terminating NUL

extern BYTE scrollBand[kBandRows * kScreenWidth];
extern const uint16_t ScrollFont[kScrollGlyphs * kBandRows];  // effects/scroll_font.cpp
extern const char ScrollText[kScrollTextLength + 1];          // effects/scroll_text.cpp
extern int scrollPos;
extern int scrollBit;

void ScrollStep(BYTE* band);
