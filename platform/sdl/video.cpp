// The screen for people: a window covering the desktop, the 640x480 picture
// scaled to the largest 4:3 size that fits, nearest-neighbour, black bars
// around it. Presents are paced at the display's refresh rate (60 Hz where it
// does not say, as under Xvfb) and synchronised with it where the renderer can.
//
// One present per frame: a palette upload is shown by the present that
// follows it. Each upload costs kPaletteUploadTime; when uploads follow each
// other with no present between them (the exit fade), every refresh that comes
// due meanwhile presents the palette as it stands then, and the last upload is
// presented at the next message pump, so the fade is seen darkening at its own
// pace rather than one step a refresh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/core/core.h"
#include "platform/host.h"
#include "platform/sdl/sdl_host.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFallbackRefreshHz = 60;
constexpr int kFallbackScreenWidth = 640;
constexpr int kFallbackScreenHeight = 480;
constexpr Uint32 kOpaque = 0xFF000000u;

struct Video {
    bool started = false;
    bool available = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    HWND shown = nullptr;
    Clock::duration refresh = std::chrono::microseconds(1000000 / kFallbackRefreshHz);
    Clock::time_point nextBlank;
    bool bars = true;  // the picture leaves parts of the window uncovered
    bool blankWaited = false;    // a vertical blank was waited for since the last present
    bool paletteWaiting = false;  // an upload no present has shown yet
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
    if (!video.renderer) return;
    if (!video.blankWaited) WaitForBlank();
    video.blankWaited = false;
    Uint32 colours[kStandinPaletteEntries];
    for (int i = 0; i < kStandinPaletteEntries; ++i) {
        colours[i] = kOpaque | Uint32(palette[i].peRed) << 16 | Uint32(palette[i].peGreen) << 8 | palette[i].peBlue;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(video.texture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < kStandinScreenHeight; ++y) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
            const BYTE* source = standinScreen.pixels + y * kStandinScreenWidth;
            // Four pixels to a store: the loop is bound by its stores into the texture.
            for (int x = 0; x < kStandinScreenWidth; x += 4) {
                const Uint32 four[4] = {colours[source[x]], colours[source[x + 1]], colours[source[x + 2]],
                                        colours[source[x + 3]]};
                std::memcpy(row + x, four, sizeof four);
            }
        }
        SDL_UnlockTexture(video.texture);
    }
    if (video.bars) {
        SDL_SetRenderDrawColor(video.renderer, 0, 0, 0, SDL_ALPHA_OPAQUE);
        SDL_RenderClear(video.renderer);
    }
    SDL_RenderCopy(video.renderer, video.texture, nullptr, nullptr);
    SDL_RenderPresent(video.renderer);
}

void MeasureRefresh() {
    SDL_DisplayMode mode{};
    const int hz = SDL_GetWindowDisplayMode(video.window, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate
                                                                                              : kFallbackRefreshHz;
    video.refresh = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
    video.nextBlank = Clock::now();
}

bool CreateScreen(const char* title) {
    int width = kFallbackScreenWidth;
    int height = kFallbackScreenHeight;
    HostScreenSize(&width, &height);
    video.window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                    SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN);
    if (!video.window) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    video.renderer = SDL_CreateRenderer(video.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!video.renderer) video.renderer = SDL_CreateRenderer(video.window, -1, 0);
    if (video.renderer) {
        SDL_RenderSetLogicalSize(video.renderer, kStandinScreenWidth, kStandinScreenHeight);
        int width = 0;
        int height = 0;
        SDL_GetRendererOutputSize(video.renderer, &width, &height);
        video.bars = width * kStandinScreenHeight != height * kStandinScreenWidth;
        video.texture = SDL_CreateTexture(video.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                          kStandinScreenWidth, kStandinScreenHeight);
    }
    if (!video.texture) std::fprintf(stderr, "no picture: %s\n", SDL_GetError());
    MeasureRefresh();
    return true;
}

void DestroyScreen() {
    if (video.texture) SDL_DestroyTexture(video.texture);
    if (video.renderer) SDL_DestroyRenderer(video.renderer);
    if (video.window) SDL_DestroyWindow(video.window);
    video.texture = nullptr;
    video.renderer = nullptr;
    video.window = nullptr;
    video.shown = nullptr;
    video.paletteWaiting = false;
}

}  // namespace

bool SdlVideoReady() {
    if (!video.started) {
        video.started = true;
        video.available = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (video.available) {
            std::atexit(SDL_Quit);
        } else {
            std::fprintf(stderr, "no display: %s\n", SDL_GetError());
        }
    }
    return video.available;
}

SDL_Window* SdlWindow() { return video.window; }
HWND SdlShownWindow() { return video.shown; }

void SdlPresentPendingPalette() {
    if (!video.paletteWaiting) return;
    video.paletteWaiting = false;
    Present(standinScreen.palette);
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
    if (!video.window && !CreateScreen(title)) {
        std::fprintf(stderr, "no window: %s\n", SDL_GetError());
        return true;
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
    video.paletteWaiting = false;
    Present(standinScreen.palette);
}

// An upload that follows another with no present between them is counted from
// the end of that one's time, so that the presents made meanwhile are part of it.
void HostPaletteUpload(DWORD, DWORD, const PALETTEENTRY*, HRESULT result, bool onScreen) {
    if (!onScreen || FAILED(result)) return;
    const bool followsUpload = video.paletteWaiting;
    video.uploadDone = (followsUpload ? video.uploadDone : Clock::now()) + kPaletteUploadTime;
    std::this_thread::sleep_until(video.uploadDone);
    if (followsUpload && Clock::now() >= video.nextBlank) Present(standinScreen.palette);
    video.paletteWaiting = true;
}

void HostWaitVerticalBlank() {
    WaitForBlank();
    video.blankWaited = true;
}
