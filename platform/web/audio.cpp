// The sound output: a thread of the host's keeps the ring that the page's
// audio worklet plays filled to a lead, pulling the queued buffers in order.
// The ring starts empty, so the first sample written is the first heard.
//
// Engines ask the worklet for its quanta in bursts (WebKit: up to 16 quanta,
// 2048 frames, at once every 40 ms), and the feeder's thread may stall on a
// busy machine. The lead is a few of the largest bursts seen: the frames the
// worklet took between two looks of the feeder, which include its stalls. The
// worklet wakes the feeder each time it takes frames, and the program each
// time it queues a buffer.
//
// Where the page has no sound, the feeder also takes the frames as the
// worklet would, at the real-time rate, so that the show runs on silent.
#include <emscripten/threading.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/host.h"
#include "platform/web/web_host.h"

namespace {

constexpr uint32_t kOutputRate = 44100;
constexpr uint32_t kLargestKnownBurst = 2048;  // the most an engine is known to take at once
constexpr uint32_t kLeadBursts = 3;            // the lead is this many of the largest bursts
constexpr uint32_t kChunkFrames = 1024;        // pulled from the program's buffers at a time
constexpr double kFeedSliceMs = 5;             // the feeder looks at least this often
constexpr size_t kFrameBytes = kWebAudioChannels * sizeof(int16_t);
static_assert(kLeadBursts * kLargestKnownBurst < kWebAudioRingFrames);

struct Feeder {
    std::thread thread;
    std::atomic<bool> stop{false};
};
Feeder feeder;

// Pulls up to `frames` frames into the ring from `written` on; returns how many came.
uint32_t Fill(uint32_t written, uint32_t frames) {
    int16_t chunk[kChunkFrames * kWebAudioChannels];
    uint32_t filled = 0;
    while (filled < frames) {
        const uint32_t wanted = std::min(frames - filled, kChunkFrames);
        const auto got = static_cast<uint32_t>(StandinAudioPull(reinterpret_cast<BYTE*>(chunk), wanted * kFrameBytes) /
                                               kFrameBytes);
        for (uint32_t i = 0; i < got; ++i) {
            const uint32_t slot = (written + filled + i) & (kWebAudioRingFrames - 1);
            webShared.ring[slot * kWebAudioChannels] = chunk[i * kWebAudioChannels];
            webShared.ring[slot * kWebAudioChannels + 1] = chunk[i * kWebAudioChannels + 1];
        }
        filled += got;
        if (got < wanted) break;
    }
    return filled;
}

// With no sound in the page: takes what the real-time rate has played since the start, at most what was written.
void TakeSilently(uint32_t firstRead, std::chrono::steady_clock::time_point start) {
    WebShared& s = webShared;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    const auto played = static_cast<uint32_t>(elapsed.count() * kOutputRate / 1000000);
    const uint32_t read = s.ringRead.load();
    s.ringRead.store(read + std::min(firstRead + played - read, s.ringWritten.load() - read));
}

void FeedRing() {
    WebShared& s = webShared;
    const bool silent = !s.audioReady.load();
    const uint32_t firstRead = s.ringRead.load();
    const auto start = std::chrono::steady_clock::now();
    uint32_t largestBurst = kLargestKnownBurst;
    uint32_t lastRead = firstRead;
    while (!feeder.stop.load()) {
        if (silent) TakeSilently(firstRead, start);
        const uint32_t read = s.ringRead.load();
        largestBurst = std::max(largestBurst, read - lastRead);
        lastRead = read;
        const uint32_t lead = std::min(kLeadBursts * largestBurst, kWebAudioRingFrames);
        const uint32_t written = s.ringWritten.load();
        const uint32_t held = written - read;
        const uint32_t got = held < lead ? Fill(written, lead - held) : 0;
        if (got > 0) {
            s.ringWritten.store(written + got);
            s.musicPlaying.store(1);
        }
        emscripten_futex_wait(&s.ringRead, read, kFeedSliceMs);
    }
}

}  // namespace

bool HostAudioStart() {
    feeder.stop = false;
    feeder.thread = std::thread(FeedRing);
    return true;
}

void HostAudioStop() {
    if (!feeder.thread.joinable()) return;
    feeder.stop = true;
    emscripten_futex_wake(&webShared.ringRead, 1);
    feeder.thread.join();
    webShared.musicPlaying.store(0);
}

void HostAudioWritten() { emscripten_futex_wake(&webShared.ringRead, 1); }
