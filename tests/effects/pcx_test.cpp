// The logo decoder on small images built here, and on the logo the program carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/pcx.h"

namespace {

constexpr int kPaletteOffsetFromEnd = kPcxPaletteBytes;
constexpr int kMarkerOffsetFromEnd = kPcxPaletteBytes + 1;
constexpr BYTE kUntouched = 0xA5;

struct PcxFixture {
    BYTE version = 5;
    int16_t xMin = 0, yMin = 0;
    int16_t xMax = 0, yMax = 0;  // as stored: width - 1, height - 1
    std::vector<BYTE> stream{};
    BYTE marker = kPcxPaletteMarker;
};

// A resource of exactly the bytes the image needs: header, stream, marker,
// palette. The palette is byte k = k * 7 + 3 so that a misplaced copy shows.
std::vector<BYTE> BuildPcx(const PcxFixture& fixture) {
    PcxHeader header{};
    header.manufacturer = 10;
    header.version = fixture.version;
    header.encoding = 1;
    header.bitsPerPixel = 8;
    header.xMin = fixture.xMin;
    header.yMin = fixture.yMin;
    header.xMax = fixture.xMax;
    header.yMax = fixture.yMax;
    header.nPlanes = 1;
    std::vector<BYTE> file(sizeof header + fixture.stream.size() + 1 + kPcxPaletteBytes);
    std::memcpy(file.data(), &header, sizeof header);
    std::copy(fixture.stream.begin(), fixture.stream.end(), file.begin() + sizeof header);
    file[file.size() - kMarkerOffsetFromEnd] = fixture.marker;
    BYTE* palette = &file[file.size() - kPaletteOffsetFromEnd];
    for (int k = 0; k < kPcxPaletteBytes; k++) palette[k] = static_cast<BYTE>(k * 7 + 3);
    return file;
}

struct Decoded {
    std::unique_ptr<BYTE, decltype(&std::free)> pixels{nullptr, &std::free};
    PcxHeader header;
    BYTE palette[kPcxPaletteBytes];
};

// Decodes `file`, the header and palette areas starting out filled with kUntouched.
Decoded Decode(const std::vector<BYTE>& file) {
    Decoded result;
    std::memset(&result.header, kUntouched, sizeof result.header);
    std::memset(result.palette, kUntouched, sizeof result.palette);
    result.pixels.reset(DecodePcxImage(file.data(), static_cast<int>(file.size()), &result.header, result.palette));
    return result;
}

std::vector<BYTE> Pixels(const Decoded& decoded, int count) {
    return std::vector<BYTE>(decoded.pixels.get(), decoded.pixels.get() + count);
}

bool AllUntouched(const BYTE* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        if (bytes[i] != kUntouched) return false;
    }
    return true;
}

TEST(PcxImage, HandsOutHeaderWithSizeAndPaletteAndPixels) {
    PcxFixture fixture{.xMax = 3, .yMax = 1, .stream = {1, 2, 3, 4, 5, 6, 7, 8}};
    std::vector<BYTE> file = BuildPcx(fixture);
    Decoded decoded = Decode(file);
    ASSERT_TRUE(decoded.pixels);
    EXPECT_EQ(decoded.header.xMax, 4);
    EXPECT_EQ(decoded.header.yMax, 2);
    EXPECT_EQ(decoded.header.manufacturer, 10);
    EXPECT_EQ(decoded.header.bitsPerPixel, 8);
    EXPECT_EQ(0, std::memcmp(decoded.palette, &file[file.size() - kPaletteOffsetFromEnd], kPcxPaletteBytes));
    EXPECT_EQ(Pixels(decoded, 8 + 10), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

struct StreamCase {
    const char* name;
    int16_t xMax, yMax;
    std::vector<BYTE> stream{};
    std::vector<BYTE> pixels;  // the whole buffer, the 10 slack bytes included
};

class PcxStream : public testing::TestWithParam<StreamCase> {};

TEST_P(PcxStream, DecodesToPixels) {
    const StreamCase& c = GetParam();
    Decoded decoded = Decode(BuildPcx({.xMax = c.xMax, .yMax = c.yMax, .stream = c.stream}));
    ASSERT_TRUE(decoded.pixels);
    EXPECT_EQ(Pixels(decoded, static_cast<int>(c.pixels.size())), c.pixels);
}

std::vector<BYTE> Slack() { return std::vector<BYTE>(10, 0); }

std::vector<BYTE> Join(std::vector<BYTE> a, const std::vector<BYTE>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PcxStream,
    testing::Values(
        // 192 is a run of length 0: it and its value byte write nothing.
        StreamCase{"ZeroLengthRun", 3, 0, {192, 77, 5, 6, 7, 8}, Join({5, 6, 7, 8}, Slack())},
        // A value of 192 or more arrives as a run of one.
        StreamCase{"HighLiteralAsRunOfOne", 3, 0, {193, 200, 193, 255, 191, 0}, Join({200, 255, 191, 0}, Slack())},
        // Runs continue from one row onto the next.
        StreamCase{"RunAcrossRows", 3, 1, {0xC0 | 6, 9, 1, 2}, Join({9, 9, 9, 9, 9, 9, 1, 2}, Slack())},
        // A run longer than the image stops at its last pixel; the slack stays zero.
        StreamCase{"RunCutAtPixelCount", 1, 1, {0xC0 | 63, 7}, Join({7, 7, 7, 7}, Slack())},
        // A stream that ends early leaves the rest zero: marker and palette are no pixels.
        StreamCase{"StreamEndsEarly", 3, 1, {4, 0xC0 | 2, 5}, Join({4, 5, 5, 0, 0, 0, 0, 0}, Slack())},
        // A count byte whose value byte would be the marker ends the stream.
        StreamCase{"CountByteLast", 1, 0, {3, 0xC0 | 5}, Join({3, 0}, Slack())}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST(PcxImage, MinimumCoordinatesDoNotChangeTheSize) {
    PcxFixture fixture{.xMin = 5, .yMin = 7, .xMax = 3, .yMax = 1, .stream = {0xC0 | 8, 42}};
    Decoded decoded = Decode(BuildPcx(fixture));
    ASSERT_TRUE(decoded.pixels);
    EXPECT_EQ(decoded.header.xMax, 4);
    EXPECT_EQ(decoded.header.yMax, 2);
    EXPECT_EQ(Pixels(decoded, 18), Join(std::vector<BYTE>(8, 42), Slack()));
}

TEST(PcxImage, RejectsOtherVersionsAndMissingMarkerLeavingThePaletteAlone) {
    PcxFixture version4{.version = 4, .xMax = 1, .yMax = 0, .stream = {1, 2}};
    PcxFixture badMarker{.xMax = 1, .yMax = 0, .stream = {1, 2}, .marker = 13};
    for (const PcxFixture& fixture : {version4, badMarker}) {
        std::vector<BYTE> file = BuildPcx(fixture);
        Decoded decoded = Decode(file);
        EXPECT_FALSE(decoded.pixels);
        EXPECT_TRUE(AllUntouched(decoded.palette, sizeof decoded.palette));
        // The header holds the raw bytes, its maxima not yet turned into a size.
        EXPECT_EQ(0, std::memcmp(&decoded.header, file.data(), sizeof(PcxHeader)));
        EXPECT_EQ(decoded.header.xMax, 1);
    }
}

TEST(PcxImage, RejectsSizesWithoutRoomForHeaderMarkerAndPalette) {
    // 897 bytes hold the header, the marker and the palette with an empty stream.
    std::vector<BYTE> file = BuildPcx({.xMax = -1, .yMax = -1});
    ASSERT_EQ(file.size(), 897u);
    for (size_t size : {896u, 128u, 0u}) {
        std::vector<BYTE> shortFile(file.begin(), file.begin() + size);
        Decoded decoded = Decode(shortFile);
        EXPECT_FALSE(decoded.pixels) << size;
        EXPECT_TRUE(AllUntouched(reinterpret_cast<const BYTE*>(&decoded.header), sizeof(PcxHeader))) << size;
        EXPECT_TRUE(AllUntouched(decoded.palette, sizeof decoded.palette)) << size;
    }
}

TEST(PcxImage, RejectsWidthsAndHeightsThatAreNotPositive) {
    struct Size {
        int16_t xMax, yMax;
    };
    // Stored maxima: -1 gives 0, 32767 wraps to -32768 in 16 bits.
    for (Size size : {Size{-1, 5}, Size{5, -1}, Size{-7, 3}, Size{3, -200}, Size{32767, 0}, Size{0, 32767}}) {
        Decoded decoded = Decode(BuildPcx({.xMax = size.xMax, .yMax = size.yMax, .stream = {1, 2, 3}}));
        EXPECT_FALSE(decoded.pixels) << size.xMax << " " << size.yMax;
    }
}

TEST(PcxResource, MissingResourceGivesNone) {
    PcxHeader header;
    BYTE palette[kPcxPaletteBytes];
    std::memset(palette, kUntouched, sizeof palette);
    EXPECT_EQ(DecodePcx(40470, "#999", &header, palette), nullptr);
    EXPECT_TRUE(AllUntouched(palette, sizeof palette));
}

TEST(PcxResource, CarriedLogoDecodesToEveryPixelInTheLogoRange) {
    constexpr int kLogoBytes = 40470, kWidth = 640, kHeight = 245;
    constexpr int kFirstLogoIndex = 86, kLastLogoIndex = 254, kWhite = 255;
    PcxHeader header;
    BYTE palette[kPcxPaletteBytes];
    std::unique_ptr<BYTE, decltype(&std::free)> pixels(DecodePcx(kLogoBytes, "#101", &header, palette), &std::free);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(header.xMax, kWidth);
    ASSERT_EQ(header.yMax, kHeight);
    // The stream reaches the last pixel: every pixel got a logo colour.
    const BYTE* image = pixels.get();
    int outside = 0;
    for (int i = 0; i < kWidth * kHeight; i++) outside += image[i] < kFirstLogoIndex || image[i] > kLastLogoIndex;
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(std::vector<BYTE>(image + kWidth * kHeight, image + kWidth * kHeight + 10), Slack());
    // The scroller draws with entry 255 (white) on entry 86 (black).
    EXPECT_EQ(std::vector<BYTE>(palette + 3 * kWhite, palette + 3 * kWhite + 3), (std::vector<BYTE>{255, 255, 255}));
    EXPECT_EQ(std::vector<BYTE>(palette + 3 * kFirstLogoIndex, palette + 3 * kFirstLogoIndex + 3),
              (std::vector<BYTE>{0, 0, 0}));
}

}  // namespace
