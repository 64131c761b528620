// The sound ring between the core's queued buffers and a device that pulls
// frames: the stream comes out as written across the ring's end and the
// counters' wrap, whatever the ring's size; the device starts once the ring
// holds its start amount; the stop drops what the ring holds and leaves the
// rest queued; with no device the silent clock takes the frames, never ahead of the
// real-time rate nor of what was written.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/core.h"
#include "platform/core/sound_ring.h"
#include "tests/platform/standin_fixture.h"

namespace {

constexpr WAVEFORMATEX kFormat = {WAVE_FORMAT_PCM, 2, kSoundRate, kSoundRate * 4, 4, 16, 0};
constexpr auto kPatience = std::chrono::seconds(20);  // how long a test waits for the feeder before it fails

// This test's device: the consumer is the test itself, the futex a condition.
struct TestDevice {
    std::vector<BYTE> frames;
    std::atomic<uint32_t> written{0};
    std::atomic<uint32_t> read{0};
    std::atomic<uint32_t> word{0};
    std::mutex mutex;
    std::condition_variable woken;
    bool plays = true;  // what the device's start answers
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<uint32_t> heldAtStart{0};
    std::atomic<uint32_t> readAtStart{0};
    std::chrono::steady_clock::time_point startedAt;  // written by the feeder before `starts`
};
TestDevice device;

}  // namespace

bool HostSoundStartDevice() {
    device.heldAtStart = device.written.load() - device.read.load();
    device.readAtStart = device.read.load();
    device.startedAt = std::chrono::steady_clock::now();
    device.starts++;
    return device.plays;
}

void HostSoundStopDevice() { device.stops++; }

void HostSoundWaitFeeder(uint32_t seen, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(device.mutex);
    device.woken.wait_for(lock, limit, [&] { return device.word.load() != seen; });
}

void HostSoundWakeFeeder() {
    {
        std::lock_guard<std::mutex> lock(device.mutex);
        device.word++;
    }
    device.woken.notify_all();
}

namespace {

class SoundRing : public StandinTest {
protected:
    void TearDown() override {
        SoundRingStop();
        Close();
    }

    void Close() {
        if (!output) return;
        waveOutReset(output);
        waveOutClose(output);
        output = nullptr;
    }

    // Opens the core's device, queues `buffers` and starts the ring on `capacity` frames, counters at `counter`.
    void Start(uint32_t capacity, uint32_t counter, uint32_t startFrames) {
        ASSERT_EQ(waveOutOpen(&output, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL),
                  static_cast<MMRESULT>(MMSYSERR_NOERROR));
        for (Buffer& buffer : buffers) {
            waveOutPrepareHeader(output, &buffer.header, sizeof(WAVEHDR));
            ASSERT_EQ(waveOutWrite(output, &buffer.header, sizeof(WAVEHDR)), static_cast<MMRESULT>(MMSYSERR_NOERROR));
        }
        device.starts = 0;
        device.stops = 0;
        device.frames.assign(static_cast<size_t>(capacity) * kSoundFrameBytes, 0);
        device.written = counter;
        device.read = counter;
        SoundRingStart({device.frames.data(), capacity, &device.written, &device.read, &device.word, startFrames});
        HostSoundWakeFeeder();
    }

    // Waits until `done()`, failing the test after kPatience.
    template <typename Done>
    void AwaitFeeder(Done done, const char* what) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << what;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    HWAVEOUT output = nullptr;
    std::vector<Buffer> buffers;  // queued on `output` until it is closed
};

struct WrapCase {
    const char* name;
    uint32_t capacity;
    uint32_t counter;  // where both counters start
};

// Three buffers, more than the ring holds, taken in chunks that fit neither.
TEST_F(SoundRing, TheStreamComesOutAsWrittenAcrossTheRingsEndAndTheCountersWrap) {
    const WrapCase cases[] = {
        {"a ring of no power of two, the counters wrapping", 3000, 0xFFFFFFFFu - 1234},
        {"a power of two, the counters passing 2^31", 4096, 0x80000000u - 77},
        {"a power of two from 0", 4096, 0},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.name);
        buffers.clear();
        buffers.emplace_back(4100, 0);
        buffers.emplace_back(3333, 9000);
        buffers.emplace_back(5001, 17000);
        uint32_t total = 0;
        std::vector<int16_t> expected;
        for (const Buffer& buffer : buffers) {
            total += static_cast<uint32_t>(buffer.samples.size() / 2);
            expected.insert(expected.end(), buffer.samples.begin(), buffer.samples.end());
        }
        Start(c.capacity, c.counter, 1000);

        constexpr uint32_t kChunk = 777;
        std::vector<int16_t> heard;
        AwaitFeeder([&] {
            if (device.starts.load() == 0) return false;
            std::vector<int16_t> chunk(kChunk * 2, -1);
            const uint32_t copied = SoundRingConsume(reinterpret_cast<BYTE*>(chunk.data()), kChunk);
            for (uint32_t i = copied * 2; i < chunk.size(); ++i) EXPECT_EQ(chunk[i], 0) << "silence after the ring's frames";
            heard.insert(heard.end(), chunk.begin(), chunk.begin() + copied * 2);
            if (copied > 0) HostSoundWakeFeeder();
            return heard.size() >= expected.size();
        }, "the ring never held every frame written");
        EXPECT_EQ(heard, expected);
        EXPECT_EQ(device.starts.load(), 1);
        EXPECT_GE(device.heldAtStart.load(), 1000u);
        EXPECT_EQ(device.readAtStart.load(), c.counter) << "nothing is taken before the device starts";
        SoundRingStop();
        EXPECT_EQ(device.read.load(), c.counter + total);
        EXPECT_EQ(device.written.load(), c.counter + total);
        Close();
    }
}

// The ring fills and the device never takes: the stop drops the ring's
// frames, and what the ring had no room for stays with the core.
TEST_F(SoundRing, TheStopDropsWhatTheRingHoldsAndTheRestStaysQueued) {
    buffers.emplace_back(3000, 0);
    buffers.emplace_back(3000, 6000);
    Start(4096, 5, 1);
    AwaitFeeder([&] { return device.written.load() - device.read.load() == 4096; }, "the ring never filled");
    SoundRingStop();
    EXPECT_EQ(device.stops.load(), 1);
    EXPECT_EQ(device.read.load(), device.written.load());
    EXPECT_EQ(device.written.load(), 5u + 4096);
    EXPECT_TRUE(buffers[0].header.dwFlags & WHDR_DONE);
    EXPECT_FALSE(buffers[1].header.dwFlags & WHDR_DONE) << "the second buffer is not played to its end";
}

// With no device the silent clock takes every frame, at most as many as the
// real-time rate has played since the device's start.
TEST_F(SoundRing, WithNoDeviceTheSilentClockTakesTheFramesAtTheRealTimeRate) {
    device.plays = false;
    buffers.emplace_back(6000, 0);
    Start(8192, 0xFFFFF000u, 2000);
    AwaitFeeder([&] {
        if (device.starts.load() == 0) return false;
        const uint32_t taken = device.read.load() - device.readAtStart.load();
        const auto since = std::chrono::steady_clock::now() - device.startedAt;
        const auto due = std::chrono::duration_cast<std::chrono::microseconds>(since).count() * kSoundRate / 1000000;
        EXPECT_LE(taken, due) << "ahead of the real-time rate";
        EXPECT_LE(device.read.load() - 0xFFFFF000u, device.written.load() - 0xFFFFF000u);
        return taken == 6000;
    }, "the silent clock did not take the frames");
    EXPECT_EQ(device.starts.load(), 1);
}

}  // namespace
