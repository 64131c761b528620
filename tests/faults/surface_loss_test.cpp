// The screen's surfaces lost in the middle of the show, as when another
// program takes the screen. They are never restored: the show goes on drawing
// nothing (its locks and copies fail and are not looked at), its timeline and
// its music go on, and it ends cleanly, releasing everything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/frame.h"
#include "tests/intro_run.h"

namespace {

constexpr unsigned kEndFrame = 600;
constexpr unsigned kSilentFrames = 50;

struct Loss {
    const char* name;
    unsigned afterFrame;  // the surfaces go once this frame is shown
    WPARAM endKey;
};

const Loss kLosses[] = {
    {"AfterTheFirstPicture", 0, VK_F12},
    {"BeforeTheMusic", kSilentFrames - 1, VK_ESCAPE},
    {"InTheMiddleOfTheCycling", 300, VK_F12},
    {"DuringTheFadeOut", 510, VK_ESCAPE},
    {"JustBeforeTheBackgroundChange", 525, VK_F12},
};

// One intro run per test process: the intro loads its module once per run.
class SurfaceLoss : public testing::TestWithParam<Loss> {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);  // the sound played, read at the end
    }
};

unsigned lostAfterPresent;
HeadlessScreen screenWhenLost;

TEST_P(SurfaceLoss, TheShowGoesOnDrawingNothingAndEndsCleanly) {
    lostAfterPresent = GetParam().afterFrame + 1;  // present 1 is the first picture
    HeadlessOnPresent([](unsigned present, const HeadlessScreen& screen) {
        if (present != lostAfterPresent) return;
        screenWhenLost = screen;
        HeadlessLoseSurfaces();
    });
    PressKeyAtFrame(kEndFrame, GetParam().endKey);
    EXPECT_EQ(RunIntro(), 0);

    EXPECT_EQ(HeadlessPresents(), lostAfterPresent) << "nothing reaches the screen after the loss";
    EXPECT_EQ(HeadlessLastScreen().indices, screenWhenLost.indices) << "the screen keeps its last picture";
    const unsigned drawnFrames = GetParam().endKey == VK_F12 ? kEndFrame + 1 : kEndFrame;
    EXPECT_EQ(HeadlessFrames(), GetParam().endKey == VK_F12 ? drawnFrames : drawnFrames + ExitFadeRefreshes());
    EXPECT_EQ(HeadlessCallCount("Lock"), 1 + drawnFrames + (drawnFrames >= 526))
        << "every frame still tries its locks";
    EXPECT_EQ(HeadlessCallCount("Unlock"), 1 + lostAfterPresent - 1) << "a lock that failed is not unlocked";
    EXPECT_EQ(backgroundIndex, 1) << "the timeline went on through the background change";
    EXPECT_TRUE(HeadlessMessageBoxes().empty());
    EXPECT_EQ(HeadlessBeeps(), 0u) << "the palette still takes its uploads";
    EXPECT_GT(HeadlessAudioPlayed().size(), 0u) << "the music played on";

    EXPECT_FALSE(HeadlessWindowExists());
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
    EXPECT_FALSE(HeadlessDisplayModeSet());
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
    EXPECT_FALSE(HeadlessAudioOpen());
}

INSTANTIATE_TEST_SUITE_P(Moments, SurfaceLoss, testing::ValuesIn(kLosses),
                         [](const testing::TestParamInfo<Loss>& info) { return std::string(info.param.name); });

}  // namespace
