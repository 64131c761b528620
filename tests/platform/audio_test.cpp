// The headless sound device: 44100 Hz 16-bit stereo only, buffers played in
// the order written on the virtual clock (735 frames a refresh), each returned
// through WOM_DONE on a thread of the device's own once its last byte played,
// a reset that returns everything before it returns, and injected failures.
#include <mutex>
#include <thread>

#include "tests/platform/standin_fixture.h"

namespace {

constexpr DWORD kRate = 44100;
// 44100 / 60 = 735 leaves no remainder, so the frame counts in these tests are exact.
constexpr unsigned kFramesPerRefresh = kRate / kHeadlessRefreshHz;
// Two channels of 2 bytes make a 4-byte frame, hence kRate * 4 bytes a second.
constexpr WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};

struct Notification {
    UINT message;
    WAVEHDR* header;
    std::thread::id thread;
};

// Written by the device's thread and read by the test's, so both take the mutex.
struct Recorder {
    std::mutex mutex;
    std::vector<Notification> notifications;

    // Returns a copy made under the lock, so a test can walk it while the device's thread goes on
    // adding.
    std::vector<Notification> Taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return notifications;
    }
};

// Records the notification; nothing answers a returned buffer.
void CALLBACK Record(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR) {
    if (message == WOM_DONE) PlatformWorkerIdle(true);
    auto* recorder = reinterpret_cast<Recorder*>(instance);
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->notifications.push_back({message, reinterpret_cast<WAVEHDR*>(param1), std::this_thread::get_id()});
}

// Gives each test a DirectDraw object whose vertical blank waits move the virtual clock, and a
// recorder for the device's notifications. TearDown closes whatever `device` still holds, so a
// test that closes it itself must set it back to null.
class platformAudio : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        ASSERT_EQ(DirectDrawCreate(nullptr, &clock, nullptr), DD_OK);
    }

    void TearDown() override {
        if (device) {
            // The reset comes first because a close is refused while buffers are queued.
            waveOutReset(device);
            waveOutClose(device);
        }
        clock->Release();
    }

    MMRESULT Open() {
        return waveOutOpen(&device, WAVE_MAPPER, &kFormat, reinterpret_cast<DWORD_PTR>(Record),
                           reinterpret_cast<DWORD_PTR>(&recorder), CALLBACK_FUNCTION);
    }

    // Prepares and writes in one step, since a write of an unprepared header is refused. The
    // result is the write's.
    MMRESULT Queue(Buffer& buffer) {
        waveOutPrepareHeader(device, &buffer.header, sizeof(WAVEHDR));
        return waveOutWrite(device, &buffer.header, sizeof(WAVEHDR));
    }

    void Refreshes(unsigned count) {
        for (unsigned i = 0; i < count; ++i) clock->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
        // Buffers come back on another thread, so the settle has to come before a test reads the
        // recorder.
        HeadlessAudioSettle();
    }

    // The returned headers in the order they came back, with WOM_OPEN and WOM_CLOSE left out.
    std::vector<WAVEHDR*> Returned() {
        std::vector<WAVEHDR*> returned;
        for (const Notification& n : recorder.Taken()) {
            if (n.message == WOM_DONE) returned.push_back(n.header);
        }
        return returned;
    }

    IDirectDraw* clock = nullptr;
    HWAVEOUT device = nullptr;
    Recorder recorder;
};

TEST_F(platformAudio, OnlyTheOneFormatOpens) {
    // Each copy differs from the accepted format in one field, so a failure points at that field.
    WAVEFORMATEX others[] = {kFormat, kFormat, kFormat, kFormat};
    others[0].nSamplesPerSec = 22050;
    others[1].nChannels = 1;
    others[2].wBitsPerSample = 8;
    others[3].wFormatTag = 3;
    for (const WAVEFORMATEX& format : others) {
        // The instance is 0, which Record would use as its Recorder, so a refused open must not
        // call back.
        EXPECT_EQ(waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(Record), 0,
                              CALLBACK_FUNCTION),
                  static_cast<MMRESULT>(WAVERR_BADFORMAT));
        EXPECT_EQ(device, nullptr);
    }
    EXPECT_FALSE(HeadlessAudioOpen());

    ASSERT_EQ(Open(), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    EXPECT_TRUE(HeadlessAudioOpen());
    EXPECT_EQ(waveOutClose(device), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    // Keeps TearDown from closing the handle a second time.
    device = nullptr;
    EXPECT_FALSE(HeadlessAudioOpen());
    const auto notifications = recorder.Taken();
    // Nothing was queued, so the open and the close are all there is to record.
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[0].message, static_cast<UINT>(WOM_OPEN));
    EXPECT_EQ(notifications[1].message, static_cast<UINT>(WOM_CLOSE));
}

// A buffer comes back once its last byte has played: 735 frames after one
// refresh, 736 frames only after the next. Buffers play back to back.
TEST_F(platformAudio, BuffersPlayInOrderAndComeBackOnAnotherThreadAfterTheirLastByte) {
    ASSERT_EQ(Open(), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    Buffer first(kFramesPerRefresh, 0);
    // Together the buffers hold 735 + 736 = 1471 frames. Two refreshes play 1470, so the second
    // buffer needs a third.
    Buffer second(kFramesPerRefresh + 1, 5000);
    Buffer unprepared(10, 0);
    EXPECT_EQ(waveOutWrite(device, &unprepared.header, sizeof(WAVEHDR)), static_cast<MMRESULT>(WAVERR_UNPREPARED));
    ASSERT_EQ(Queue(first), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    ASSERT_EQ(Queue(second), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    EXPECT_EQ(HeadlessAudioQueued(), 2u);
    // A header stays prepared while its buffer is queued; the same call succeeds at the end of the
    // test, after the buffer has come back.
    EXPECT_EQ(waveOutUnprepareHeader(device, &first.header, sizeof(WAVEHDR)),
              static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    // The first write came before any refresh, so at frame 0.
    EXPECT_EQ(HeadlessAudioFirstWriteFrame(), 0);

    Refreshes(1);
    EXPECT_EQ(Returned(), std::vector<WAVEHDR*>{&first.header});
    EXPECT_TRUE(first.header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(second.header.dwFlags & WHDR_DONE);
    Refreshes(1);
    EXPECT_EQ(Returned().size(), 1u) << "one frame of the second buffer is still to play";
    Refreshes(1);
    EXPECT_EQ(Returned(), (std::vector<WAVEHDR*>{&first.header, &second.header}));
    EXPECT_EQ(HeadlessAudioQueued(), 0u);

    for (const Notification& n : recorder.Taken()) {
        if (n.message == WOM_DONE) {
            EXPECT_NE(n.thread, std::this_thread::get_id());
        }
    }
    // The third refresh had time for 735 frames and one to play. The idle rest must not show up in
    // the played samples, which are just the two buffers joined.
    std::vector<int16_t> expected = first.samples;
    expected.insert(expected.end(), second.samples.begin(), second.samples.end());
    EXPECT_EQ(HeadlessAudioPlayed(), expected);
    EXPECT_EQ(waveOutUnprepareHeader(device, &first.header, sizeof(WAVEHDR)),
              static_cast<MMRESULT>(MMSYSERR_NOERROR));
    EXPECT_FALSE(first.header.dwFlags & WHDR_PREPARED);
}

TEST_F(platformAudio, ResetReturnsEveryQueuedBufferBeforeItReturns) {
    ASSERT_EQ(Open(), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    // 22050 frames last 30 refreshes, so after one refresh even the first buffer is still playing.
    Buffer buffers[3] = {{22050, 0}, {22050, 1}, {22050, 2}};
    for (Buffer& buffer : buffers) ASSERT_EQ(Queue(buffer), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    Refreshes(1);
    EXPECT_EQ(waveOutClose(device), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    EXPECT_TRUE(Returned().empty());

    EXPECT_EQ(waveOutReset(device), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    // The two buffers that never began to play come back too, in the order queued and marked done.
    EXPECT_EQ(Returned(), (std::vector<WAVEHDR*>{&buffers[0].header, &buffers[1].header, &buffers[2].header}));
    for (const Buffer& buffer : buffers) EXPECT_TRUE(buffer.header.dwFlags & WHDR_DONE);
    EXPECT_EQ(HeadlessAudioQueued(), 0u);
    Refreshes(5);
    // Counted in int16_t values: the 735 frames played before the reset make 1470, and the five
    // refreshes after it add none.
    EXPECT_EQ(HeadlessAudioPlayed().size(), kFramesPerRefresh * 2) << "nothing plays after the reset";

    // The reset came a refresh into the first buffer; the next one plays from its first byte.
    Buffer next(kFramesPerRefresh * 2, 7);
    ASSERT_EQ(Queue(next), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    Refreshes(2);
    // 735 frames from the start of the first buffer, then all 1470 of `next`.
    std::vector<int16_t> expected(buffers[0].samples.begin(), buffers[0].samples.begin() + kFramesPerRefresh * 2);
    expected.insert(expected.end(), next.samples.begin(), next.samples.end());
    EXPECT_EQ(HeadlessAudioPlayed(), expected);
    EXPECT_EQ(Returned().back(), &next.header);
    EXPECT_EQ(waveOutClose(device), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    device = nullptr;
}

// A close that is refused leaves its handle open and playing; the device opens
// again all the same, with a handle of its own, and both play, mixed.
TEST_F(platformAudio, TheDeviceOpensAgainAfterARefusedClose) {
    ASSERT_EQ(Open(), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    Buffer first(kFramesPerRefresh * 2, 100);
    ASSERT_EQ(Queue(first), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    EXPECT_EQ(waveOutClose(device), static_cast<MMRESULT>(WAVERR_STILLPLAYING));
    // The count includes the close just refused, so the next call is the second and gets the
    // injected error.
    HeadlessFailCall("waveOutClose", 2, MMSYSERR_ERROR);
    EXPECT_EQ(waveOutClose(device), static_cast<MMRESULT>(MMSYSERR_ERROR));
    const HWAVEOUT refused = device;

    // A recorder of its own shows which handle each buffer came back through. It is local, so the
    // second handle must be closed before the test ends.
    Recorder again;
    HWAVEOUT second = nullptr;
    ASSERT_EQ(waveOutOpen(&second, WAVE_MAPPER, &kFormat, reinterpret_cast<DWORD_PTR>(Record),
                          reinterpret_cast<DWORD_PTR>(&again), CALLBACK_FUNCTION),
              static_cast<MMRESULT>(MMSYSERR_NOERROR));
    EXPECT_NE(second, refused);
    Buffer next(kFramesPerRefresh, 1000);
    waveOutPrepareHeader(second, &next.header, sizeof(WAVEHDR));
    ASSERT_EQ(waveOutWrite(second, &next.header, sizeof(WAVEHDR)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    // The count spans both handles, with one buffer on each.
    EXPECT_EQ(HeadlessAudioQueued(), 2u);
    Refreshes(2);

    std::vector<int16_t> expected = first.samples;
    // `next` is half as long as `first`: the first 735 frames are sums, the other 735 are `first`
    // alone.
    for (size_t i = 0; i < next.samples.size(); ++i) expected[i] = static_cast<int16_t>(expected[i] + next.samples[i]);
    EXPECT_EQ(HeadlessAudioPlayed(), expected);
    EXPECT_EQ(Returned(), std::vector<WAVEHDR*>{&first.header}) << "the refused handle's buffer came back";
    EXPECT_EQ(again.Taken().back().header, &next.header);
    EXPECT_EQ(waveOutClose(second), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    EXPECT_TRUE(HeadlessAudioOpen()) << "the first handle is still open";
    EXPECT_EQ(waveOutClose(refused), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    // `device` held the same handle as `refused`, which is now closed.
    device = nullptr;
    EXPECT_FALSE(HeadlessAudioOpen());
}

TEST_F(platformAudio, InjectedFailuresOfOpenAndOfTheNthWrite) {
    // Calls are counted by name: the first open fails and the second works, while the first write
    // works and the second fails.
    HeadlessFailCall("waveOutOpen", 1, MMSYSERR_NODRIVER);
    HeadlessFailCall("waveOutWrite", 2, MMSYSERR_NOMEM);
    EXPECT_EQ(Open(), static_cast<MMRESULT>(MMSYSERR_NODRIVER));
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(HeadlessAudioOpen());
    EXPECT_TRUE(recorder.Taken().empty()) << "no WOM_OPEN without a device";

    ASSERT_EQ(Open(), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    Buffer buffers[3] = {{100, 0}, {100, 1}, {100, 2}};
    EXPECT_EQ(Queue(buffers[0]), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    EXPECT_EQ(Queue(buffers[1]), static_cast<MMRESULT>(MMSYSERR_NOMEM));
    EXPECT_EQ(Queue(buffers[2]), static_cast<MMRESULT>(MMSYSERR_NOERROR));
    // The refused write queued nothing, though its header had been prepared.
    EXPECT_EQ(HeadlessAudioQueued(), 2u);
    // The two queued buffers hold 200 frames, well within the 735 of one refresh, so both come
    // back at once.
    Refreshes(1);
    EXPECT_EQ(Returned(), (std::vector<WAVEHDR*>{&buffers[0].header, &buffers[2].header}));
}

}  // namespace
