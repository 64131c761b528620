// Preloaded into the native intro by run-ending-check: watches and disturbs
// the SDL calls that mark the show's moments, as its environment asks.
//   KZR_PROBE_REFUSE_WINDOW=1   SDL_CreateWindow fails, as SDL does where a window cannot be made
//   KZR_PROBE_SIGNAL=NAME       the program sends itself SIGNAME (INT, TERM or HUP) at the moment
//   KZR_PROBE_AT=MOMENT         video: as SDL's video starts; window: as the window is made;
//                               fade: at the third present after an Escape key came in
//   KZR_PROBE_OPENED=FILE       made when the sound device opens
//   KZR_PROBE_OUT=FILE          written when the program exits (not when it ends at once):
//                               "windows MADE DESTROYED", "devices OPENED CLOSED", and
//                               "queue VALUE", PULSE_LATENCY_MSEC as SDL's video started
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/present_hooks.h"

namespace {

constexpr int kFadePresent = 3;  // the fade shows dozens of pictures; the show at most one before it starts

struct SignalName {
    const char* name;
    int number;
};
constexpr SignalName kSignals[] = {{"INT", SIGINT}, {"TERM", SIGTERM}, {"HUP", SIGHUP}};

std::atomic<int> windowsMade{0}, windowsDestroyed{0}, devicesOpened{0}, devicesClosed{0};
std::atomic<bool> escapeSeen{false};
std::atomic<int> presentsAfterEscape{0};
std::string queueAtVideoStart = "unset";

bool Asked(const char* variable, const char* value) {
    const char* set = std::getenv(variable);
    return set && std::strcmp(set, value) == 0;
}

// Sends the asked signal to the whole process when `moment` is the one asked for.
void SignalAt(const char* moment) {
    if (!Asked("KZR_PROBE_AT", moment)) return;
    const char* wanted = std::getenv("KZR_PROBE_SIGNAL");
    for (const SignalName& signal : kSignals) {
        if (wanted && std::strcmp(wanted, signal.name) == 0) kill(getpid(), signal.number);
    }
}

struct Report {
    ~Report() {
        const char* path = std::getenv("KZR_PROBE_OUT");
        if (!path) return;
        if (FILE* out = std::fopen(path, "w")) {
            std::fprintf(out, "windows %d %d\ndevices %d %d\nqueue %s\n", windowsMade.load(), windowsDestroyed.load(),
                         devicesOpened.load(), devicesClosed.load(), queueAtVideoStart.c_str());
            std::fclose(out);
        }
    }
} report;

}  // namespace

void OnPresent() {
    if (escapeSeen.load() && presentsAfterEscape.fetch_add(1) + 1 == kFadePresent) SignalAt("fade");
}

extern "C" int SDL_InitSubSystem(Uint32 flags) {
    static const auto real = Real<int (*)(Uint32)>("SDL_InitSubSystem");
    if (flags & SDL_INIT_VIDEO) {
        if (const char* queue = std::getenv("PULSE_LATENCY_MSEC")) queueAtVideoStart = queue;
        SignalAt("video");
    }
    return real(flags);
}

extern "C" SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int width, int height, Uint32 flags) {
    static const auto real = Real<SDL_Window* (*)(const char*, int, int, int, int, Uint32)>("SDL_CreateWindow");
    if (Asked("KZR_PROBE_REFUSE_WINDOW", "1")) {
        SDL_SetError("refused by the probe");
        return nullptr;
    }
    SignalAt("window");
    SDL_Window* window = real(title, x, y, width, height, flags);
    if (window) windowsMade.fetch_add(1);
    return window;
}

extern "C" void SDL_DestroyWindow(SDL_Window* window) {
    static const auto real = Real<void (*)(SDL_Window*)>("SDL_DestroyWindow");
    windowsDestroyed.fetch_add(1);
    real(window);
}

extern "C" int SDL_PollEvent(SDL_Event* event) {
    static const auto real = Real<int (*)(SDL_Event*)>("SDL_PollEvent");
    const int got = real(event);
    if (got && event && event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_ESCAPE) escapeSeen.store(true);
    return got;
}

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed) {
    static const auto real = Real<SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int)>(
        "SDL_OpenAudioDevice");
    const SDL_AudioDeviceID opened = real(device, capture, desired, obtained, allowed);
    if (opened) {
        devicesOpened.fetch_add(1);
        if (const char* path = std::getenv("KZR_PROBE_OPENED")) {
            if (FILE* note = std::fopen(path, "w")) std::fclose(note);
        }
    }
    return opened;
}

extern "C" void SDL_CloseAudioDevice(SDL_AudioDeviceID device) {
    static const auto real = Real<void (*)(SDL_AudioDeviceID)>("SDL_CloseAudioDevice");
    devicesClosed.fetch_add(1);
    real(device);
}
