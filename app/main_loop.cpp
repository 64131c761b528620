// Program entry and the main loop: one message and, while active, one frame per pass.
#include "app/app.h"
#include "display/display_state.h"
#include "display/frame.h"
#include "player/loader.h"
#include "player/mixer.h"
#include "player/mod_player.h"
#include "player/streaming.h"

namespace {

constexpr int kSilentPasses = 50;  // active passes shown before the music starts
const char kMusicResource[] = "#104";

constexpr BOOL kGetMessageFailed = -1;
constexpr int kExitBadMixer = 2;
const char kMixerCaption[] = "KZR_MIXER";

// Takes at most one waiting message; returns 0 when it was the quit message.
// A message that cannot be taken would be seen again on every pass and never
// handled: the show ends, through the window's destruction.
int HandleOneMessage(int* exitCode) {
    MSG msg;
    if (!PeekMessageA(&msg, mainWindow, 0, 0, PM_NOREMOVE)) return 1;
    const BOOL taken = GetMessageA(&msg, mainWindow, 0, 0);
    if (taken == kGetMessageFailed) {
        DestroyWindow(mainWindow);
        return 1;
    }
    if (!taken) {
        *exitCode = static_cast<int>(msg.wParam);
        return 0;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    // A KZR_MIXER the mixer cannot take, refused before anything is shown, in a
    // box: kzr.exe has no console to say it on.
    const char* refusal;
    if (!ChooseMixerFromEnvironment(&refusal)) {
        MessageBoxA(nullptr, refusal, kMixerCaption, MB_OK | MB_ICONERROR);
        return kExitBadMixer;
    }
    modPlayer.playing = 0;
    LoadModule(&modPlayer, kMusicResource);
    if (!InitDisplay(instance, showCommand)) return 0;

    int startDelayCounter = 0;
    for (;;) {
        if (!IsWindow(mainWindow)) {
            PostQuitMessage(0);
            return 0;
        }
        int exitCode = 0;
        if (!HandleOneMessage(&exitCode)) return exitCode;
        if (appActive) {
            if (!modPlayer.playing && ++startDelayCounter > kSilentPasses) StartPlayback(&modPlayer);
            RenderFrame();
        }
    }
}
