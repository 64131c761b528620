// The sound output, through the sound ring (platform/core/sound_ring.h) kept
// in the record the page shares (web_host.h). The page is its consumer: it
// moves what the ring holds to its audio output (kzr-sound.js: the worklet, or
// where there is none the same queue on the main thread), and where the page
// has no sound the ring's silent clock takes the frames instead. The page's
// moves change the read counter, the word the feeder waits on, so they wake
// it; the program's writes and the stop wake it with the futex. A stop drops
// what the output still holds, as closing a device drops its queue. The
// ring's size and why: docs/design.md, the sound's path.
#include <emscripten.h>
#include <emscripten/em_asm.h>
#include <emscripten/threading.h>

#include "platform/core/sound_ring.h"
#include "platform/host.h"
#include "platform/web/web_host.h"

namespace {

constexpr uint32_t kLargestKnownBurst = 2048;  // the most frames an engine is known to take at once
// Far longer than an engine's audio thread takes to act on a message, even on a loaded machine.
constexpr double kDropWaitLimitMs = 200;
static_assert(kWebAudioRingFrames >= 16 * kLargestKnownBurst);
static_assert((kWebAudioRingFrames & (kWebAudioRingFrames - 1)) == 0, "the page finds a slot by a mask");
static_assert(kWebAudioChannels * sizeof(int16_t) == kSoundFrameBytes);

}  // namespace

// The page's output takes the frames from the first written: the music plays from then on.
bool HostSoundStartDevice() {
    webShared.musicPlaying.store(1);
    return webShared.audioReady.load() != 0;
}

// What the output still holds is dropped, as a closed device's; the stop
// returns once the output has dropped it, so that nothing of it plays after.
void HostSoundStopDevice() {
    webShared.musicPlaying.store(0);
    const int32_t drops = webShared.outputDrops.load();
    EM_ASM({ kzrHost.soundStopped(); });
    const double until = emscripten_get_now() + kDropWaitLimitMs;
    for (double left = kDropWaitLimitMs; webShared.outputDrops.load() == drops && left > 0;
         left = until - emscripten_get_now()) {
        emscripten_futex_wait(&webShared.outputDrops, static_cast<uint32_t>(drops), left);
    }
}

// One thread runs at a time, so the read counter read before the feeder's look
// is the page's latest, and no wake is lost.
void HostSoundWaitFeeder(uint32_t seen, std::chrono::milliseconds limit) {
    emscripten_futex_wait(&webShared.ringRead, seen, static_cast<double>(limit.count()));
}

void HostSoundWakeFeeder() { emscripten_futex_wake(&webShared.ringRead, 1); }

bool HostAudioStart() {
    SoundRingStart({reinterpret_cast<BYTE*>(webShared.ring), kWebAudioRingFrames, &webShared.ringWritten,
                    &webShared.ringRead, &webShared.ringRead, 1});
    return true;
}

void HostAudioStop() { SoundRingStop(); }

void HostAudioWritten() { HostSoundWakeFeeder(); }
