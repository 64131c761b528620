// The scroller: each step shifts the band one pixel to the left and draws the
// next column of the current character at its right edge.
#include "effects/scroller.h"

#include <cstring>

namespace {

constexpr int kGlyphMask = kScrollGlyphs - 1;  // a character's glyph is its low six bits
constexpr int kLastColumn = kScreenWidth - 1;
constexpr int kLeftmostBit = 15;
constexpr BYTE kInk = 255;   // a set font pixel
constexpr BYTE kPaper = 86;  // a clear one

}  // namespace

BYTE scrollBand[kBandRows * kScreenWidth];
int scrollPos;
int scrollBit = kLeftmostBit;

void ScrollStep(BYTE* band) {
    for (int r = 0; r < kBandRows; r++) {
        BYTE* row = band + r * kScreenWidth;
        std::memmove(row, row + 1, kLastColumn);
    }
    int glyph = static_cast<unsigned char>(ScrollText[scrollPos]) & kGlyphMask;
    for (int r = 0; r < kBandRows; r++) {
        bool set = (ScrollFont[glyph * kBandRows + r] >> scrollBit) & 1;
        band[r * kScreenWidth + kLastColumn] = set ? kInk : kPaper;
    }
    if (scrollBit-- == 0) {
        scrollBit = kLeftmostBit;
        if (ScrollText[++scrollPos] == '\0') scrollPos = 0;
    }
}
