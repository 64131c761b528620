// What the headless host gives kzr-capture: a clock at any rate with the sound
// each refresh plays, handed to an observer and kept only in a recorded run, a
// refresh that waits for a program refilling late, and an observer that sees
// each palette upload already on the screen.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "tests/platform/standin_fixture.h"

namespace {

constexpr DWORD kRate = 44100;
constexpr WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
constexpr auto kRenderTime = std::chrono::milliseconds(20);  // a player thread that is slow to refill

// Runs, without waiting, for `time`.
void Spin(std::chrono::milliseconds time) {
    for (auto until = std::chrono::steady_clock::now() + time; std::chrono::steady_clock::now() < until;) {}
}

// Writes the next of `buffers` only a while after the device returned one, as
// a player thread does that renders after each return. Like the player's, the
// thread tells the platform when it has work in hand: from each return on,
// until it waits again.
struct LateRefiller {
    std::mutex mutex;
    std::condition_variable returned;
    unsigned returns = 0;

    // Idle until the device has returned `count` buffers, the lock held.
    void AwaitReturns(std::unique_lock<std::mutex>& lock, unsigned count) {
        while (returns < count) {
            PlatformWorkerIdle(true);
            returned.wait(lock);
        }
    }
};

void CALLBACK CountReturns(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
    auto* refiller = reinterpret_cast<LateRefiller*>(instance);
    if (message != WOM_DONE) return;
    if (!refiller) {
        PlatformWorkerIdle(true);  // no thread takes the buffer up
        return;
    }
    {
        std::lock_guard<std::mutex> lock(refiller->mutex);
        refiller->returns++;
        PlatformWorkerIdle(false);
    }
    refiller->returned.notify_all();
}

// A DirectDraw object for the clock and the one sound device.
class HeadlessCapture : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        ASSERT_EQ(DirectDrawCreate(nullptr, &clock, nullptr), DD_OK);
    }

    void TearDown() override {
        Close();
        clock->Release();
    }

    void Open(DWORD_PTR instance = 0) {
        ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &kFormat, reinterpret_cast<DWORD_PTR>(CountReturns), instance,
                              CALLBACK_FUNCTION),
                  static_cast<MMRESULT>(MMSYSERR_NOERROR));
    }

    void Close() {
        if (!device) return;
        waveOutReset(device);
        waveOutClose(device);
        device = nullptr;
    }

    void Queue(Buffer& buffer) {
        waveOutPrepareHeader(device, &buffer.header, sizeof(WAVEHDR));
        ASSERT_EQ(waveOutWrite(device, &buffer.header, sizeof(WAVEHDR)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    }

    void Refresh() { clock->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr); }

    LateRefiller refiller;  // outlives the device
    IDirectDraw* clock = nullptr;
    HWAVEOUT device = nullptr;
};

struct RateCase {
    unsigned hz;
    std::vector<size_t> framesAfter;  // sound frames kept after refreshes 1, 2, 3, ...
};

// Refresh n ends at frame n * 44100 / rate, rounded down, so the shares add
// up exactly and a reset goes back to 60 Hz.
TEST_F(HeadlessCapture, EachRefreshPlaysItsShareOfTheSecondAtTheClocksRate) {
    const RateCase cases[] = {{24, {1837, 3675, 5512, 7350}},
                              {7, {6300, 12600}},
                              {240, {183, 367, 551, 735}},
                              {1, {44100}},
                              {0, {735, 1470}}};  // 0: as a reset leaves it
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.hz);
        TearDown();
        SetUp();
        if (c.hz) HeadlessRefreshRate(c.hz);
        Open();
        Buffer buffer(kRate * 2, 0);
        Queue(buffer);
        for (size_t n = 0; n < c.framesAfter.size(); n++) {
            Refresh();
            EXPECT_EQ(HeadlessAudioPlayed().size(), 2 * c.framesAfter[n]) << "refresh " << n + 1;
        }
        const auto& played = HeadlessAudioPlayed();
        EXPECT_TRUE(std::equal(played.begin(), played.end(), buffer.samples.begin()));
        Close();  // while the buffer lives
    }
}

// Without recording (a capture) the sound goes only to the observer, refresh
// by refresh, and the growing records are not kept; the call counts are.
TEST_F(HeadlessCapture, AnUnrecordedRunHandsTheSoundOnAndKeepsOnlyCounts) {
    HeadlessRecord(false);
    std::vector<int16_t> seen;
    std::vector<size_t> shares;
    HeadlessOnAudioPlayed([&](const int16_t* samples, size_t count) {
        seen.insert(seen.end(), samples, samples + count);
        shares.push_back(count);
    });
    Open();
    Buffer buffer(kRate / 10, 7);  // a tenth of a second: 4410 frames
    Queue(buffer);
    for (int n = 0; n < 8; n++) Refresh();
    EXPECT_EQ(shares, (std::vector<size_t>{1470, 1470, 1470, 1470, 1470, 1470, 0, 0}));
    EXPECT_EQ(seen, buffer.samples);
    EXPECT_EQ(HeadlessCallCount("waveOutWrite"), 1u);
    EXPECT_EQ(HeadlessCallCount("WaitForVerticalBlank"), 8u);
    EXPECT_DEATH(HeadlessCalls(), "not recorded");
    EXPECT_DEATH(HeadlessAudioPlayed(), "not recorded");
    EXPECT_DEATH(HeadlessPaletteUploads(), "not recorded");
    Close();
}

// Buffers of one refresh each, every next one written by another thread that
// is busy for a while after the last came back, running or blocked (sleeping,
// as on a page fault or a lock held elsewhere): each refresh waits for it, as
// it has said it has work in hand, so every refresh plays its full share, in
// order, and the refill's calls come before the next refresh's, as the same
// run makes them every time.
class HeadlessCaptureLateRefill : public HeadlessCapture, public testing::WithParamInterface<bool> {};

TEST_P(HeadlessCaptureLateRefill, ARefreshThatReturnsABufferWaitsForTheNext) {
    const bool sleeps = GetParam();
    constexpr unsigned kBuffers = 5;
    constexpr unsigned kFramesPerRefresh = kRate / kHeadlessRefreshHz;
    Open(reinterpret_cast<DWORD_PTR>(&refiller));
    std::deque<Buffer> buffers;
    for (unsigned b = 0; b < kBuffers; b++) buffers.emplace_back(kFramesPerRefresh, static_cast<int16_t>(b * 2000));
    Queue(buffers[0]);
    std::thread player([&] {
        for (unsigned b = 1; b < kBuffers; b++) {
            std::unique_lock<std::mutex> lock(refiller.mutex);
            refiller.AwaitReturns(lock, b);
            lock.unlock();
            // Rendering, with work in hand: the clock holds still meanwhile.
            if (sleeps) std::this_thread::sleep_for(kRenderTime);
            else Spin(kRenderTime);
            Queue(buffers[b]);
        }
        std::unique_lock<std::mutex> lock(refiller.mutex);
        refiller.AwaitReturns(lock, kBuffers);  // the last comes back: the thread ends
        PlatformWorkerIdle(true);
    });
    for (unsigned b = 0; b < kBuffers; b++) Refresh();
    player.join();
    Close();

    std::vector<int16_t> expected;
    for (const Buffer& buffer : buffers) expected.insert(expected.end(), buffer.samples.begin(), buffer.samples.end());
    EXPECT_EQ(HeadlessAudioPlayed(), expected);
    EXPECT_EQ(HeadlessFrames(), kBuffers);
    const std::vector<std::string>& log = HeadlessCalls();
    const std::vector<std::string> calls(std::find(log.begin(), log.end(), "WaitForVerticalBlank"), log.end());
    std::vector<std::string> expectedCalls;
    for (unsigned b = 1; b < kBuffers; b++)
        expectedCalls.insert(expectedCalls.end(), {"WaitForVerticalBlank", "waveOutPrepareHeader", "waveOutWrite"});
    expectedCalls.insert(expectedCalls.end(), {"WaitForVerticalBlank", "waveOutReset", "waveOutClose"});
    EXPECT_EQ(calls, expectedCalls);
}

INSTANTIATE_TEST_SUITE_P(Workers, HeadlessCaptureLateRefill, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Sleeping" : "Running";
                         });

// A program that does not answer a returned buffer (its thread waits idle,
// here until the last comes back) does not hold the clock: the next refresh
// plays what is left.
TEST_F(HeadlessCapture, ARefreshGoesOnWhenNoAnswerComes) {
    Open(reinterpret_cast<DWORD_PTR>(&refiller));
    Buffer first(kRate / kHeadlessRefreshHz, 1000);
    Buffer second(kRate / kHeadlessRefreshHz / 2, 3000);
    Queue(first);
    Queue(second);
    std::thread waiting([&] {
        std::unique_lock<std::mutex> lock(refiller.mutex);
        refiller.AwaitReturns(lock, 2);
        PlatformWorkerIdle(true);
    });
    Refresh();
    Refresh();
    waiting.join();
    std::vector<int16_t> expected = first.samples;
    expected.insert(expected.end(), second.samples.begin(), second.samples.end());
    EXPECT_EQ(HeadlessAudioPlayed(), expected) << "the second refresh plays short";
}

void CALLBACK SaysNothing(HWAVEOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {}

// A program handed a buffer that never says it is idle (its worker spins, is
// stuck, or was never told to tell) holds the clock: the refresh waits for it,
// as it cannot tell, and after its looks gives the run up with a message.
TEST_F(HeadlessCapture, ARefreshWaitsForAProgramThatNeverSaysItIsIdleAndThenGivesUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the device's thread in the dying run too
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &kFormat, reinterpret_cast<DWORD_PTR>(SaysNothing), 0,
                          CALLBACK_FUNCTION),
              static_cast<MMRESULT>(MMSYSERR_NOERROR));
    Buffer one(kRate / kHeadlessRefreshHz, 1000);
    Queue(one);
    HeadlessLookLimit(20);
    EXPECT_DEATH(Refresh(), "a returned sound buffer has had no answer, and a thread has had work in hand for 20 looks");
    Close();  // before the buffer goes
}

class HeadlessCaptureDisplay : public DisplayTest {};

TEST_F(HeadlessCaptureDisplay, ThePaletteObserverSeesEachUploadOnTheScreen) {
    std::vector<std::pair<DWORD, BYTE>> seen;  // (first entry, red of entry 7 on the screen)
    HeadlessOnPaletteUpload([&](const HeadlessPaletteUpload& upload) {
        seen.emplace_back(upload.first, HeadlessLastScreen().palette[7].peRed);
    });
    PALETTEENTRY entries[8] = {};
    entries[7].peRed = 200;
    ASSERT_EQ(palette->SetEntries(0, 0, 8, entries), DD_OK);
    entries[0].peRed = 90;
    ASSERT_EQ(palette->SetEntries(0, 7, 1, entries), DD_OK);
    EXPECT_EQ(seen, (std::vector<std::pair<DWORD, BYTE>>{{0, 200}, {7, 90}}));
}

}  // namespace
