// The start meeting a platform that refuses: the carried resources not to be
// had, no window, no palette object. What is reported, what is held, and
// whether the show goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "display/display_state.h"
#include "player/mod_player.h"
#include "tests/intro_run.h"

namespace {

struct RefusedCall {
    const char* call;
    unsigned nth;
};

std::string Name(const testing::TestParamInfo<RefusedCall>& info) {
    return std::string(info.param.call) + std::to_string(info.param.nth);
}

// One intro run per test process: the intro loads its module once per run.
class StartFaults : public testing::TestWithParam<RefusedCall> {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);
    }
};

// The music is looked up first, the logo second.
using NoMusic = StartFaults;
using NoLogo = StartFaults;

// Without its module the player streams silence and the picture runs as ever.
TEST_P(NoMusic, TheShowRunsInSilence) {
    HeadlessFailCall(GetParam().call, GetParam().nth, 0);
    PressKeyAtFrame(200, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessFrames(), 201u);
    EXPECT_EQ(modPlayer.patternCount, 0);
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    EXPECT_EQ(HeadlessBeeps(), 0u);
    const std::vector<int16_t>& played = HeadlessAudioPlayed();
    EXPECT_FALSE(played.empty()) << "buffers were streamed";
    EXPECT_TRUE(std::all_of(played.begin(), played.end(), [](int16_t s) { return s == 0; }));
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
}
INSTANTIATE_TEST_SUITE_P(Faults, NoMusic, testing::Values(RefusedCall{"FindResourceA", 1}, RefusedCall{"LoadResource", 1}),
                         Name);

// A logo that cannot be had ends the start as one that does not decode.
TEST_P(NoLogo, TheStartEndsWithTheDisplayReport) {
    HeadlessFailCall(GetParam().call, GetParam().nth, 0);
    EXPECT_EQ(RunIntro(), 0);
    char text[64];
    std::snprintf(text, sizeof text, "Direct Draw Init Failed (%08x)\n", static_cast<unsigned>(DDERR_GENERIC));
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, text);
    EXPECT_EQ(HeadlessMessageBoxes()[0].caption, "ERROR");
    EXPECT_EQ(HeadlessBeeps(), 1u);
    EXPECT_EQ(HeadlessCallCount("DirectDrawCreate"), 0u);
    EXPECT_EQ(HeadlessFrames(), 0u);
    EXPECT_FALSE(HeadlessWindowExists());
    EXPECT_EQ(logoPixels, nullptr);
}
INSTANTIATE_TEST_SUITE_P(Faults, NoLogo,
                         testing::Values(RefusedCall{"FindResourceA", 2}, RefusedCall{"LoadResource", 2},
                                         RefusedCall{"LockResource", 1}),
                         Name);

class WindowFaults : public testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);
    }
};

// Without a window there is nothing to show a report in: the program ends,
// holding nothing.
TEST_F(WindowFaults, NoWindowEndsTheProgramHoldingNothing) {
    HeadlessFailCall("CreateWindowExA", 1, 0);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    EXPECT_EQ(HeadlessCallCount("DirectDrawCreate"), 0u);
    EXPECT_EQ(HeadlessFrames(), 0u);
    EXPECT_EQ(logoPixels, nullptr) << "the logo is released";
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
}

// Without a palette object every upload is a beep; the show runs to its end.
TEST_F(WindowFaults, NoPaletteObjectBeepsForEveryUploadAndTheShowGoesOn) {
    HeadlessFailCall("CreatePalette", 1, DDERR_OUTOFMEMORY);
    PressKeyAtFrame(100, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessFrames(), 101u);
    EXPECT_EQ(HeadlessBeeps(), 101u) << "one upload a frame while cycling";
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    EXPECT_EQ(HeadlessCallCount("SetPalette"), 0u);
    EXPECT_EQ(HeadlessCallCount("SetEntries"), 0u);
    EXPECT_EQ(HeadlessReleases("Palette"), 0u);
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
}

}  // namespace
