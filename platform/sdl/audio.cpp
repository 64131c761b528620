// The sound output: an SDL audio device at 44100 Hz, 16-bit signed, stereo,
// whose callback copies from the queued buffers in order, silence when none.
#include <cstdio>
#include <cstring>

#include "platform/core/core.h"
#include "platform/host.h"
#include "platform/sdl/sdl_host.h"

namespace {

constexpr int kOutputRate = 44100;
constexpr Uint8 kOutputChannels = 2;
constexpr Uint16 kCallbackFrames = 1024;  // about 23 ms a callback

SDL_AudioDeviceID output;

void FillFromDevice(void*, Uint8* stream, int length) {
    const size_t played = StandinAudioPull(stream, static_cast<size_t>(length));
    std::memset(stream + played, 0, static_cast<size_t>(length) - played);
}

}  // namespace

bool HostAudioStart() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "no sound: %s\n", SDL_GetError());
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kOutputRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kOutputChannels;
    wanted.samples = kCallbackFrames;
    wanted.callback = FillFromDevice;
    SDL_AudioSpec obtained{};
    output = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);  // SDL converts if it must
    if (!output) {
        std::fprintf(stderr, "no sound: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(output, 0);
    return true;
}

void HostAudioStop() {
    if (!output) return;
    SDL_CloseAudioDevice(output);  // waits for a callback in progress
    output = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void HostAudioWritten() {}
