// Exits 0 when a sound device opens as the intro opens it (44.1 kHz, 16-bit,
// stereo), 1 otherwise; ./run uses it to decide whether the intro can play.
#include <SDL.h>

int main() {
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return 1;
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = 1024;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device) SDL_CloseAudioDevice(device);
    SDL_Quit();
    return device ? 0 : 1;
}
