// The sound output: 44100 Hz, 16-bit signed, stereo. A feeder thread pulls the
// queued buffers from the core into a ring; the consumer only copies from the
// ring, silence when it is empty, and never takes a lock nor allocates, so
// that nothing the rest of the program does can make it late. The consumer is
// an SDL audio device asked for a margin of 4096 frames (93 ms: the music has
// no latency to keep), enough to ride out a late callback on a busy machine or
// a stalled process; where no device opens, it is a silent device of our own
// that drains the ring at the real-time rate, so that the show runs on as if
// the sound played.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/core/core.h"
#include "platform/host.h"
#include "platform/sdl/sdl_host.h"

namespace {

constexpr int kOutputRate = 44100;
constexpr Uint8 kOutputChannels = 2;
constexpr size_t kFrameBytes = 4;            // 16-bit stereo
constexpr Uint16 kDeviceFrames = 4096;       // the device's margin, about 93 ms
constexpr size_t kRingBytes = 2 * kDeviceFrames * kFrameBytes;  // a power of two
constexpr size_t kSilentFrames = 1024;       // the silent device drains this much at a time, about 23 ms
using FrameTime = std::chrono::duration<std::int64_t, std::ratio<1, kOutputRate>>;

// Written by the feeder only (`written`), read by the consumer only (`read`); both count bytes from the start.
struct Ring {
    BYTE bytes[kRingBytes];
    std::atomic<size_t> written{0};
    std::atomic<size_t> read{0};
};
Ring ring;
std::atomic<unsigned> feederWake{0};  // bumped when the ring has room or the core has buffers
std::atomic<bool> running{false};
std::thread feeder;
std::thread silentDevice;
SDL_AudioDeviceID output;

void WakeFeeder() {
    feederWake.fetch_add(1, std::memory_order_release);
    feederWake.notify_one();
}

// Copies what the ring holds, up to `length` bytes, and fills the rest with silence.
void Consume(Uint8* stream, size_t length) {
    const size_t read = ring.read.load(std::memory_order_relaxed);
    const size_t count = std::min(length, ring.written.load(std::memory_order_acquire) - read);
    const size_t start = read % kRingBytes;
    const size_t first = std::min(count, kRingBytes - start);
    std::memcpy(stream, ring.bytes + start, first);
    std::memcpy(stream + first, ring.bytes, count - first);
    std::memset(stream + count, 0, length - count);
    ring.read.store(read + count, std::memory_order_release);
    if (count > 0) WakeFeeder();
}

void FillFromDevice(void*, Uint8* stream, int length) { Consume(stream, static_cast<size_t>(length)); }

// Pulls from the core while the ring has room; sleeps until the consumer makes
// room or the program writes a buffer.
void FeederMain() {
    while (running.load(std::memory_order_acquire)) {
        const unsigned wake = feederWake.load(std::memory_order_acquire);
        const size_t written = ring.written.load(std::memory_order_relaxed);
        const size_t room = kRingBytes - (written - ring.read.load(std::memory_order_acquire));
        const size_t start = written % kRingBytes;
        // Whole frames only, into the part of the ring up to its end.
        const size_t wanted = std::min(room, kRingBytes - start) / kFrameBytes * kFrameBytes;
        const size_t pulled = wanted > 0 ? StandinAudioPull(ring.bytes + start, wanted) : 0;
        if (pulled > 0) {
            ring.written.store(written + pulled, std::memory_order_release);
            continue;
        }
        feederWake.wait(wake, std::memory_order_acquire);
    }
}

void SilentDeviceMain() {
    static BYTE discarded[kSilentFrames * kFrameBytes];
    const auto start = std::chrono::steady_clock::now();
    for (std::int64_t frames = kSilentFrames; running.load(std::memory_order_acquire); frames += kSilentFrames) {
        std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::nanoseconds>(FrameTime(frames)));
        Consume(discarded, sizeof discarded);
    }
}

// ALSA's library writes its own errors on stderr while SDL looks for a device.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool OpenDevice() {
    snd_lib_error_set_handler(IgnoreAlsaError);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = kOutputRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kOutputChannels;
    wanted.samples = kDeviceFrames;
    wanted.callback = FillFromDevice;
    SDL_AudioSpec obtained{};
    output = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);  // SDL converts if it must
    if (output) return true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

}  // namespace

bool HostAudioStart() {
    ring.written.store(0);
    ring.read.store(0);
    running.store(true);
    feeder = std::thread(FeederMain);
    if (OpenDevice()) {
        SDL_PauseAudioDevice(output, 0);
        return true;
    }
    static bool told = false;  // the program may open the device again: one line is enough
    if (!told) {
        std::fprintf(stderr, "kzr: no sound device (SDL: %s): the show runs silent\n", SDL_GetError());
        told = true;
    }
    silentDevice = std::thread(SilentDeviceMain);
    return true;
}

void HostAudioStop() {
    if (!running.load()) return;
    if (output) {
        SDL_CloseAudioDevice(output);  // waits for a callback in progress
        output = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    running.store(false);
    WakeFeeder();
    feeder.join();
    if (silentDevice.joinable()) silentDevice.join();
}

void HostAudioWritten() { WakeFeeder(); }
