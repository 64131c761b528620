// Preloaded into the native intro by bench/sound_start.py: notes when the 50th
// frame is presented (the music starts right after it), when the sound device
// is opened, and when the intro's sound callback first hands the device a
// sample that is not silence. When the program ends it writes "FRAME50 OPEN
// FIRST PEAK" (seconds on the monotonic clock, and the process's peak resident
// memory in kB) to the file KZR_SOUND_START_OUT names.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/present_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr long kFrameBeforeMusic = 50;

std::atomic<long> presents{0};
std::atomic<double> frame50{0};
std::atomic<double> opened{0};
std::atomic<double> firstSound{0};
SDL_AudioCallback intros = nullptr;

double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

void Watch(void* data, Uint8* stream, int length) {
    intros(data, stream, length);
    if (firstSound.load() == 0 && std::any_of(stream, stream + length, [](Uint8 byte) { return byte != 0; })) {
        firstSound = Now();
    }
}

long PeakKilobytes() {
    long peak = 0;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmHWM: %ld", &peak) == 1) break;
        }
        std::fclose(status);
    }
    return peak;
}

struct Report {
    ~Report() {
        const char* path = std::getenv("KZR_SOUND_START_OUT");
        if (!path) return;
        if (FILE* out = std::fopen(path, "w")) {
            std::fprintf(out, "%.6f %.6f %.6f %ld\n", frame50.load(), opened.load(), firstSound.load(), PeakKilobytes());
            std::fclose(out);
        }
    }
} report;

}  // namespace

void OnPresent() {
    if (presents.fetch_add(1) + 1 == kFrameBeforeMusic) frame50 = Now();
}

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed) {
    static const auto real = Real<SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int)>(
        "SDL_OpenAudioDevice");
    opened = Now();
    SDL_AudioSpec watched = *desired;
    intros = desired->callback;
    watched.callback = Watch;
    return real(device, capture, &watched, obtained, allowed);
}
