// The sound output: 44100 Hz, 16-bit signed, stereo, through the sound ring
// (platform/core/sound_ring.h), whose consumer is SDL's device callback: it
// only copies from the ring, silence when it is empty, and never takes a lock
// nor allocates, so that nothing the rest of the program does can make it
// late. What this host adds: SDL's device, opened once the ring holds a second
// and closed at once, the sound server's queue (PULSE_LATENCY_MSEC), and the
// count of callbacks that found the ring short, said when the device closes.
// The sizes and why: docs/design.md, the sound's path.
#include <alsa/asoundlib.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/core/sound_ring.h"
#include "platform/host.h"
#include "platform/sdl/sdl_host.h"

namespace {

constexpr Uint8 kOutputChannels = 2;
constexpr Uint16 kDeviceFrames = 1024;                   // SDL's buffer, about 23 ms
constexpr long kServerQueueMs = 500;                     // what the sound server keeps queued
constexpr char kServerQueueVariable[] = "PULSE_LATENCY_MSEC";  // PulseAudio's (and PipeWire's) latency
constexpr uint32_t kStartFrames = kSoundRate;            // the device opens once the ring holds a second
constexpr uint32_t kRingFrames = 4 * kStartFrames;       // four seconds

BYTE ringFrames[kRingFrames * kSoundFrameBytes];
std::atomic<uint32_t> ringWritten{0};
std::atomic<uint32_t> ringRead{0};
std::atomic<uint32_t> feederWake{0};  // the feeder's futex word: bumped when the ring has room or the core has buffers
static_assert(sizeof feederWake == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
std::atomic<unsigned> shortCallbacks{0};  // device callbacks that found the ring short
std::atomic<pid_t> deviceThread{0};        // the thread that calls the device's callback, once it has
// Opened and closed on the feeder thread, or after it has ended.
SDL_AudioDeviceID output;
// The user's own server queue, kept though shorter than the sound needs: said when the music first starts.
std::string shortQueueWarning;

// The device runs only once the ring holds music, so any shortfall is a dropout.
void FillFromDevice(void*, Uint8* stream, int length) {
    if (deviceThread.load(std::memory_order_relaxed) == 0) deviceThread.store(gettid(), std::memory_order_relaxed);
    const auto frames = static_cast<uint32_t>(length) / kSoundFrameBytes;
    const uint32_t copied = SoundRingConsume(stream, frames);
    if (copied > 0) HostSoundWakeFeeder();
    if (copied < frames) shortCallbacks.fetch_add(1, std::memory_order_relaxed);
}

// ALSA's library writes its own errors on stderr while SDL looks for a device.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

bool OpenDevice() {
    snd_lib_error_set_handler(IgnoreAlsaError);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec wanted{};
    wanted.freq = kSoundRate;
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

// The device, or where none opens none: the ring's silent clock then drains it.
bool HostSoundStartDevice() {
    if (OpenDevice()) {
        SDL_PauseAudioDevice(output, 0);
        return true;
    }
    static bool told = false;  // the program may open the device again: one line is enough
    if (!told) {
        std::fprintf(stderr, "kzr: no sound device (SDL: %s): the show runs silent\n", SDL_GetError());
        told = true;
    }
    return false;
}

void HostSoundStopDevice() {
    if (output) CloseDevice();
}

// Linux's futex on the feeder's word, which the callback, the program's writes
// and the stop bump before they wake it.
void HostSoundWaitFeeder(uint32_t seen, std::chrono::milliseconds limit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit);
    const timespec timeout{seconds.count(), std::chrono::nanoseconds(limit - seconds).count()};
    syscall(SYS_futex, &feederWake, FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
}

void HostSoundWakeFeeder() {
    feederWake.fetch_add(1, std::memory_order_release);
    syscall(SYS_futex, &feederWake, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

bool HostAudioStart() {
    if (!shortQueueWarning.empty()) {
        std::fputs(shortQueueWarning.c_str(), stderr);
        shortQueueWarning.clear();  // the program may start the music again: one line is enough
    }
    shortCallbacks.store(0);
    deviceThread.store(0);
    SoundRingStart({ringFrames, kRingFrames, &ringWritten, &ringRead, &feederWake, kStartFrames});
    return true;
}

void HostAudioStop() { SoundRingStop(); }

void HostAudioWritten() { HostSoundWakeFeeder(); }
