// One simulated hour of the intro: 216 000 frames of the 60 Hz clock and the
// 7200 half-second buffers they play, with the application losing and
// regaining activation at random moments and the sound device refusing a
// write now and then. At the end the show has closed cleanly, holds nothing,
// and its timeline and its song stand where the frames and buffers put them.
//
// Under AddressSanitizer or ThreadSanitizer the run is a tenth as long (six
// simulated minutes), which keeps it within a couple of minutes there.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "display/frame.h"
#include "tests/faults/song_replay.h"
#include "tests/intro_run.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned kRunFrames = 216000 / 10;
#else
constexpr unsigned kRunFrames = 216000;
#endif
constexpr unsigned kFramesPerBuffer = 30;   // refreshes a buffer lasts
constexpr unsigned kFramesPerRefresh = 735;  // sound frames a refresh plays
constexpr unsigned kSilentFrames = 50;       // before the music starts
constexpr unsigned kCycleFrames = 552;       // 500 cycling, 26 fading out, 26 fading in
constexpr unsigned kCyclingFrames = 500;
constexpr unsigned kFirstSwitchFrame = 526;  // the first fade-out reaches black
constexpr unsigned kBackgrounds = 3;
constexpr unsigned kRefusedWrites = 12;
const char kWriteFailed[] = "Failed to write block to device";

// The timeline after `frames` active frames.
int ExpectedFrameCounter(unsigned frames) { return static_cast<int>(std::min(frames % kCycleFrames, kCyclingFrames)); }
int ExpectedFadeActive(unsigned frames) { return frames % kCycleFrames > kCyclingFrames; }
int ExpectedBackground(unsigned frames) {
    unsigned switches = frames < kFirstSwitchFrame ? 0 : (frames - kFirstSwitchFrame) / kCycleFrames + 1;
    return static_cast<int>(switches % kBackgrounds);
}

struct Schedule {
    unsigned inactivePasses = 0;
    unsigned deactivations = 0;
    std::set<unsigned> refusedWrites;
};

// Activation lost and regained at random passes: up to a tenth of the run
// active, then 1 to 400 passes inactive; the last change well before the end,
// so that the closing key meets an active show.
void ScheduleActivation(std::mt19937* random, Schedule* schedule) {
    constexpr unsigned kLongestActive = kRunFrames / 10;
    constexpr unsigned kQuietEnd = kRunFrames / 100;
    unsigned pass = 1;
    unsigned activeFrames = 0;
    for (;;) {
        unsigned active = 1 + (*random)() % kLongestActive;
        if (activeFrames + active + kQuietEnd > kRunFrames) break;
        activeFrames += active;
        pass += active;
        HeadlessInputAtPass(pass, WM_ACTIVATEAPP, 0, 0);
        unsigned inactive = 1 + (*random)() % 400;
        pass += inactive;
        HeadlessInputAtPass(pass, WM_ACTIVATEAPP, 1, 0);
        schedule->inactivePasses += inactive;
        schedule->deactivations++;
    }
}

// Refused writes spread over the first four fifths of the run. A refusal
// starts the music again at the next active pass with two writes, the second
// of which is sometimes refused too. The first write of a start is never
// refused here: it would leave the device waiting for a buffer that never comes.
void ScheduleRefusedWrites(std::mt19937* random, Schedule* schedule) {
    const unsigned writes = kRunFrames / kFramesPerBuffer * 4 / 5;
    const unsigned spacing = writes / kRefusedWrites;
    for (unsigned k = 1; k <= kRefusedWrites; k++) {
        unsigned nth = k * spacing - (*random)() % (spacing / 2);
        schedule->refusedWrites.insert(nth);
        if (k % 4 == 0) schedule->refusedWrites.insert(nth + 2);  // the restart's second buffer
    }
    for (unsigned nth : schedule->refusedWrites) HeadlessFailCall("waveOutWrite", nth, MMSYSERR_NOMEM);
}

class LongRun : public testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);
    }
};

TEST_F(LongRun, AnHourWithActivationChangesAndRefusedWrites) {
    std::mt19937 random(1998);
    Schedule schedule;
    ScheduleActivation(&random, &schedule);
    ScheduleRefusedWrites(&random, &schedule);
    ASSERT_GT(schedule.deactivations, 5u);
    PressKeyAtFrame(kRunFrames - 1, VK_F12);

    HeadlessPassLimit(kRunFrames + schedule.inactivePasses + kRunFrames / 10);
    EXPECT_EQ(WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT), 0);
    unsigned frames = HeadlessFrames();
    EXPECT_EQ(frames, kRunFrames);
    EXPECT_GE(HeadlessCallCount("PeekMessageA"), frames + schedule.inactivePasses) << "passes without a frame";

    EXPECT_EQ(frameCounter, ExpectedFrameCounter(frames));
    EXPECT_EQ(fadeActive, ExpectedFadeActive(frames));
    EXPECT_EQ(backgroundIndex, ExpectedBackground(frames));

    // Every refusal reported once, every one followed by a new start.
    const unsigned refusals = static_cast<unsigned>(schedule.refusedWrites.size());
    ASSERT_EQ(HeadlessMessageBoxes().size(), refusals);
    for (const HeadlessMessageBox& box : HeadlessMessageBoxes()) EXPECT_EQ(box.text, kWriteFailed);
    EXPECT_EQ(HeadlessBeeps(), 0u);
    EXPECT_EQ(HeadlessCallCount("waveOutOpen"), 1 + refusals);
    // Each refresh from the 51st on plays its 735 frames across every new start:
    // a refused write is followed by a new start before the next refresh.
    EXPECT_EQ(HeadlessAudioPlayed().size(), (frames - kSilentFrames) * kFramesPerRefresh * 2);

    EXPECT_FALSE(HeadlessWindowExists());
    EXPECT_FALSE(HeadlessAudioOpen());
    EXPECT_EQ(HeadlessAudioQueued(), 0u);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
    EXPECT_EQ(HeadlessCallCount("waveOutUnprepareHeader"), HeadlessCallCount("waveOutWrite"));

    ExpectSongAfterBuffers(modPlayer, WritesSinceLastOpen());
}

}  // namespace
