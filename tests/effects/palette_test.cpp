// The hue wheel, its cycling and fades, and the exit fade, uploading through a
// palette object of the test's own; beeps and the posted close come from the
// headless host.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ostream>
#include <vector>

#include "app/app.h"
#include "display/display_state.h"
#include "effects/palette.h"
#include "platform/headless/headless.h"

// Found by argument-dependent lookup, so beside the platform's record.
static bool operator==(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    // The flags count too: the ramp test depends on this to see that its 0x5A survives.
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue && a.peFlags == b.peFlags;
}

// GoogleTest prints entries through this when a comparison fails. The casts make the channels
// appear as numbers instead of characters.
static void PrintTo(const PALETTEENTRY& e, std::ostream* os) {
    *os << "(" << int(e.peRed) << ", " << int(e.peGreen) << ", " << int(e.peBlue) << ", " << int(e.peFlags) << ")";
}

namespace {

struct Upload {
    DWORD first, count;
    // A copy of the uploaded range, since the next step overwrites livePalette in place. Index 0
    // here is palette entry `first`.
    std::vector<PALETTEENTRY> entries;
};

// Records every upload; answers with `result`.
struct RecordingPalette : IDirectDrawPalette {
    std::vector<Upload> uploads;
    HRESULT result = DD_OK;
    // The recorder belongs to the test, so a release frees nothing.
    ULONG Release() override { return 0; }
    HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) override {
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(entries, livePalette);
        // Recorded before the result is returned, so refused uploads are counted as well.
        uploads.push_back({first, count, std::vector<PALETTEENTRY>(entries + first, entries + first + count)});
        return result;
    }
};

PALETTEENTRY Colour(BYTE red, BYTE green, BYTE blue) {
    return PALETTEENTRY{red, green, blue, 0};
}

std::vector<PALETTEENTRY> Entries(const PALETTEENTRY* palette, int first, int count) {
    return std::vector<PALETTEENTRY>(palette + first, palette + first + count);
}

// 255 / 10 is 25.5, so the 26th step covers the remaining 5.
constexpr int kFadeSteps = 26;  // 255 in steps of 10
constexpr int kStep = 10;

// The show's palettes as display initialisation leaves them: the wheel in both,
// and entries 85..255 of the live one in colours of their own.
class Palette : public testing::Test {
protected:
    RecordingPalette recorder;

    void SetUp() override {
        HeadlessReset();
        // Clearing first gives every entry flags of 0, which BuildHuePalette does not write and
        // which the comparisons with Colour() expect.
        std::memset(livePalette, 0, sizeof livePalette);
        std::memset(targetPalette, 0, sizeof targetPalette);
        BuildHuePalette(livePalette);
        BuildHuePalette(targetPalette);
        // This has to follow BuildHuePalette, which writes entries 0..90 and so runs six past the
        // 85 of the wheel. Each entry gets a colour of its own, such as (100, 155, 50) for entry
        // 100, so that a stray write or shift above the wheel shows up.
        for (int i = kHueWheelEntries; i < kPaletteEntries; i++) livePalette[i] = Colour(i, 255 - i, i / 2);
        paletteObject = &recorder;
    }
    // The global would otherwise keep pointing at the recorder after the fixture is destroyed.
    void TearDown() override { paletteObject = nullptr; }
    void BlackWheel() {
        // Only the live palette goes black; targetPalette keeps the wheel, which gives a fade-in
        // its goal.
        for (int i = 0; i < kHueWheelEntries; i++) livePalette[i] = Colour(0, 0, 0);
    }
};

TEST(HuePalette, BuildsTheSixRampsAndTouchesNothingElse) {
    std::array<PALETTEENTRY, 100> palette;
    // The fill serves two checks: 0x5A must survive in the flags of written entries, and the nine
    // entries after the 91 written must stay whole.
    palette.fill(PALETTEENTRY{1, 2, 3, 0x5A});
    BuildHuePalette(palette.data());
    const BYTE up[16] = {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255};
    // The falling ramp is not the rising one reversed: its inner values are one lower, 237 against
    // 238, so it needs its own table.
    const BYTE down[16] = {255, 237, 220, 203, 186, 169, 152, 135, 118, 101, 84, 67, 50, 33, 16, 0};
    for (int a = 0; a < 16; a++) {
        // Neighbouring ramps share their end entry: entry 15 is (255, 255, 0) both as the end of
        // this ramp and as the start of the next. The last ramp ends on entry 90 with the red of
        // entry 0.
        EXPECT_EQ(palette[a], (PALETTEENTRY{255, up[a], 0, 0x5A})) << a;
        EXPECT_EQ(palette[15 + a], (PALETTEENTRY{down[a], 255, 0, 0x5A})) << 15 + a;
        EXPECT_EQ(palette[30 + a], (PALETTEENTRY{0, 255, up[a], 0x5A})) << 30 + a;
        EXPECT_EQ(palette[45 + a], (PALETTEENTRY{0, down[a], 255, 0x5A})) << 45 + a;
        EXPECT_EQ(palette[60 + a], (PALETTEENTRY{up[a], 0, 255, 0x5A})) << 60 + a;
        EXPECT_EQ(palette[75 + a], (PALETTEENTRY{255, 0, down[a], 0x5A})) << 75 + a;
    }
    EXPECT_EQ(palette[14], (PALETTEENTRY{255, 238, 0, 0x5A}));
    EXPECT_EQ(palette[16], (PALETTEENTRY{237, 255, 0, 0x5A}));
    EXPECT_EQ(palette[84], (PALETTEENTRY{255, 0, 101, 0x5A}));
    for (int i = kHueBuilderEntries; i < 100; i++) EXPECT_EQ(palette[i], (PALETTEENTRY{1, 2, 3, 0x5A})) << i;
}

TEST_F(Palette, CyclingRotatesEntries1To84AndUploads85) {
    std::vector<PALETTEENTRY> start = Entries(livePalette, 0, kPaletteEntries);
    EXPECT_EQ(UpdatePalette(0, kStep), kPaletteBusy);
    EXPECT_EQ(livePalette[0], start[0]);
    EXPECT_EQ(livePalette[1], start[2]);
    EXPECT_EQ(livePalette[83], start[84]);
    EXPECT_EQ(livePalette[84], start[1]);
    EXPECT_EQ(Entries(livePalette, 85, 171), Entries(start.data(), 85, 171));
    ASSERT_EQ(recorder.uploads.size(), 1u);
    EXPECT_EQ(recorder.uploads[0].first, 0u);
    EXPECT_EQ(recorder.uploads[0].count, 85u);
    EXPECT_EQ(recorder.uploads[0].entries, Entries(livePalette, 0, 85));

    for (int call = 2; call <= 84; call++) {
        EXPECT_EQ(UpdatePalette(0, kStep), kPaletteBusy);
        // After call n, place 1 holds start[1 + n]. It must not show its first colour again before
        // call 84, so the rotation has no shorter period than its 84 entries.
        if (call < 84) {
            EXPECT_NE(livePalette[1], start[1]) << call;
        }
    }
    EXPECT_EQ(Entries(livePalette, 0, kPaletteEntries), start);
    EXPECT_EQ(recorder.uploads.size(), 84u);
    for (const Upload& upload : recorder.uploads) EXPECT_EQ(upload.count, 85u);
    EXPECT_EQ(HeadlessBeeps(), 0u);
}

TEST_F(Palette, FadeOutStepLowersChannelsByTheStepDownToZero) {
    // The values lie around the step of 10: 7 and 9 must stop at 0 instead of wrapping in a byte,
    // 10 lands on 0 exactly and 11 leaves 1.
    livePalette[3] = Colour(7, 255, 10);
    livePalette[4] = Colour(11, 0, 9);
    EXPECT_EQ(UpdatePalette(1, kStep), kPaletteBusy);
    EXPECT_EQ(livePalette[3], Colour(0, 245, 0));
    EXPECT_EQ(livePalette[4], Colour(1, 0, 0));
    ASSERT_EQ(recorder.uploads.size(), 1u);
    EXPECT_EQ(recorder.uploads[0].count, 85u);
}

TEST_F(Palette, FadeOutFromTheWheelEndsOnThe26thCallWithoutUpload) {
    std::vector<PALETTEENTRY> logo = Entries(livePalette, 85, 171);
    for (int call = 1; call < kFadeSteps; call++) {
        ASSERT_EQ(UpdatePalette(1, kStep), kPaletteBusy) << call;
        EXPECT_EQ(livePalette[0].peRed, 255 - kStep * call) << call;
    }
    // Red is 255 - 25 * 10 = 5 after 25 calls. The 26th clears it and reports the end in place of
    // an upload, so the last palette sent is this one, not black.
    EXPECT_EQ(livePalette[0], Colour(5, 0, 0));
    EXPECT_EQ(recorder.uploads.size(), 25u);
    EXPECT_EQ(UpdatePalette(1, kStep), kFadeOutDone);
    EXPECT_EQ(recorder.uploads.size(), 25u);
    EXPECT_EQ(Entries(livePalette, 0, 85), std::vector<PALETTEENTRY>(85, Colour(0, 0, 0)));
    EXPECT_EQ(Entries(livePalette, 85, 171), logo);
}

TEST_F(Palette, FadeInFromBlackReachesTheWheelOnThe26thCallWithoutUpload) {
    BlackWheel();
    std::vector<PALETTEENTRY> logo = Entries(livePalette, 85, 171);
    for (int call = 1; call < kFadeSteps; call++) {
        // A negative step selects the fade-in, which raises each channel towards targetPalette and
        // stops it there.
        ASSERT_EQ(UpdatePalette(1, -kStep), kPaletteBusy) << call;
        EXPECT_EQ(livePalette[0], Colour(kStep * call, 0, 0)) << call;
        // Entry 1's green aims at 17: 10, then 17 from the second call on.
        EXPECT_EQ(livePalette[1].peGreen, std::min(kStep * call, 17)) << call;
    }
    EXPECT_EQ(recorder.uploads.size(), 25u);
    EXPECT_EQ(UpdatePalette(1, -kStep), kFadeInDone);
    EXPECT_EQ(recorder.uploads.size(), 25u);
    EXPECT_EQ(Entries(livePalette, 0, 85), Entries(targetPalette, 0, 85));
    EXPECT_EQ(Entries(livePalette, 85, 171), logo);
}

TEST_F(Palette, FadeInLowersAChannelAboveItsTargetInOneStep) {
    // A channel above its target drops to it at once: green goes from 200 to 17, not to 190. Entry
    // 2 climbs by the normal step and is still short of its target, which keeps the result at
    // kPaletteBusy.
    livePalette[1] = Colour(255, 200, 90);  // target (255, 17, 0)
    livePalette[2] = Colour(0, 0, 0);       // target (255, 34, 0)
    EXPECT_EQ(UpdatePalette(1, -kStep), kPaletteBusy);
    EXPECT_EQ(livePalette[1], Colour(255, 17, 0));
    EXPECT_EQ(livePalette[2], Colour(10, 10, 0));
}

TEST_F(Palette, FailedUploadBeepsOnceAndChangesNothingElse) {
    recorder.result = DDERR_SURFACELOST;
    RecordingPalette working;
    // The same calls against a palette object that works give the reference.
    std::vector<PALETTEENTRY> start = Entries(livePalette, 0, kPaletteEntries);
    paletteObject = &working;
    int cycled = UpdatePalette(0, kStep);
    int faded = UpdatePalette(1, kStep);
    std::vector<PALETTEENTRY> expected = Entries(livePalette, 0, kPaletteEntries);
    // Both runs must start from the same palette, so the reference run's changes are undone before
    // the failing object is put in.
    std::memcpy(livePalette, start.data(), sizeof livePalette);
    paletteObject = &recorder;

    EXPECT_EQ(UpdatePalette(0, kStep), cycled);
    EXPECT_EQ(HeadlessBeeps(), 1u);
    EXPECT_EQ(UpdatePalette(1, kStep), faded);
    EXPECT_EQ(HeadlessBeeps(), 2u);
    EXPECT_EQ(Entries(livePalette, 0, kPaletteEntries), expected);
    // The refusal of the first upload does not keep the second call from trying again.
    EXPECT_EQ(recorder.uploads.size(), 2u);
}

TEST_F(Palette, NoPaletteObjectBeepsInsteadOfUploading) {
    paletteObject = nullptr;
    // Entry 2 is saved before the call because the rotation moves it to place 1, with or without
    // an object to upload to.
    std::vector<PALETTEENTRY> second = Entries(livePalette, 2, 1);
    EXPECT_EQ(UpdatePalette(0, kStep), kPaletteBusy);
    EXPECT_EQ(livePalette[1], second[0]);
    EXPECT_EQ(HeadlessBeeps(), 1u);
}

// Exit fade: a window of our own receives the close request.
class ExitFadeTest : public Palette {
protected:
    HWND window = nullptr;
    void SetUp() override {
        // The base set-up resets the headless host, so it runs before the window is created there.
        Palette::SetUp();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "ExitFadeTest";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "ExitFadeTest", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_TRUE(window);
        // Set so that the 0 found after ExitFade is known to be its doing.
        appActive = 1;
    }
    // The one message waiting for the window.
    void ExpectOnlyClosePosted() {
        MSG message;
        // The message is taken off the queue but not dispatched, so the window is not closed and
        // can serve another fade. The second peek proves that nothing else was posted.
        ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.message, static_cast<UINT>(WM_CLOSE));
        EXPECT_EQ(message.wParam, 0u);
        EXPECT_EQ(message.lParam, 0);
        EXPECT_FALSE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    }
};

TEST_F(ExitFadeTest, FromBrightestChannel255Makes255PassesOfAllEntries) {
    std::vector<PALETTEENTRY> start = Entries(livePalette, 0, kPaletteEntries);
    ExitFade(window);
    EXPECT_EQ(appActive, 0);
    ASSERT_EQ(recorder.uploads.size(), 255u);
    for (const Upload& upload : recorder.uploads) {
        EXPECT_EQ(upload.first, 0u);
        EXPECT_EQ(upload.count, 256u);
    }
    // Each pass lowers every channel by one: pass n shows max(start - n, 0).
    const PALETTEENTRY& s = start[100];
    // Entry 100 starts as (100, 155, 50). Pass 1 gives (99, 154, 49); pass 100, at index 99, gives
    // (0, 55, 0), with blue held at 0 since pass 50.
    EXPECT_EQ(recorder.uploads[0].entries[100], Colour(s.peRed - 1, s.peGreen - 1, s.peBlue - 1));
    EXPECT_EQ(recorder.uploads[99].entries[100], Colour(0, s.peGreen - 100, 0));
    EXPECT_EQ(recorder.uploads.back().entries, std::vector<PALETTEENTRY>(256, Colour(0, 0, 0)));
    EXPECT_EQ(HeadlessBeeps(), 0u);
    ExpectOnlyClosePosted();
}

TEST_F(ExitFadeTest, PassesFollowTheBrightestChannel) {
    struct Case {
        BYTE brightest;
        size_t passes;
    };
    // The number of passes is the brightest channel's value but at least 1: a palette already
    // black is still uploaded once and the close still posted. From the second case on appActive
    // is already 0, which does not stop the fade.
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
        std::memset(livePalette, 0, sizeof livePalette);
        // The brightest channel sits in entry 200, beyond the wheel, so a search of the first 85
        // entries alone would miss it.
        livePalette[200] = Colour(c.brightest / 2, c.brightest, 0);
        recorder.uploads.clear();
        ExitFade(window);
        EXPECT_EQ(recorder.uploads.size(), c.passes) << int(c.brightest);
        ExpectOnlyClosePosted();
    }
}

TEST_F(ExitFadeTest, FailedUploadsBeepOncePerPassAndTheFadeGoesOn) {
    recorder.result = DDERR_SURFACELOST;
    ExitFade(window);
    // The full count and the posted close show that the exit does not depend on the uploads
    // succeeding.
    EXPECT_EQ(recorder.uploads.size(), 255u);
    EXPECT_EQ(HeadlessBeeps(), 255u);
    EXPECT_EQ(Entries(livePalette, 0, kPaletteEntries), std::vector<PALETTEENTRY>(256, Colour(0, 0, 0)));
    ExpectOnlyClosePosted();
}

}  // namespace
