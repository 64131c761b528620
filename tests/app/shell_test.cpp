// The program's spine: input, activation, the start of the music, the ways it ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/app.h"
#include "tests/intro_run.h"

namespace {

class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);
    }
};

TEST_F(Shell, F12ClosesAtOnceWithoutFadingAndReleasesEverything) {
    PressKeyAtFrame(10, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(FullPaletteUploads(), 0u);
    EXPECT_LE(HeadlessFrames(), 12u);
    EXPECT_FALSE(HeadlessWindowExists());
    EXPECT_FALSE(HeadlessDisplayModeSet());
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
}

// Escape and a left-button release fade all 256 entries to black, one unit per
// pass (the logo's white needs 255), stop the frames at once and then close.
struct ExitInput {
    const char* name;
    UINT message;
    WPARAM wParam;
};
const ExitInput kExitInputs[] = {{"Escape", WM_KEYDOWN, VK_ESCAPE}, {"LeftRelease", WM_LBUTTONUP, 0}};

// One case a process: each run of the intro loads the module, which is never released.
class ExitSequence : public ::testing::TestWithParam<ExitInput> {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);
    }
};

TEST_P(ExitSequence, FadesToBlackThenCloses) {
    HeadlessInputAtFrame(20, GetParam().message, GetParam().wParam, 0);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(FullPaletteUploads(), 255u);
    EXPECT_EQ(HeadlessCallCount("WaitForVerticalBlank"), 20u) << "no frame after the exit sequence began";
    EXPECT_EQ(HeadlessPresents(), 21u) << "the first picture and 20 frames";
    const auto& last = HeadlessPaletteUploads().back();
    for (const PALETTEENTRY& entry : last.entries) {
        EXPECT_EQ(entry.peRed | entry.peGreen | entry.peBlue, 0);
    }
    EXPECT_FALSE(HeadlessWindowExists());
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EscapeOrClick, ExitSequence, ::testing::ValuesIn(kExitInputs),
                         [](const auto& info) { return std::string(info.param.name); });

unsigned long Brightness(const HeadlessScreen& screen) {
    unsigned long total = 0;
    for (BYTE index : screen.indices) {
        const PALETTEENTRY& colour = screen.palette[index];
        total += colour.peRed + colour.peGreen + colour.peBlue;
    }
    return total;
}

// The screen takes each upload at once and each costs the host its time, so the
// 255 passes take about half a second and are seen over a few dozen refreshes,
// each darker than the one before. The system keeps entry 255 white: the
// scroller's text stays lit on the black screen.
TEST_F(Shell, TheExitFadeIsSeenDarkeningAndEndsWithinASecond) {
    constexpr unsigned kKeyFrame = 640;  // the scroller's text is in the band
    constexpr uint64_t kSecond = 1000000;
    constexpr size_t kFewestSteps = 10;
    std::vector<HeadlessScreen> fade;
    HeadlessOnRefresh([&](unsigned, const HeadlessScreen& screen) {
        if (!appActive && HeadlessPresents() > 0) fade.push_back(screen);
    });
    PressKeyAtFrame(kKeyFrame, VK_ESCAPE);
    EXPECT_EQ(RunIntro(), 0);
    const uint64_t keyTime = kKeyFrame * kSecond / kHeadlessRefreshHz;
    EXPECT_LE(HeadlessMicroseconds() - keyTime, kSecond);
    EXPECT_GT(HeadlessMicroseconds() - keyTime, kSecond / 4) << "the passes are not free";

    ASSERT_GE(fade.size(), kFewestSteps);
    for (size_t i = 1; i < fade.size(); i++) EXPECT_LT(Brightness(fade[i]), Brightness(fade[i - 1])) << i;
    const HeadlessScreen& last = HeadlessLastScreen();
    unsigned lit = 0;
    for (BYTE index : last.indices) {
        const PALETTEENTRY& colour = last.palette[index];
        const int expected = index == 255 ? 255 : 0;
        ASSERT_TRUE(colour.peRed == expected && colour.peGreen == expected && colour.peBlue == expected) << int(index);
        lit += index == 255;
    }
    EXPECT_GT(lit, 0u) << "the scroller's text shows white on the black screen";
}

TEST_F(Shell, LeftPressDoesNothingTheReleaseActs) {
    HeadlessInputAtFrame(5, WM_LBUTTONDOWN, 0, 0);
    HeadlessInputAtFrame(30, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessCallCount("WaitForVerticalBlank"), 30u);
    EXPECT_EQ(FullPaletteUploads(), 255u);
}

TEST_F(Shell, OtherKeysHaveNoEffect) {
    HeadlessInputAtFrame(3, WM_KEYDOWN, 'A', 0);
    HeadlessInputAtFrame(4, WM_KEYDOWN, VK_SPACE, 0);
    HeadlessInputAtFrame(5, WM_KEYDOWN, VK_F11, 0);
    PressKeyAtFrame(40, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessFrames(), 41u) << "the pass that takes F12 still draws its frame";
    EXPECT_EQ(FullPaletteUploads(), 0u);
}

// Keys are the procedure's own: none reaches DefWindowProcA, which still
// serves the messages the procedure does not handle.
TEST_F(Shell, KeysDoNotReachTheDefaultProcedure) {
    for (WPARAM key : {WPARAM{'A'}, WPARAM{VK_SPACE}, WPARAM{VK_RETURN}, WPARAM{VK_F1}}) {
        EXPECT_EQ(WindowProc(nullptr, WM_KEYDOWN, key, 0), 0);
    }
    EXPECT_EQ(HeadlessCallCount("DefWindowProcA"), 0u);
    EXPECT_EQ(HeadlessCallCount("PostMessageA"), 0u);
    EXPECT_EQ(WindowProc(nullptr, WM_LBUTTONDOWN, 0, 0), 0);
    EXPECT_EQ(HeadlessCallCount("DefWindowProcA"), 1u);
}

TEST_F(Shell, TheCursorIsHiddenOverTheWindow) {
    HeadlessInputAtFrame(2, WM_SETCURSOR, 0, 0);
    PressKeyAtFrame(5, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_TRUE(HeadlessCursorHidden());
}

// The music starts just before the 51st active frame; passes made while the
// application is inactive neither render nor count.
TEST_F(Shell, OnlyActivePassesCountTowardTheMusicStart) {
    HeadlessActivateOnShow(false);
    HeadlessInputAtPass(10, WM_ACTIVATEAPP, 1, 0);
    HeadlessInputAtPass(40, WM_ACTIVATEAPP, 0, 0);   // 30 active passes
    HeadlessInputAtPass(400, WM_ACTIVATEAPP, 1, 0);  // 360 inactive ones
    PressKeyAtFrame(80, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(CallsBefore("waveOutOpen", "WaitForVerticalBlank"), 50u);
    EXPECT_EQ(HeadlessFrames(), 81u);
}

TEST_F(Shell, NothingIsDrawnBeforeTheApplicationIsActive) {
    HeadlessActivateOnShow(false);
    HeadlessInputAtPass(500, WM_CLOSE, 0, 0);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessFrames(), 0u);
    EXPECT_EQ(HeadlessCallCount("waveOutOpen"), 0u);
}

}  // namespace

// A KZR_MIXER the mixer cannot take: WinMain refuses it in a box (kzr.exe has
// no console) with exit status 2, before it loads or shows anything. The
// variable is read once a process, at the first choice: this test runs in a
// process of its own.
TEST_F(Shell, ABadMixerNameIsRefusedInABoxBeforeAnything) {
    ASSERT_EQ(setenv("KZR_MIXER", "fast", 1), 0);
    EXPECT_EQ(RunIntro(), 2);
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, "KZR_MIXER=fast: unknown mixer path (scalar, sse41 or avx2)");
    EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "KZR_MIXER");
    EXPECT_EQ(HeadlessCallCount("CreateWindowExA"), 0u);
    EXPECT_EQ(HeadlessCallCount("FindResourceA"), 0u);
    EXPECT_FALSE(HeadlessAudioOpen());
}
