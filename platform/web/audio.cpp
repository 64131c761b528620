// The sound output: a thread of the host's keeps the ring that the page's
// audio worklet plays filled to a small lead, pulling the queued buffers in
// order. The ring starts empty, so the first sample written is the first
// heard; the lead bounds the time from a buffer being written to being heard.
#include <chrono>
#include <thread>

#include "platform/host.h"
#include "platform/web/web_host.h"

namespace {

// What the ring holds at most: 40 ms at 44100 Hz. With the worklet's quantum of
// 128 frames, a frame written leaves the page within 43 ms; the lead covers a
// feeder held up by a busy machine.
constexpr int32_t kLeadFrames = 1764;
constexpr auto kFeedPause = std::chrono::milliseconds(2);
constexpr size_t kFrameBytes = kWebAudioChannels * sizeof(int16_t);

struct Feeder {
    std::thread thread;
    std::atomic<bool> stop{false};
};
Feeder feeder;

// Pulls up to `frames` frames into the ring from `written` on; returns how many came.
int32_t Fill(int32_t written, int32_t frames) {
    int16_t chunk[kLeadFrames * kWebAudioChannels];
    const size_t got = StandinAudioPull(reinterpret_cast<BYTE*>(chunk), frames * kFrameBytes) / kFrameBytes;
    for (size_t i = 0; i < got; ++i) {
        const int32_t slot = (written + static_cast<int32_t>(i)) & (kWebAudioRingFrames - 1);
        webShared.ring[slot * kWebAudioChannels] = chunk[i * kWebAudioChannels];
        webShared.ring[slot * kWebAudioChannels + 1] = chunk[i * kWebAudioChannels + 1];
    }
    return static_cast<int32_t>(got);
}

void FeedRing() {
    WebShared& s = webShared;
    while (!feeder.stop.load()) {
        const int32_t written = s.ringWritten.load();
        const int32_t lead = written - s.ringRead.load();
        const int32_t got = lead < kLeadFrames ? Fill(written, kLeadFrames - lead) : 0;
        if (got > 0) {
            s.ringWritten.store(written + got);
            s.musicPlaying.store(1);
        } else {
            std::this_thread::sleep_for(kFeedPause);
        }
    }
}

}  // namespace

bool HostAudioStart() {
    if (!webShared.audioReady.load()) return false;
    feeder.stop = false;
    feeder.thread = std::thread(FeedRing);
    return true;
}

void HostAudioStop() {
    if (!feeder.thread.joinable()) return;
    feeder.stop = true;
    feeder.thread.join();
    webShared.musicPlaying.store(0);
}

void HostAudioWritten() {}
