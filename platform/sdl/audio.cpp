// The sound output: 44100 Hz, 16-bit signed, stereo. A feeder thread pulls the
// queued buffers from the core into a ring; the consumer only copies from the
// ring, silence when it is empty, and never takes a lock nor allocates, so
// that nothing the rest of the program does can make it late.
//
// The music has no latency to keep but its start, so the stages keep well
// ahead. The sound server is asked to keep half a second queued for the device
// (the program's own buffer), enough to ride out a stopped or starved process;
// a queue the user chose is kept. SDL's own device buffer stays small, since
// closing an SDL device waits the longer the larger its buffer, and F12 must
// end the program at once. The ring holds four seconds: SDL's PulseAudio
// device, after the process was stopped, at times asks for well over a second
// at once (1.5 s seen), which goes to the server's queue and must come from
// the ring; every buffer the program writes is taken at once, so the program
// is asked for the next while seconds still wait. The device opens only once
// the ring holds a second (the program's first two buffers), more than the
// server takes at first, so that nothing queues silence ahead of the music's
// first sample nor right after its first buffer. A device callback that finds
// the ring short is counted, and said in one line when the device closes.
//
// Where no device opens, the consumer is a silent device of our own that
// drains the ring at the real-time rate, so that the show runs on as if the
// sound played.
#include <alsa/asoundlib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/core.h"
#include "platform/host.h"
#include "platform/sdl/sdl_host.h"

namespace {

constexpr int kOutputRate = 44100;
constexpr Uint8 kOutputChannels = 2;
constexpr size_t kFrameBytes = 4;                        // 16-bit stereo
constexpr Uint16 kDeviceFrames = 1024;                   // SDL's buffer, about 23 ms
constexpr long kServerQueueMs = 500;                     // what the sound server keeps queued
constexpr char kServerQueueVariable[] = "PULSE_LATENCY_MSEC";  // PulseAudio's (and PipeWire's) latency
constexpr size_t kStartBytes = kOutputRate * kFrameBytes;  // the device opens once the ring holds a second
constexpr size_t kRingBytes = 4 * kStartBytes;           // four seconds
constexpr size_t kSilentFrames = 1024;                   // the silent device drains this much at a time, about 23 ms
using FrameTime = std::chrono::duration<std::int64_t, std::ratio<1, kOutputRate>>;

// Written by the feeder only (`written`), read by the consumer only (`read`);
// both count bytes from the start (a size_t of them lasts for ages at 176 400 a second).
struct Ring {
    BYTE bytes[kRingBytes];
    std::atomic<size_t> written{0};
    std::atomic<size_t> read{0};
};
Ring ring;
std::atomic<unsigned> feederWake{0};  // bumped when the ring has room or the core has buffers
std::atomic<bool> running{false};
std::atomic<unsigned> shortCallbacks{0};  // device callbacks that found the ring short
std::atomic<pid_t> deviceThread{0};        // the thread that calls the device's callback, once it has
std::thread feeder;
// The consumer, chosen by the feeder once the music is there; read by others only after the feeder has ended.
bool consumerStarted;
SDL_AudioDeviceID output;
std::thread silentDevice;
// The user's own server queue, kept though shorter than the sound needs: said when the music first starts.
std::string shortQueueWarning;

void WakeFeeder() {
    feederWake.fetch_add(1, std::memory_order_release);
    feederWake.notify_one();
}

// Copies what the ring holds, up to `length` bytes, fills the rest with
// silence and returns how many bytes it copied.
size_t Consume(Uint8* stream, size_t length) {
    const size_t read = ring.read.load(std::memory_order_relaxed);
    const size_t count = std::min(length, ring.written.load(std::memory_order_acquire) - read);
    const size_t start = read % kRingBytes;
    const size_t first = std::min(count, kRingBytes - start);
    std::memcpy(stream, ring.bytes + start, first);
    std::memcpy(stream + first, ring.bytes, count - first);
    std::memset(stream + count, 0, length - count);
    ring.read.store(read + count, std::memory_order_release);
    if (count > 0) WakeFeeder();
    return count;
}

// The device runs only once the ring holds music, so any shortfall is a dropout.
void FillFromDevice(void*, Uint8* stream, int length) {
    if (deviceThread.load(std::memory_order_relaxed) == 0) deviceThread.store(gettid(), std::memory_order_relaxed);
    if (Consume(stream, static_cast<size_t>(length)) < static_cast<size_t>(length)) {
        shortCallbacks.fetch_add(1, std::memory_order_relaxed);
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

// The device, or where none opens the silent device.
void StartConsumer() {
    consumerStarted = true;
    if (OpenDevice()) {
        SDL_PauseAudioDevice(output, 0);
        return;
    }
    static bool told = false;  // the program may open the device again: one line is enough
    if (!told) {
        std::fprintf(stderr, "kzr: no sound device (SDL: %s): the show runs silent\n", SDL_GetError());
        told = true;
    }
    silentDevice = std::thread(SilentDeviceMain);
}

// Pulls from the core while the ring has room, and starts the consumer once the
// ring holds a second; sleeps until the consumer makes room or the program
// writes a buffer.
void FeederMain() {
    while (running.load(std::memory_order_acquire)) {
        const unsigned wake = feederWake.load(std::memory_order_acquire);
        const size_t written = ring.written.load(std::memory_order_relaxed);
        const size_t filled = written - ring.read.load(std::memory_order_acquire);
        const size_t start = written % kRingBytes;
        // Whole frames only, into the part of the ring up to its end.
        const size_t wanted = std::min(kRingBytes - filled, kRingBytes - start) / kFrameBytes * kFrameBytes;
        const size_t pulled = wanted > 0 ? StandinAudioPull(ring.bytes + start, wanted) : 0;
        if (pulled > 0) ring.written.store(written + pulled, std::memory_order_release);
        if (!consumerStarted && filled + pulled >= kStartBytes) StartConsumer();
        if (pulled > 0) continue;
        feederWake.wait(wake, std::memory_order_acquire);
    }
}

// SDL's PulseAudio device, asked to close, lets its thread end only once the
// server next asks for data: up to a period of the server's sink (230 ms for
// the queue asked for). A signal to that thread cuts its wait short: its
// handler does nothing, and the signal is one the program otherwise ignores.
constexpr int kWakeSignal = SIGURG;
constexpr auto kWakeEvery = std::chrono::milliseconds(5);

void IgnoreWake(int) {}

// Closes the device: what the server still holds is dropped when SDL lets it go.
void CloseDevice() {
    struct sigaction wake {};
    wake.sa_handler = IgnoreWake;  // no SA_RESTART: a wait it cuts short returns
    sigaction(kWakeSignal, &wake, nullptr);
    std::atomic<bool> closed{false};
    std::thread waker([&closed] {
        const pid_t thread = deviceThread.load();
        while (thread != 0 && !closed.load()) {
            tgkill(getpid(), thread, kWakeSignal);  // a thread that has ended is told apart by its id: ESRCH
            std::this_thread::sleep_for(kWakeEvery);
        }
    });
    SDL_CloseAudioDevice(output);  // waits for a callback in progress
    closed.store(true);
    waker.join();
    output = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (const unsigned late = shortCallbacks.load()) {
        std::fprintf(stderr, "kzr: the sound ran short %u times: the music fell behind the sound device\n", late);
    }
}

}  // namespace

// The environment is set before any thread starts (POSIX allows no setenv beside
// another thread's getenv). A value the user set is kept; one that is not a
// whole number of milliseconds the server ignores, keeping its own short queue.
void SdlChooseSoundQueue() {
    const char* own = std::getenv(kServerQueueVariable);
    if (!own) {
        setenv(kServerQueueVariable, std::to_string(kServerQueueMs).c_str(), 1);
        return;
    }
    char* end = nullptr;
    const long ms = std::strtol(own, &end, 10);
    if (end != own && *end == '\0' && ms >= kServerQueueMs) return;
    shortQueueWarning = std::string("kzr: ") + kServerQueueVariable + "=" + own + " kept, though the sound needs " +
                        std::to_string(kServerQueueMs) + " ms or more: it may drop out on a busy machine\n";
}

bool HostAudioStart() {
    if (!shortQueueWarning.empty()) {
        std::fputs(shortQueueWarning.c_str(), stderr);
        shortQueueWarning.clear();  // the program may start the music again: one line is enough
    }
    ring.written.store(0);
    ring.read.store(0);
    shortCallbacks.store(0);
    deviceThread.store(0);
    consumerStarted = false;
    running.store(true);
    feeder = std::thread(FeederMain);
    return true;
}

void HostAudioStop() {
    if (!running.load()) return;
    running.store(false);
    WakeFeeder();
    feeder.join();
    if (silentDevice.joinable()) silentDevice.join();
    if (output) CloseDevice();
}

void HostAudioWritten() { WakeFeeder(); }
