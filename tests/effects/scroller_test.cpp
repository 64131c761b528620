// The scroller's steps, and the form of its font and message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "display/screen.h"
#include "effects/scroller.h"

namespace {

// Palette indices as ScrollStep leaves them in the band: a set glyph bit becomes 255, a clear one
// 86. Neither is 0, so a pixel still holding 0 has not been drawn.
constexpr BYTE kInk = 255;
constexpr BYTE kPaper = 86;
// One step for each bit of a 16-bit glyph row.
constexpr int kStepsPerCharacter = 16;
constexpr int kLeadingSpaces = 14;
constexpr int kTrailingSpaces = 21;

// The band, the character index and the bit index are globals that ScrollStep advances, so each
// test has to start from a known state or it would continue where the previous one stopped.
class Scroller : public testing::Test {
protected:
    void SetUp() override {
        std::memset(scrollBand, 0, sizeof scrollBand);
        scrollPos = 0;
        // Bit 15 is a glyph's leftmost column and comes in first; the index counts down to 0.
        scrollBit = 15;
    }
    static void Steps(int count) {
        for (int i = 0; i < count; i++) ScrollStep(scrollBand);
    }
    // The band is stored row by row, kScreenWidth bytes each; neither index is checked.
    static BYTE At(int row, int column) { return scrollBand[row * kScreenWidth + column]; }
};

// A step moves the band one column left and draws only the freed right column, so the zeros
// elsewhere stay zeros. Using bit 15 leaves the index at 14, still on character 0.
TEST_F(Scroller, FirstStepDrawsTheRightColumnOfASpace) {
    Steps(1);
    for (int row = 0; row < kBandRows; row++) {
        for (int column = 0; column < kScreenWidth - 1; column++) ASSERT_EQ(At(row, column), 0);
        EXPECT_EQ(At(row, kScreenWidth - 1), kPaper);
    }
    EXPECT_EQ(scrollPos, 0);
    EXPECT_EQ(scrollBit, 14);
}

TEST_F(Scroller, LeadingSpacesFillPaperFromTheRightOverUntouchedZeros) {
    constexpr int kDrawn = kLeadingSpaces * kStepsPerCharacter;  // 224
    Steps(kDrawn);
    for (int row = 0; row < kBandRows; row++) {
        for (int column = 0; column < kScreenWidth; column++) {
            ASSERT_EQ(At(row, column), column < kScreenWidth - kDrawn ? 0 : kPaper) << row << " " << column;
        }
    }
    EXPECT_EQ(scrollPos, kLeadingSpaces);
}

TEST_F(Scroller, MovesToTheNextCharacterEvery16Steps) {
    // Fifteen steps use bits 15 down to 1. Bit 0 is still due, so the position may not advance
    // until the sixteenth.
    Steps(kStepsPerCharacter - 1);
    EXPECT_EQ(scrollPos, 0);
    EXPECT_EQ(scrollBit, 0);
    Steps(1);
    EXPECT_EQ(scrollPos, 1);
    EXPECT_EQ(scrollBit, 15);
}

TEST_F(Scroller, WrapsToTheFirstCharacterAfterTheWholeText) {
    constexpr int kWholeText = kScrollTextLength * kStepsPerCharacter;  // 5104
    // Stopping one step short shows that the last character, index 318, is drawn in full before
    // both counters return to their starting values.
    Steps(kWholeText - 1);
    EXPECT_EQ(scrollPos, kScrollTextLength - 1);
    EXPECT_EQ(scrollBit, 0);
    Steps(1);
    EXPECT_EQ(scrollPos, 0);
    EXPECT_EQ(scrollBit, 15);
}

// After the first letter's 16 steps the band's last 16 columns show its glyph,
// bit 15 in the leftmost of them; and the whole band has moved left with it.
TEST_F(Scroller, DrawsAGlyphWithBit15OnTheLeft) {
    Steps((kLeadingSpaces + 1) * kStepsPerCharacter);
    // A glyph is kBandRows consecutive words, found by the low six bits of the character: 'K' is
    // 75, and 75 & 63 gives glyph 11.
    const uint16_t* glyph = &ScrollFont[(ScrollText[kLeadingSpaces] & 63) * kBandRows];
    constexpr int kFirstColumn = kScreenWidth - kStepsPerCharacter;
    for (int row = 0; row < kBandRows; row++) {
        for (int bit = 15; bit >= 0; bit--) {
            BYTE expected = (glyph[row] >> bit) & 1 ? kInk : kPaper;
            EXPECT_EQ(At(row, kFirstColumn + 15 - bit), expected) << "row " << row << ", bit " << bit;
        }
        // This column holds the last bit of the space before the letter.
        EXPECT_EQ(At(row, kFirstColumn - 1), kPaper);
    }
    // The first letter starts with ink in its leftmost column.
    EXPECT_EQ(At(0, kFirstColumn), kInk);
}

// The whole band once the opening "KZR" has come in: the untouched zeros,
// the 14 leading spaces, and the three letters pixel for pixel ('#' ink).
TEST_F(Scroller, ShowsTheOpeningLettersPixelForPixel) {
    const char* const kOpening[kBandRows] = {
        "###.......###...#############...############....",
        "###.....###..............###....###.......###...",
        "###...###..............###......###.......###...",
        "#######..............###........###########.....",
        "###...###..........###..........###.....###.....",
        "###.....###......###............###......###....",
        "###.......###...#############...###.......###...",
        "................................................",
    };
    constexpr int kLetters = 3;
    // 17 characters take 272 steps: the letters fill the last 48 columns and the spaces the 224
    // before them.
    Steps((kLeadingSpaces + kLetters) * kStepsPerCharacter);
    constexpr int kLettersFrom = kScreenWidth - kLetters * kStepsPerCharacter;
    constexpr int kSpacesFrom = kLettersFrom - kLeadingSpaces * kStepsPerCharacter;
    for (int row = 0; row < kBandRows; row++) {
        for (int column = 0; column < kScreenWidth; column++) {
            BYTE expected = column < kSpacesFrom ? 0 : kPaper;
            // The column test comes first, so the picture is never indexed with a negative offset.
            if (column >= kLettersFrom && kOpening[row][column - kLettersFrom] == '#') expected = kInk;
            ASSERT_EQ(At(row, column), expected) << "row " << row << ", column " << column;
        }
    }
}

std::string_view Text() {
    return ScrollText;
}

// Blank means that all kBandRows words are zero. The caller must pass an index below
// kScrollGlyphs.
bool BlankGlyph(int glyph) {
    for (int row = 0; row < kBandRows; row++) {
        if (ScrollFont[glyph * kBandRows + row]) return false;
    }
    return true;
}

TEST(ScrollText, HasItsLengthAndItsBlankStretches) {
    std::string_view text = Text();
    ASSERT_EQ(text.size(), static_cast<size_t>(kScrollTextLength));
    EXPECT_EQ(text.find_first_not_of(' '), static_cast<size_t>(kLeadingSpaces));
    EXPECT_EQ(text.find_last_not_of(' '), static_cast<size_t>(kScrollTextLength - kTrailingSpaces - 1));
}

TEST(ScrollText, UsesOnlyCapitalsDigitsSpaceAndFourMarks) {
    EXPECT_EQ(Text().find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-:"), std::string_view::npos);
    EXPECT_EQ(Text().substr(kLeadingSpaces, 20), "KZR PRESENTS MORVATH");
}

TEST(ScrollText, EveryCharacterButSpaceHasInk) {
    for (char c : Text()) {
        // The equality works both ways: a space must be blank, and any other character must have
        // ink.
        EXPECT_EQ(BlankGlyph(c & 63), c == ' ') << "'" << c << "'";
    }
}

TEST(ScrollFont, InkOnlyInTheListedGlyphs) {
    const std::string drawn = "ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\_!#%'()+,-./0123456789:;=";
    for (int glyph = 0; glyph < kScrollGlyphs; glyph++) {
        bool listed = false;
        // Folding to six bits puts '[', '\' and '_' at glyphs 27, 28 and 31, just after the
        // letters at 1 to 26, while digits and marks keep their own codes.
        for (char c : drawn) listed |= (c & 63) == glyph;
        EXPECT_EQ(BlankGlyph(glyph), !listed) << "glyph " << glyph;
    }
}

// Characters abut, so each glyph keeps its rightmost column blank as the gap.
TEST(ScrollFont, EveryGlyphEndsInABlankColumn) {
    // Bit 0 is the last column to scroll in, directly before bit 15 of the next character.
    for (int i = 0; i < kScrollGlyphs * kBandRows; i++) EXPECT_EQ(ScrollFont[i] & 1, 0) << "glyph " << i / kBandRows;
}

}  // namespace
