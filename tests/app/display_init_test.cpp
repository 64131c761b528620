// Taking the display, the first picture, the failures and the teardown.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "display/display_state.h"
#include "effects/patterns.h"
#include "tests/intro_run.h"

namespace {

class DisplayInit : public ::testing::Test {
protected:
    void SetUp() override { HeadlessReset(); }
};

std::string InitFailedText(HRESULT code) {
    char text[64];
    std::snprintf(text, sizeof text, "Direct Draw Init Failed (%08x)\n", static_cast<unsigned>(code));
    return text;
}

struct RefusedCall {
    const char* name;
    HRESULT code;
    unsigned directDrawReleases;  // objects made before the refusal, each released once
    unsigned primaryReleases;
};

const RefusedCall kRefusedCalls[] = {
    {"DirectDrawCreate", DDERR_NODIRECTDRAWHW, 0, 0},
    {"SetCooperativeLevel", DDERR_EXCLUSIVEMODEALREADYSET, 1, 0},
    {"SetDisplayMode", DDERR_INVALIDMODE, 1, 0},
    {"CreateSurface", DDERR_OUTOFMEMORY, 1, 0},
    {"GetAttachedSurface", DDERR_GENERIC, 1, 1},
};

// One case a process: each run of the intro loads the module, which is never released.
class RefusedDisplayCall : public ::testing::TestWithParam<RefusedCall> {
protected:
    void SetUp() override { HeadlessReset(); }
};

TEST_P(RefusedDisplayCall, IsReportedAndEverythingReleased) {
    const RefusedCall& refused = GetParam();
    HeadlessFailCall(refused.name, 1, refused.code);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessBeeps(), 1u);
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    const HeadlessMessageBox& box = HeadlessMessageBoxes()[0];
    EXPECT_EQ(box.text, InitFailedText(refused.code));
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.type, MB_OK);
    EXPECT_NE(box.owner, nullptr);
    EXPECT_FALSE(HeadlessWindowExists());
    EXPECT_FALSE(HeadlessDisplayModeSet()) << "the mode is given back";
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
    EXPECT_EQ(HeadlessReleases("DirectDraw"), refused.directDrawReleases);
    EXPECT_EQ(HeadlessReleases("Primary"), refused.primaryReleases);
    EXPECT_EQ(HeadlessReleases("Back"), 0u);
    EXPECT_EQ(HeadlessReleases("Palette"), 0u);
    EXPECT_EQ(HeadlessFrames(), 0u) << "no frame is drawn";
    bool reached = true;  // the calls up to the refused one are made once, the later ones never
    for (const RefusedCall& call : kRefusedCalls) {
        EXPECT_EQ(HeadlessCallCount(call.name), reached ? 1u : 0u) << call.name;
        if (call.name == refused.name) reached = false;
    }
}

INSTANTIATE_TEST_SUITE_P(EachOfTheFive, RefusedDisplayCall, ::testing::ValuesIn(kRefusedCalls),
                         [](const auto& info) { return std::string(info.param.name); });

// A logo that does not decode is never used: the start fails like a display that cannot be taken.
TEST_F(DisplayInit, ALogoThatDoesNotDecodeEndsTheStart) {
    const BYTE notALogo[] = {10, 4, 1, 8};
    HeadlessSetResource(101, notALogo, sizeof notALogo);
    EXPECT_EQ(RunIntro(), 0);
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, InitFailedText(DDERR_GENERIC));
    EXPECT_EQ(HeadlessBeeps(), 1u);
    EXPECT_FALSE(HeadlessWindowExists());
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
}

// The carried logo less its last byte: its palette, found from the logo's
// size, would end past the resource. It is refused, not read beyond its end.
TEST_F(DisplayInit, ALogoShorterThanItsSizeEndsTheStart) {
    HRSRC carried = FindResourceA(nullptr, "#101", RT_RCDATA);
    ASSERT_NE(carried, nullptr);
    const auto* logo = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, carried)));
    const std::vector<BYTE> cutShort(logo, logo + SizeofResource(nullptr, carried) - 1);
    HeadlessSetResource(101, cutShort.data(), static_cast<DWORD>(cutShort.size()));
    PressKeyAtFrame(1, VK_F12);  // ends a show that took the logo after all
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessFrames(), 0u);
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, InitFailedText(DDERR_GENERIC));
}

TEST_F(DisplayInit, ShutdownTwiceReleasesEachObjectOnce) {
    HeadlessFailCall("GetAttachedSurface", 1, DDERR_GENERIC);  // the failure path runs Shutdown twice
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessCallCount("Release"), 2u);
    Shutdown();
    EXPECT_EQ(HeadlessCallCount("Release"), 2u);
}

// After the start: the logo on top, its row 228 kept, the sine grid below,
// the palette made of the hue wheel and the logo's colours.
TEST_F(DisplayInit, TheFirstPicture) {
    PressKeyAtFrame(1, VK_F12);
    std::vector<BYTE> firstPicture;
    std::vector<PALETTEENTRY> firstPalette;
    HeadlessOnPresent([&](unsigned present, const HeadlessScreen& screen) {
        if (present == 1) firstPicture = screen.indices, firstPalette = screen.palette;
    });
    std::vector<BYTE> logo;
    BYTE palette[kPcxPaletteBytes];
    PcxHeader header;
    BYTE* pixels = DecodePcx(40470, "#101", &header, palette);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(header.xMax, 640);
    logo.assign(pixels, pixels + header.xMax * header.yMax);
    std::free(pixels);

    EXPECT_EQ(RunIntro(), 0);
    ASSERT_EQ(firstPicture.size(), 640u * 480u);
    EXPECT_TRUE(std::equal(logo.begin(), logo.begin() + 229 * 640, firstPicture.begin()))
        << "rows 0..228 are the logo's";
    std::vector<BYTE> grid(640 * 480, 0);
    logoHeight = 220;
    DrawSineGrid(grid.data());
    EXPECT_TRUE(std::equal(grid.begin() + 229 * 640, grid.end(), firstPicture.begin() + 229 * 640));

    BYTE hue[kHueBuilderEntries * 4] = {};
    auto* wheel = reinterpret_cast<PALETTEENTRY*>(hue);
    BuildHuePalette(wheel);
    for (int i = 1; i < 85; i++) EXPECT_EQ(std::memcmp(&firstPalette[i], &wheel[i], 4), 0) << i;
    for (int i = 85; i < 255; i++) {
        EXPECT_EQ(firstPalette[i].peRed, palette[3 * i]) << i;
        EXPECT_EQ(firstPalette[i].peGreen, palette[3 * i + 1]) << i;
        EXPECT_EQ(firstPalette[i].peBlue, palette[3 * i + 2]) << i;
    }
    // The palette is made without DDPCAPS_ALLOW256: the screen keeps entry 0
    // black and entry 255 white, whatever the program set there.
    EXPECT_EQ(std::memcmp(&livePalette[0], &wheel[0], 4), 0) << "the program's entry 0 is the wheel's red";
    const PALETTEENTRY black{0, 0, 0, 0};
    const PALETTEENTRY white{255, 255, 255, 0};
    EXPECT_EQ(std::memcmp(&firstPalette[0], &black, 4), 0);
    EXPECT_EQ(std::memcmp(&firstPalette[255], &white, 4), 0);
    for (int i = 85; i < 91; i++) EXPECT_EQ(std::memcmp(&targetPalette[i], &wheel[i], 4), 0) << i;
}

// A back buffer that cannot be locked is never written; the show still starts and ends cleanly.
TEST_F(DisplayInit, ABackBufferThatCannotBeLockedIsNotWritten) {
    HeadlessFailCall("Lock", 0, DDERR_SURFACELOST);
    PressKeyAtFrame(30, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessFrames(), 31u);
    const auto& screen = HeadlessLastScreen().indices;
    EXPECT_TRUE(std::all_of(screen.begin(), screen.end(), [](BYTE b) { return b == 0; }));
}

}  // namespace
