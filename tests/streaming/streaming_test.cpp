// The music on the sound device: starting, stopping, the two queued buffers,
// failures of the device, and what it played.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "player/loader.h"
#include "player/memory_output.h"
#include "player/render.h"
#include "player/streaming.h"
#include "tests/intro_run.h"
#include "tests/streaming/sound_device.h"

namespace {

constexpr int kSamplesPerBuffer = 22050 * 2;
const char kWriteFailed[] = "Failed to write block to device";

class Streaming : public SoundDeviceTest<> {
protected:
    unsigned DeviceCalls() const {
        unsigned calls = 0;
        for (const char* name : {"waveOutOpen", "waveOutPrepareHeader", "waveOutWrite", "waveOutUnprepareHeader",
                                 "waveOutReset", "waveOutClose"})
            calls += HeadlessCallCount(name);
        return calls;
    }
};

// What the intro's own player renders from the start of the song, into memory.
std::vector<int16_t> RenderedFromStart(unsigned buffers) {
    std::vector<int16_t> samples;
    ResetSong(&modPlayer);
    for (unsigned i = 0; i < buffers; i++) RenderToMemory(&modPlayer, &samples);
    return samples;
}

TEST_F(Streaming, StartQueuesTwoBuffersHoldingTheFirstSecond) {
    StartPlayback(&modPlayer);
    EXPECT_EQ(modPlayer.playing, 1);
    EXPECT_EQ(HeadlessAudioQueued(), 2u);
    // 50 ticks of 882 samples at speed 6: rows 0..8 begun, tick 2 of row 8 next.
    EXPECT_EQ(modPlayer.row, 9);
    EXPECT_EQ(modPlayer.tick, 2);
    Play(2 * kFramesPerBuffer);
    StopPlayback(&modPlayer);
    std::vector<int16_t> played(HeadlessAudioPlayed().begin(), HeadlessAudioPlayed().begin() + 2 * kSamplesPerBuffer);
    EXPECT_EQ(played, RenderedFromStart(2));
}

// A device may hand a buffer back as soon as it has it (one that copies what it
// is given into a queue of its own): here both come back while the start is
// still queueing the second. They are replaced all the same.
TEST_F(Streaming, BuffersReturnedWhileTheStartQueuesAreReplaced) {
    HeadlessOnAudioWritten([this](unsigned writes) {
        if (writes == 2) Play(2 * kFramesPerBuffer);
    });
    StartPlayback(&modPlayer);
    EXPECT_EQ(modPlayer.playing, 1);
    while (HeadlessCallCount("waveOutWrite") < 4 && !HeadlessWorkersIdle()) {
    }
    EXPECT_EQ(HeadlessCallCount("waveOutWrite"), 4u) << "the two returned buffers were replaced";
    EXPECT_EQ(HeadlessAudioQueued(), 2u);
    StopPlayback(&modPlayer);
}

TEST_F(Streaming, AStartWhilePlayingChangesNothing) {
    StartPlayback(&modPlayer);
    unsigned calls = DeviceCalls();
    int row = modPlayer.row, order = modPlayer.orderPos, tick = modPlayer.tick;
    StartPlayback(&modPlayer);
    EXPECT_EQ(DeviceCalls(), calls);
    EXPECT_EQ(modPlayer.row, row);
    EXPECT_EQ(modPlayer.orderPos, order);
    EXPECT_EQ(modPlayer.tick, tick);
}

TEST_F(Streaming, AStopWithNothingStartedAndASecondStopTouchNoDevice) {
    StopPlayback(&modPlayer);
    StopPlayback(&modPlayer);
    EXPECT_EQ(DeviceCalls(), 0u);
    StartPlayback(&modPlayer);
    StopPlayback(&modPlayer);
    unsigned calls = DeviceCalls();
    StopPlayback(&modPlayer);
    EXPECT_EQ(DeviceCalls(), calls);
    EXPECT_EQ(modPlayer.playing, 0);
}

TEST_F(Streaming, AfterAStopEveryBufferIsReleasedAndTheDeviceClosed) {
    StartPlayback(&modPlayer);
    Play(5 * kFramesPerBuffer + 7);
    EXPECT_GT(HeadlessCallCount("waveOutWrite"), 5u) << "buffers were replaced while streaming";
    StopPlayback(&modPlayer);
    EXPECT_EQ(modPlayer.playing, 0);
    EXPECT_FALSE(HeadlessAudioOpen());
    EXPECT_EQ(HeadlessAudioQueued(), 0u);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
    EXPECT_EQ(HeadlessCallCount("waveOutUnprepareHeader"), HeadlessCallCount("waveOutWrite"));
    unsigned writes = HeadlessCallCount("waveOutWrite");
    Play(3 * kFramesPerBuffer);
    EXPECT_EQ(HeadlessCallCount("waveOutWrite"), writes) << "nothing is rendered after the stop";
}

TEST_F(Streaming, NotificationsOtherThanDoneChangeNothing) {
    StartPlayback(&modPlayer);
    unsigned calls = HeadlessCalls().size();
    unsigned blocks = HeadlessLiveGlobalBlocks();
    WaveDoneCallback(modPlayer.waveOut, WOM_OPEN, 0, 0, 0);
    WaveDoneCallback(modPlayer.waveOut, WOM_CLOSE, 0, 0, 0);
    HeadlessAudioSettle();
    EXPECT_EQ(HeadlessCalls().size(), calls);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), blocks);
    EXPECT_EQ(modPlayer.playing, 1);
}

TEST_F(Streaming, WithNoDeviceEachStartBeepsAndReportsOnce) {
    HeadlessFailCall("waveOutOpen", 0, MMSYSERR_NODRIVER);
    for (unsigned start = 1; start <= 3; start++) {
        StartPlayback(&modPlayer);
        EXPECT_EQ(modPlayer.playing, 0);
        EXPECT_EQ(HeadlessBeeps(), start);
        ASSERT_EQ(HeadlessMessageBoxes().size(), start);
        const HeadlessMessageBox& box = HeadlessMessageBoxes().back();
        EXPECT_EQ(box.text, kWriteFailed);
        EXPECT_EQ(box.caption, "");
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.type, MB_OK);
    }
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
}

// A write refused while streaming ends the stream with the device still open;
// the next start closes it, opens a new one and plays the song from the top.
TEST_F(Streaming, AFailedWriteWhileStreamingDrainsAndTheNextStartBeginsAgain) {
    HeadlessFailCall("waveOutWrite", 3, MMSYSERR_NOMEM);
    StartPlayback(&modPlayer);
    ASSERT_EQ(modPlayer.playing, 1);
    Play(kFramesPerBuffer + 1);
    EXPECT_EQ(modPlayer.playing, 0);
    EXPECT_TRUE(HeadlessAudioOpen()) << "drained: the device stays open";
    ASSERT_EQ(HeadlessMessageBoxes().size(), 1u);
    EXPECT_EQ(HeadlessMessageBoxes()[0].text, kWriteFailed);
    Play(2 * kFramesPerBuffer);
    EXPECT_EQ(HeadlessAudioQueued(), 0u) << "the last queued buffer played out";

    size_t playedBefore = HeadlessAudioPlayed().size();
    StartPlayback(&modPlayer);
    EXPECT_EQ(modPlayer.playing, 1);
    EXPECT_EQ(HeadlessCallCount("waveOutReset"), 1u);
    EXPECT_EQ(HeadlessCallCount("waveOutClose"), 1u);
    EXPECT_EQ(HeadlessCallCount("waveOutOpen"), 2u);
    Play(2 * kFramesPerBuffer);
    StopPlayback(&modPlayer);
    const std::vector<int16_t>& played = HeadlessAudioPlayed();
    ASSERT_GE(played.size(), playedBefore + 2 * kSamplesPerBuffer);
    std::vector<int16_t> restarted(played.begin() + playedBefore, played.begin() + playedBefore + 2 * kSamplesPerBuffer);
    EXPECT_EQ(restarted, RenderedFromStart(2));
}

// Starts and stops at random moments while another thread plays the device on,
// so that buffers come back before, during and after each stop.
TEST_F(Streaming, ManyStartsAndStopsWithBuffersReturningAtRandomMoments) {
    std::mt19937 random(1998);
    std::atomic<bool> done{false};
    std::thread player([&] {
        while (!done) clock->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    });
    for (int cycle = 0; cycle < 1000; cycle++) {
        StartPlayback(&modPlayer);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        StopPlayback(&modPlayer);
        ASSERT_EQ(modPlayer.playing, 0);
        ASSERT_FALSE(HeadlessAudioOpen());
        ASSERT_EQ(HeadlessLiveGlobalBlocks(), 0u) << "cycle " << cycle;
    }
    done = true;
    player.join();
    EXPECT_GT(HeadlessCallCount("waveOutWrite"), 2000u) << "buffers were replaced during the cycles";
}

// Far beyond the stop's own wait for the buffers, even under a sanitizer.
constexpr auto kStopLimit = std::chrono::seconds(15);
const char kBuffersKeptNote[] = "kzr: the sound device kept its buffers after the reset; closing it without them\n";

// StopPlayback, ending the test process with a failure when it has not
// returned within kStopLimit: a stop that waits for ever fails the suite
// instead of hanging it. Returns what the stop wrote on standard error.
std::string StopWithinLimit() {
    std::mutex mutex;
    std::condition_variable stopped;
    bool returned = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (stopped.wait_for(lock, kStopLimit, [&] { return returned; })) return;
        // On standard output: standard error is being captured.
        std::printf("StopPlayback did not return within %lld s: it hangs\n", static_cast<long long>(kStopLimit.count()));
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    });
    testing::internal::CaptureStderr();
    StopPlayback(&modPlayer);
    std::string note = testing::internal::GetCapturedStderr();
    {
        std::lock_guard<std::mutex> lock(mutex);
        returned = true;
    }
    stopped.notify_all();
    watchdog.join();
    return note;
}

// A device whose reset is refused keeps its two queued buffers: the stop
// waits for them a bounded time, says so, closes the device and ends.
TEST_F(Streaming, ARefusedResetCostsTheQueuedBuffersNotTheEnd) {
    StartPlayback(&modPlayer);
    Play(kFramesPerBuffer + 1);
    ASSERT_EQ(modPlayer.playing, 1);
    HeadlessFailCall("waveOutReset", 1, MMSYSERR_NOMEM);
    EXPECT_EQ(StopWithinLimit(), kBuffersKeptNote);
    EXPECT_EQ(modPlayer.playing, 0);
    EXPECT_EQ(modPlayer.waveOut, nullptr);
    EXPECT_EQ(HeadlessCallCount("waveOutClose"), 1u) << "the close is still tried";
    EXPECT_LE(HeadlessLiveGlobalBlocks(), 2u) << "at most the buffers the device kept";
    unsigned writes = HeadlessCallCount("waveOutWrite");
    Play(3 * kFramesPerBuffer);
    EXPECT_EQ(HeadlessCallCount("waveOutWrite"), writes) << "nothing is rendered after the stop";
}

// A driver that never returns a buffer, not even on a reset.
TEST_F(Streaming, ADeviceThatNeverReturnsABufferIsClosedWithoutIt) {
    HeadlessAudioKeepBuffers(true);
    StartPlayback(&modPlayer);
    ASSERT_EQ(modPlayer.playing, 1);
    Play(3 * kFramesPerBuffer);
    EXPECT_TRUE(HeadlessAudioPlayed().empty());
    EXPECT_EQ(StopWithinLimit(), kBuffersKeptNote);
    EXPECT_EQ(HeadlessCallCount("waveOutReset"), 1u);
    EXPECT_EQ(HeadlessCallCount("waveOutClose"), 1u);
    EXPECT_EQ(modPlayer.waveOut, nullptr);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 2u) << "the two buffers the device kept, and no more";
}

// A stop that comes while the start's "Failed to write block to device" box
// is up (the box runs the window's messages, and a close among them stops the
// music): the first buffer is on the device and the start not over. The stop
// ends at once, the buffer its reset returns released, with no wait for it.
TEST_F(Streaming, AStopWhileTheStartsFailureBoxIsUpEndsAtOnce) {
    static std::string stopNote;
    static unsigned boxesAtStop;
    stopNote = "(no stop)";
    HeadlessOnMessageBox([] {
        boxesAtStop = HeadlessMessageBoxes().size();
        stopNote = StopWithinLimit();
    });
    HeadlessFailCall("waveOutWrite", 2, MMSYSERR_NOMEM);
    StartPlayback(&modPlayer);
    HeadlessOnMessageBox(nullptr);
    EXPECT_EQ(boxesAtStop, 1u);
    EXPECT_EQ(stopNote, "") << "the stop waited for a buffer";
    EXPECT_EQ(modPlayer.playing, 0);
    EXPECT_EQ(modPlayer.waveOut, nullptr);
    EXPECT_FALSE(HeadlessAudioOpen());
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
}

// A device that returns its buffers is stopped without a note.
TEST_F(Streaming, AStopOfADeviceThatReturnsItsBuffersSaysNothing) {
    StartPlayback(&modPlayer);
    Play(kFramesPerBuffer + 1);
    EXPECT_EQ(StopWithinLimit(), "");
    EXPECT_FALSE(HeadlessAudioOpen());
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
}

class IntroMusic : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);
    }
};

TEST_F(IntroMusic, StartsJustBeforeFrame51AndPlaysWhatTheRendererWrites) {
    PressKeyAtFrame(650, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    EXPECT_EQ(HeadlessAudioFirstWriteFrame(), 50);
    std::vector<int16_t> played = HeadlessAudioPlayed();
    EXPECT_EQ(played.size(), (HeadlessFrames() - 50) * 735u * 2);
    std::vector<int16_t> rendered = RenderedFromStart(played.size() / kSamplesPerBuffer + 1);
    rendered.resize(played.size());
    EXPECT_EQ(played, rendered);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
}

// Each buffer the device hands back is replaced within the refresh that
// returned it, before the show makes its next call: the player's calls fall at
// the same place in every run, and the music never falls behind the clock.
TEST_F(IntroMusic, EachReturnedBufferIsReplacedWithinTheRefreshThatReturnedIt) {
    constexpr unsigned kMusicStart = 50;  // the frame of the first write
    PressKeyAtFrame(650, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    const std::vector<std::string> refill = {"WaitForVerticalBlank", "waveOutUnprepareHeader", "GlobalUnlock",
                                             "GlobalFree",           "GlobalAlloc",            "GlobalLock",
                                             "waveOutPrepareHeader", "waveOutWrite"};
    const std::vector<std::string>& log = HeadlessCalls();
    unsigned refills = 0;
    for (auto at = std::search(log.begin(), log.end(), refill.begin(), refill.end()); at != log.end();
         at = std::search(at + refill.size(), log.end(), refill.begin(), refill.end()))
        refills++;
    const unsigned returned = (HeadlessFrames() - kMusicStart) / kFramesPerBuffer;
    EXPECT_EQ(refills, returned);
    EXPECT_EQ(HeadlessCallCount("waveOutWrite"), 2 + returned) << "the two first buffers and one per return";
}

TEST_F(IntroMusic, AStartThatKeepsFailingIsRetriedBeforeEveryFrame) {
    HeadlessFailCall("waveOutOpen", 0, MMSYSERR_NODRIVER);
    PressKeyAtFrame(70, VK_F12);
    EXPECT_EQ(RunIntro(), 0);
    unsigned starts = HeadlessFrames() - 50;
    EXPECT_EQ(HeadlessCallCount("waveOutOpen"), starts);
    EXPECT_EQ(HeadlessBeeps(), starts);
    EXPECT_EQ(HeadlessMessageBoxes().size(), starts);
}

}  // namespace
