// The web screen: presents and palette uploads are published for the page,
// which draws the latest at each animation frame (640x480 through the palette,
// scaled by the page); the vertical blank is the page's animation frame, or
// with the virtual clock a blank the page allows. The page reads the pixels
// from the primary surface itself, with no copy: only a present writes it
// (its memory is cleared once, when it is made), and the page runs only while
// the program waits, so it holds the last picture presented.
//
// A palette upload is shown by the present that follows it; a run of uploads
// with no present between them (the exit fade, palette_run.h) is published as
// it comes, so every refresh shows the palette as it stands and the fade is
// seen darkening over a few dozen refreshes.
#include <emscripten.h>
#include <emscripten/threading.h>  // the futex calls, which the cooperative threads answer

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/palette_run.h"
#include "platform/host.h"
#include "platform/web/web_host.h"

namespace {

constexpr double kBlankWaitSliceMs = 100;

struct WebScreen {
    HWND shown = nullptr;
    unsigned presents = 0;
    int32_t blanksWaited = 0;  // with the virtual clock: blanks taken of those allowed
    PaletteRun paletteRun;
};
WebScreen screen;

// Waits until the page's word at `field` differs from `seen`.
void WaitWhileEqual(std::atomic<int32_t>& field, int32_t seen) {
    while (field.load() == seen) emscripten_futex_wait(&field, static_cast<uint32_t>(seen), kBlankWaitSliceMs);
}

}  // namespace

void WebPublishScreen(bool presented) {
    WebShared& s = webShared;
    s.screenSequence.fetch_add(1);  // odd: being written
    if (presented) s.frame = static_cast<int32_t>(screen.presents) - 1;
    std::memcpy(s.palette, standinScreen.palette, sizeof s.palette);
    s.screenSequence.fetch_add(1);
}

void WebPublishPendingPalette() {
    if (PaletteRunTakeLast(screen.paletteRun)) WebPublishScreen(false);
}

HWND WebShownWindow() { return screen.shown; }

void HostScreenSize(int* width, int* height) {
    *width = kStandinScreenWidth;  // the page's picture is the whole screen
    *height = kStandinScreenHeight;
}

bool HostShowWindow(HWND window, const char* title, bool visible) {
    if (!visible) {
        if (screen.shown == window) screen.shown = nullptr;
        return false;
    }
    screen.shown = window;
    EM_ASM({ kzrHost.title(UTF8ToString($0)); }, title);
    return webShared.visible.load() != 0;
}

void HostDestroyWindow(HWND window) {
    if (screen.shown == window) screen.shown = nullptr;
}

void HostShowCursor(bool visible) { EM_ASM({ kzrHost.cursor($0); }, visible); }

void HostPresent() {
    screen.presents++;
    PaletteRunEnd(screen.paletteRun);
    WebPublishScreen(true);
}

// The time of a run's first upload, which a present may follow, passes within
// the frame's wait for the blank (a wait of its own would cost the page a
// browser turn each frame); each that follows another is published at once and
// then takes its time.
void HostPaletteUpload(DWORD, DWORD, const PALETTEENTRY*, HRESULT result, bool onScreen) {
    if (!onScreen || FAILED(result)) return;
    if (!PaletteRunUpload(screen.paletteRun)) return;
    WebPublishScreen(false);
    std::this_thread::sleep_for(kPaletteUploadTime);
}

void HostWaitVerticalBlank() {
    WebShared& s = webShared;
    if (s.virtualClock.load()) {
        while (s.vblanks.load() <= screen.blanksWaited) WaitWhileEqual(s.vblanks, s.vblanks.load());
        screen.blanksWaited++;
    } else {
        WaitWhileEqual(s.vblanks, s.vblanks.load());
    }
}
