// The three background patterns: their values at the listed pixels with the
// carried logo, the rows they cover, and what they leave alone.
#include <gtest/gtest.h>

#include <vector>

#include "display/display_state.h"
#include "display/screen.h"
#include "effects/patterns.h"

namespace {

constexpr int kImageBytes = kScreenWidth * kScreenHeight;
// Lies above 84, the highest entry the tests accept from a pattern, so a pixel left unwritten
// cannot pass for a drawn one.
constexpr BYTE kUnwritten = 0xEE;
constexpr int16_t kCarriedLogoHeight = 220;

using Generator = void (*)(BYTE*);

// A 640x480 image with an image-sized guard before and after it, all unwritten.
struct GuardedImage {
    // The drawn image is the middle third, so a generator that strays by up to 480 rows either way
    // still lands in memory that the test owns and can check.
    std::vector<BYTE> bytes = std::vector<BYTE>(3 * kImageBytes, kUnwritten);
    BYTE* image() { return bytes.data() + kImageBytes; }
    BYTE at(int row, int column) { return image()[row * kScreenWidth + column]; }
    bool GuardsIntact() const {
        for (int i = 0; i < kImageBytes; i++) {
            if (bytes[i] != kUnwritten || bytes[2 * kImageBytes + i] != kUnwritten) return false;
        }
        return true;
    }
    // The first row from the top on which any pixel was written; 480 if none.
    int FirstWrittenRow() {
        for (int i = 0; i < kImageBytes; i++) {
            if (image()[i] != kUnwritten) return i / kScreenWidth;
        }
        return kScreenHeight;
    }
};

GuardedImage Draw(Generator generator, int16_t height) {
    // The height reaches the generator through this global, which keeps its value after the test,
    // so it has to be set before every call.
    logoHeight = height;
    GuardedImage target;
    generator(target.image());
    return target;
}

struct Pixel {
    int row, column;
    BYTE value;
};

struct PatternCase {
    const char* name;
    Generator generator;
    std::vector<Pixel> pixels;  // with logoHeight 220
    int zeros;                  // pixels of the never-rotating entry 0
};

class Pattern : public testing::TestWithParam<PatternCase> {};

TEST_P(Pattern, ListedPixelsWithTheCarriedLogo) {
    GuardedImage target = Draw(GetParam().generator, kCarriedLogoHeight);
    for (const Pixel& p : GetParam().pixels) {
        EXPECT_EQ(target.at(p.row, p.column), p.value) << "row " << p.row << ", column " << p.column;
    }
}

TEST_P(Pattern, CoversRows229To479WithCyclingColours) {
    GuardedImage target = Draw(GetParam().generator, kCarriedLogoHeight);
    EXPECT_EQ(target.FirstWrittenRow(), kCarriedLogoHeight + 9);
    int zeros = 0, outside = 0;
    for (int i = (kCarriedLogoHeight + 9) * kScreenWidth; i < kImageBytes; i++) {
        BYTE v = target.image()[i];
        zeros += v == 0;
        // Unwritten pixels count here too, since 0xEE is 238: a total of 0 means that every pixel
        // from row 229 down was drawn with an entry from 0 to 84.
        outside += v > 84;
    }
    EXPECT_EQ(zeros, GetParam().zeros);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(target.GuardsIntact());
}

TEST_P(Pattern, NegativeLogoHeightStartsAtTheTopRow) {
    // Height + 9 is 0, -1, -15 and -391 here, and each has to draw from row 0. A start left at
    // -391 would lie 250240 bytes before the image, still inside the leading guard, where a stray
    // write shows.
    for (int16_t height : {-9, -10, -24, -400}) {
        GuardedImage target = Draw(GetParam().generator, height);
        EXPECT_EQ(target.FirstWrittenRow(), 0) << height;
        EXPECT_TRUE(target.GuardsIntact()) << height;
    }
    // -8 + 9 = 1, the first height that leaves row 0 alone.
    GuardedImage target = Draw(GetParam().generator, -8);
    EXPECT_EQ(target.FirstWrittenRow(), 1);
}

TEST_P(Pattern, LogoHeightBelowTheScreenWritesNothingOrOnlyTheLastRow) {
    EXPECT_EQ(Draw(GetParam().generator, 470).FirstWrittenRow(), kScreenHeight - 1);
    // 471 + 9 = 480 is the first start past the image. 32767 + 9 = 32776 does not fit in 16 bits:
    // wrapped to -32760 it would look like a negative start and fill the whole image.
    for (int16_t height : {471, 1000, 32767}) {
        GuardedImage target = Draw(GetParam().generator, height);
        EXPECT_EQ(target.FirstWrittenRow(), kScreenHeight) << height;
        EXPECT_TRUE(target.GuardsIntact()) << height;
    }
}

// The listed pixels with logoHeight 220: the wheels' centre (345, 320), its four
// neighbours, and the area's corners.
std::vector<Pixel> RingWheelPixels() {
    // Going right, up, left, down around the centre, the entry falls by a quarter of the 84
    // colours each time: 51, 30, 9, and then 9 - 21 = -12, which wraps to 72.
    return {{345, 320, 0}, {345, 321, 51}, {345, 319, 9},  {344, 320, 30}, {346, 320, 72},
            {229, 0, 6},   {229, 639, 38}, {479, 0, 80},   {479, 639, 52}};
}

std::vector<Pixel> HyperbolaWheelPixels() {
    // The same walk rises by 21 here: 66, then 87 wrapping to 3, then 24 and 45.
    return {{345, 320, 0}, {345, 321, 66}, {345, 319, 24}, {344, 320, 3}, {346, 320, 45},
            {229, 0, 22},  {229, 639, 74}, {479, 0, 28},   {479, 639, 59}};
}

std::vector<Pixel> SineGridPixels() {
    std::vector<Pixel> pixels = {{229, 639, 41}, {479, 639, 27}, {300, 300, 84}, {345, 320, 35}};
    // Column 0 has sine 0 on every row: v is exactly 42.
    for (int row = 229; row < kScreenHeight; row++) pixels.push_back({row, 0, 43});
    return pixels;
}

INSTANTIATE_TEST_SUITE_P(Backgrounds, Pattern,
                         testing::Values(PatternCase{"RingWheel", DrawRingWheel, RingWheelPixels(), 1},
                                         PatternCase{"SineGrid", DrawSineGrid, SineGridPixels(), 0},
                                         PatternCase{"HyperbolaWheel", DrawHyperbolaWheel, HyperbolaWheelPixels(), 1}),
                         [](const testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

}  // namespace
