// The show's end asked from outside its own keys.
//
// SIGINT, SIGTERM and SIGHUP end it as F12 does: the handler only records the
// signal, and the next message pump posts WM_CLOSE to the program's window (if
// none is shown yet, none is made), so the show's own teardown closes the sound
// device and restores the screen; the exit status is then 128 + the signal's
// number, as a shell reports it. SA_RESETHAND: a second signal of the same kind
// kills the program at once. A signal ignored at the start (nohup, a background
// job) stays ignored. A window SDL cannot make ends the show the same way, with
// the status of no display.
#include <signal.h>

#include <atomic>

#include "platform/core/core.h"
#include "platform/sdl/sdl_host.h"

namespace {

constexpr int kCaughtSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalStatusBase = 128;
constexpr int kNoEnd = -1;

// The status the program is to exit with, set by the first end asked for.
std::atomic<int> endStatus{kNoEnd};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
bool closeRequested = false;  // the window has its close request

void AskEnd(int status) {
    int none = kNoEnd;
    endStatus.compare_exchange_strong(none, status);
}

void OnSignal(int number) { AskEnd(kSignalStatusBase + number); }

}  // namespace

void SdlCatchSignals() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SDL would turn SIGINT and SIGTERM into SDL_QUIT
    struct sigaction caught {};
    caught.sa_handler = OnSignal;
    caught.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&caught.sa_mask);
    for (int number : kCaughtSignals) {
        struct sigaction inherited {};
        if (sigaction(number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(number, &caught, nullptr);
    }
}

void SdlEndShow(int status) { AskEnd(status); }

bool SdlEnding() { return endStatus.load() != kNoEnd; }

int SdlExitStatus(int showStatus) {
    const int asked = endStatus.load();
    return asked == kNoEnd ? showStatus : asked;
}

void SdlCloseWhenEnding() {
    if (closeRequested || !SdlEnding()) return;
    if (HWND window = StandinFirstWindow()) closeRequested = StandinPost(window, WM_CLOSE, 0, 0);
}
