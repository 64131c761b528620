// The screen for people: a window covering the desktop (or, when asked, a
// resizable window of a whole multiple of 640x480), the picture in it drawn by
// picture.cpp. Only a real display will do: SDL's drivers that show nothing
// are refused unless asked for by name. Presents are paced at the display's
// refresh rate (60 Hz where it does not say, as under Xvfb) and synchronised
// with it where the renderer can.
//
// One present per frame: a palette upload is shown by the present that
// follows it; a run of uploads with no present between them (the exit fade,
// palette_run.h) is presented at each refresh that comes due meanwhile, so
// the fade is seen darkening at its own pace rather than one step a refresh.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/core/core.h"
#include "platform/core/palette_run.h"
#include "platform/host.h"
#include "platform/sdl/sdl_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFallbackRefreshHz = 60;
constexpr int kFallbackScreenWidth = 640;
constexpr int kFallbackScreenHeight = 480;
// SDL's video drivers that show nothing; used only when SDL_VIDEODRIVER names them (tests).
constexpr const char* kInvisibleDrivers[] = {"offscreen", "dummy"};

struct Video {
    bool started = false;
    bool available = false;
    bool windowed = false;  // a resizable window, not the whole screen
    SDL_Window* window = nullptr;
    bool drawing = false;   // the picture has a way to be drawn
    HWND shown = nullptr;
    Clock::duration refresh = std::chrono::microseconds(1000000 / kFallbackRefreshHz);
    Clock::time_point nextBlank;
    bool blankWaited = false;    // a vertical blank was waited for since the last present
    PaletteRun paletteRun;
    Clock::time_point uploadDone;  // when the last palette upload's time is up
};
Video video;

// Sleeps until the next refresh. A wait that comes late starts the count again from now.
void WaitForBlank() {
    const Clock::time_point now = Clock::now();
    if (video.nextBlank > now) {
        std::this_thread::sleep_until(video.nextBlank);
    } else if (now - video.nextBlank > video.refresh) {
        video.nextBlank = now;
    }
    video.nextBlank += video.refresh;
}

void Present(const PALETTEENTRY* palette) {
    if (!video.drawing) return;
    if (!video.blankWaited) WaitForBlank();
    video.blankWaited = false;
    SdlPictureDraw(palette);
}

void MeasureRefresh() {
    SDL_DisplayMode mode{};
    const int hz = SDL_GetWindowDisplayMode(video.window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate
                                                                                              : kFallbackRefreshHz;
    video.refresh = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
    video.nextBlank = Clock::now();
}

SDL_Window* OpenWindow(const char* title) {
    if (video.windowed) {
        SDL_Rect usable{0, 0, kFallbackScreenWidth, kFallbackScreenHeight};
        SDL_GetDisplayUsableBounds(0, &usable);
        const int scale = std::max(1, std::min(usable.w / kStandinScreenWidth, usable.h / kStandinScreenHeight));
        return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kStandinScreenWidth * scale,
                                kStandinScreenHeight * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    }
    int width = kFallbackScreenWidth;
    int height = kFallbackScreenHeight;
    HostScreenSize(&width, &height);
    return SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                            SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN);
}

bool CreateScreen(const char* title) {
    video.window = OpenWindow(title);
    if (!video.window) return false;
    video.drawing = SdlPictureStart(video.window);
    if (!video.drawing) std::fprintf(stderr, "no picture: %s\n", SDL_GetError());
    MeasureRefresh();
    return true;
}

void DestroyScreen() {
    SdlPictureEnd();
    if (video.window) SDL_DestroyWindow(video.window);
    video.drawing = false;
    video.window = nullptr;
    video.shown = nullptr;
    PaletteRunEnd(video.paletteRun);
}

void NoDisplay(const char* reason) {
    std::fprintf(stderr, "kzr: no display: set DISPLAY or WAYLAND_DISPLAY (SDL: %s)\n", reason);
}

bool AskedFor(const char* driver) {
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    return wanted && SDL_strcasecmp(wanted, driver) == 0;
}

// While SDL looks for a display, the libraries it tries write their own
// errors on stderr (Wayland's about XDG_RUNTIME_DIR, with no display at all);
// kzr says in its own one line what it found. Standard error goes to
// /dev/null meanwhile; no other thread runs yet. Returns the descriptor to
// restore, or -1.
int SilenceStderr() {
    std::fflush(stderr);
    const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
    return saved;
}

void RestoreStderr(int saved) {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

bool StartVideo() {
    SdlPictureChooseWay();
    const int stderrSaved = SilenceStderr();
    const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    RestoreStderr(stderrSaved);
    if (started != 0) {
        NoDisplay(SDL_GetError());
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    for (const char* invisible : kInvisibleDrivers) {
        if (SDL_strcasecmp(driver, invisible) == 0 && !AskedFor(driver)) {
            const std::string reason = std::string("only its ") + driver + " driver, which shows nothing";
            NoDisplay(reason.c_str());
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
    }
    std::atexit(SDL_Quit);
    SdlWatchDisplay();
    return true;
}

}  // namespace

bool SdlVideoReady() {
    if (!video.started) {
        video.started = true;
        video.available = StartVideo();
    }
    return video.available;
}

void SdlUseWindow() { video.windowed = true; }

SDL_Window* SdlWindow() { return video.window; }
HWND SdlShownWindow() { return video.shown; }

void SdlPresentPendingPalette() {
    if (PaletteRunTakeLast(video.paletteRun)) Present(standinScreen.palette);
}

void HostScreenSize(int* width, int* height) {
    SDL_DisplayMode desktop{};
    if (SdlVideoReady() && SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        *width = desktop.w;
        *height = desktop.h;
    } else {
        *width = kFallbackScreenWidth;
        *height = kFallbackScreenHeight;
    }
}

bool HostShowWindow(HWND window, const char* title, bool visible) {
    if (!SdlVideoReady()) return visible;
    if (!visible) {
        if (video.window && video.shown == window) SDL_HideWindow(video.window);
        return false;
    }
    if (SdlEnding()) return false;  // the show is ending: no window is made for it
    if (!video.window && !CreateScreen(title)) {
        std::fprintf(stderr, "kzr: no window (SDL: %s)\n", SDL_GetError());
        SdlEndShow(kExitNoDisplay);
        return false;
    }
    video.shown = window;
    SDL_ShowWindow(video.window);
    SDL_RaiseWindow(video.window);
    return true;
}

void HostDestroyWindow(HWND window) {
    if (window == video.shown) DestroyScreen();
}

void HostShowCursor(bool visible) {
    if (SdlVideoReady()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void HostPresent() {
    PaletteRunEnd(video.paletteRun);
    Present(standinScreen.palette);
}

// Every upload takes its time, the first of a run too; one that follows another
// is counted from the end of that one's time, so that the presents made
// meanwhile are part of it. While the show is ending uploads take no time: an
// exit fade under way runs out at once.
void HostPaletteUpload(DWORD, DWORD, const PALETTEENTRY*, HRESULT result, bool onScreen) {
    if (!onScreen || FAILED(result) || SdlEnding()) return;
    const bool followsUpload = PaletteRunUpload(video.paletteRun);
    video.uploadDone = (followsUpload ? video.uploadDone : Clock::now()) + kPaletteUploadTime;
    std::this_thread::sleep_until(video.uploadDone);
    if (followsUpload && Clock::now() >= video.nextBlank) Present(standinScreen.palette);
}

void HostWaitVerticalBlank() {
    WaitForBlank();
    video.blankWaited = true;
}
