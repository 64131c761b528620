// The sound buffers' memory and their writes failing, at a start and while
// streaming: what is reported, what stays held, and how the music comes back.
#include <gtest/gtest.h>

#include <string>

#include "player/loader.h"
#include "player/streaming.h"
#include "tests/faults/song_replay.h"
#include "tests/intro_run.h"
#include "tests/streaming/sound_device.h"

namespace {

const char kWriteFailed[] = "Failed to write block to device";

class SoundFaults : public SoundDeviceTest<> {};

void ExpectOneWriteFailureReport() {
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    const HeadlessMessageBox& box = HeadlessMessageBoxes()[0];
    EXPECT_EQ(box.text, kWriteFailed);
    EXPECT_EQ(box.caption, "");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.type, MB_OK);
    EXPECT_EQ(HeadlessBeeps(), 0u);
}

// After the stop: no buffer on the device, no block held, every write unprepared.
void ExpectNothingHeld() {
    EXPECT_FALSE(HeadlessAudioOpen());
    EXPECT_EQ(HeadlessAudioQueued(), 0u);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
    EXPECT_EQ(HeadlessCallCount("waveOutUnprepareHeader"), HeadlessCallCount("waveOutWrite"));
}

struct Fault {
    const char* call;
    unsigned nth;
    int64_t result;
    unsigned writes;    // waveOutWrite calls made: a buffer without a block is never submitted
    unsigned rendered;  // buffers the song advanced by: a refused write was rendered, a missing block was not
};

// Faults of the first and of the second buffer of a start.
const Fault kStartFaults[] = {
    {"waveOutWrite", 1, MMSYSERR_NOMEM, 1, 1}, {"waveOutWrite", 2, MMSYSERR_NOMEM, 2, 2},
    {"GlobalAlloc", 1, 0, 0, 0},               {"GlobalAlloc", 2, 0, 1, 1},
    {"GlobalLock", 1, 0, 0, 0},                {"GlobalLock", 2, 0, 1, 1},
};

TEST_F(SoundFaults, AFaultAtTheStartIsReportedOnceAndTheNextStartPlaysTheSongFromTheTop) {
    for (const Fault& fault : kStartFaults) {
        SCOPED_TRACE(testing::Message() << fault.call << " #" << fault.nth);
        Fresh();
        HeadlessFailCall(fault.call, fault.nth, fault.result);
        StartPlayback(&modPlayer);
        EXPECT_EQ(modPlayer.playing, 0);
        EXPECT_TRUE(HeadlessAudioOpen()) << "the device stays open until the next start";
        ExpectOneWriteFailureReport();
        EXPECT_EQ(HeadlessCallCount("waveOutWrite"), fault.writes);
        unsigned queued = fault.nth - 1;  // the buffers before the faulty one
        EXPECT_EQ(HeadlessAudioQueued(), queued);
        EXPECT_EQ(HeadlessLiveGlobalBlocks(), queued) << "only queued buffers hold a block";
        ExpectSongAfterBuffers(modPlayer, fault.rendered);

        StartPlayback(&modPlayer);
        EXPECT_EQ(modPlayer.playing, 1);
        EXPECT_EQ(HeadlessCallCount("waveOutClose"), 1u);
        EXPECT_EQ(HeadlessCallCount("waveOutOpen"), 2u);
        EXPECT_EQ(HeadlessAudioQueued(), 2u);
        ExpectSongAfterBuffers(modPlayer, 2);
        StopPlayback(&modPlayer);
        ExpectNothingHeld();
    }
}

// The first buffer returned while streaming finds no memory for the next one:
// the stream drains, the queued buffer plays out and nothing else is rendered.
TEST_F(SoundFaults, NoBlockWhileStreamingEndsTheStreamWithoutRendering) {
    for (const char* call : {"GlobalAlloc", "GlobalLock"}) {
        SCOPED_TRACE(call);
        Fresh();
        HeadlessFailCall(call, 3, 0);
        StartPlayback(&modPlayer);
        ASSERT_EQ(modPlayer.playing, 1);
        Play(kFramesPerBuffer + 1);
        EXPECT_EQ(modPlayer.playing, 0);
        EXPECT_TRUE(HeadlessAudioOpen());
        ExpectOneWriteFailureReport();
        Play(2 * kFramesPerBuffer);
        EXPECT_EQ(HeadlessAudioQueued(), 0u) << "the queued buffer played out";
        EXPECT_EQ(HeadlessCallCount("waveOutWrite"), 2u);
        EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u) << "the player's thread released it";
        ExpectSongAfterBuffers(modPlayer, 2);
        StopPlayback(&modPlayer);
        ExpectNothingHeld();
    }
}

struct IntroFault {
    const char* call;
    unsigned nth;
    int64_t result;
};

// One intro run per test process: the intro loads its module once per run.
class IntroSoundFaults : public testing::TestWithParam<IntroFault> {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);
    }
};

// In the whole intro a failed buffer costs the music its place in the song,
// never the picture: the next active pass starts the music again.
TEST_P(IntroSoundFaults, TheShowGoesOnAndTheMusicStartsAgain) {
    constexpr unsigned kLastFrame = 300;
    HeadlessFailCall(GetParam().call, GetParam().nth, GetParam().result);
    PressKeyAtFrame(kLastFrame, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessFrames(), kLastFrame + 1);
    EXPECT_EQ(HeadlessPresents(), kLastFrame + 2) << "the first picture and every frame";
    ExpectOneWriteFailureReport();
    EXPECT_EQ(HeadlessCallCount("waveOutOpen"), 2u) << "started once more after the fault";
    EXPECT_GT(WritesSinceLastOpen(), 2u) << "buffers were replaced after the new start";
    EXPECT_FALSE(HeadlessAudioOpen());
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
    ExpectSongAfterBuffers(modPlayer, WritesSinceLastOpen());
}

// At the start and while streaming. Always with a buffer still queued: a
// device left with none would make the refresh wait out its limit.
INSTANTIATE_TEST_SUITE_P(Faults, IntroSoundFaults,
                         testing::Values(IntroFault{"waveOutWrite", 2, MMSYSERR_NOMEM},
                                         IntroFault{"GlobalAlloc", 2, 0},
                                         IntroFault{"waveOutWrite", 6, MMSYSERR_NOMEM},
                                         IntroFault{"GlobalLock", 4, 0}),
                         [](const testing::TestParamInfo<IntroFault>& info) {
                             return std::string(info.param.call) + std::to_string(info.param.nth);
                         });

}  // namespace
