// The sound output: a thread of the host's keeps the ring full, pulling the
// queued buffers in order, and the page moves what the ring holds to its audio
// output (kzr-sound.js: the worklet, or where there is none the same queue on
// the page's thread). A stop drops what the output still holds, as closing a
// device drops its queue. The ring starts empty, so the first sample written
// is the first heard, and from then on the output takes frames at the
// real-time rate however full the ring is: a full ring costs no delay.
//
// Engines ask the worklet for its quanta in bursts (WebKit: up to 16 quanta,
// 2048 frames, at once every 40 ms, and after a stall of its own a catch-up of
// a few hundred milliseconds at once), and the page's thread may stall on a
// busy machine: the ring holds 16 of the largest bursts, 743 ms, all of which
// the worklet is sent ahead. The page's moves wake the feeder (it waits on the
// read counter), and so does the program each time it queues a buffer, so
// its own look at the ring is needed only with no sound.
//
// Where the page has no sound, the feeder also takes the frames as the
// worklet would, at the real-time rate, so that the show runs on silent.
#include <emscripten/em_asm.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/host.h"
#include "platform/web/web_host.h"

namespace {

constexpr uint32_t kOutputRate = 44100;
constexpr uint32_t kLargestKnownBurst = 2048;  // the most frames an engine is known to take at once
constexpr uint32_t kChunkFrames = 1024;        // pulled from the program's buffers at a time
constexpr double kIdleSliceMs = 100;           // how often the feeder looks while the output is stopped
// How often it looks while the output runs and nothing woke it: seldom, since
// each look ends the browser's turn.
constexpr double kFeedSliceMs = 50;
constexpr size_t kFrameBytes = kWebAudioChannels * sizeof(int16_t);
static_assert(kWebAudioRingFrames >= 16 * kLargestKnownBurst);

struct Feeder {
    std::mutex pulling;               // held while the feeder works on the ring
    std::atomic<uint32_t> active{0};  // 1 from HostAudioStart to HostAudioStop; the feeder waits on it
    // From the start of the output, for the page with no sound.
    bool silent = false;
    uint32_t firstRead = 0;
    std::chrono::steady_clock::time_point start;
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
void TakeSilently() {
    WebShared& s = webShared;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - feeder.start);
    const auto played = static_cast<uint32_t>(elapsed.count() * kOutputRate / 1000000);
    const uint32_t read = s.ringRead.load();
    s.ringRead.store(read + std::min(feeder.firstRead + played - read, s.ringWritten.load() - read));
}

// One look at the ring while the output runs: fills whatever room it has. Returns the read position seen.
uint32_t Feed() {
    WebShared& s = webShared;
    if (feeder.silent) TakeSilently();
    const uint32_t read = s.ringRead.load();
    const uint32_t written = s.ringWritten.load();
    const uint32_t room = kWebAudioRingFrames - (written - read);
    const uint32_t got = room > 0 ? Fill(written, room) : 0;
    if (got > 0) {
        s.ringWritten.store(written + got);
        s.musicPlaying.store(1);
    }
    return read;
}

[[noreturn]] void FeederMain() {
    for (;;) {
        if (!feeder.active.load()) {
            emscripten_futex_wait(&feeder.active, 0, kIdleSliceMs);
            continue;
        }
        uint32_t read = 0;
        {
            std::lock_guard<std::mutex> lock(feeder.pulling);
            if (!feeder.active.load()) continue;
            read = Feed();
        }
        emscripten_futex_wait(&webShared.ringRead, read, kFeedSliceMs);
    }
}

}  // namespace

void WebStartAudioFeeder() { std::thread(FeederMain).detach(); }

bool HostAudioStart() {
    std::lock_guard<std::mutex> lock(feeder.pulling);
    feeder.silent = !webShared.audioReady.load();
    feeder.firstRead = webShared.ringRead.load();
    feeder.start = std::chrono::steady_clock::now();
    feeder.active.store(1);
    emscripten_futex_wake(&feeder.active, 1);
    return true;
}

// Once this returns the feeder pulls no more: it works on the ring only with `pulling` held and the output active.
void HostAudioStop() {
    std::lock_guard<std::mutex> lock(feeder.pulling);
    feeder.active.store(0);
    webShared.musicPlaying.store(0);
    EM_ASM({ kzrHost.soundStopped(); });  // what the output still holds is dropped, as a closed device's
}

void HostAudioWritten() { emscripten_futex_wake(&webShared.ringRead, 1); }
