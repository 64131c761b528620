// The procedure of the program's one window.
#include "app/app.h"
#include "display/display_state.h"
#include "display/frame.h"
#include "effects/palette.h"
#include "effects/scroller.h"

#include <cstring>

namespace {

constexpr int kFadeStep = 10;

// The show's starting state, set when the window is created.
void ResetShow() {
    fadeStep = kFadeStep;
    fadeActive = 0;
    frameCounter = 0;
    backgroundIndex = 0;
    std::memset(scrollBand, 0, sizeof scrollBand);
    presentRect = RECT{0, 0, kScreenWidth, kScreenHeight};
}

LRESULT OnKeyDown(HWND window, WPARAM key) {
    if (key == VK_ESCAPE) ExitFade(window);
    else if (key == VK_F12) RequestClose(window);
    return 0;
}

}  // namespace

void RequestClose(HWND window) {
    if (!PostMessageA(window, WM_CLOSE, 0, 0)) DestroyWindow(window);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        ResetShow();
        return 0;
    case WM_DESTROY:
        // The main loop draws only while this is set, so it is cleared before Shutdown runs.
        appActive = 0;
        Shutdown();
        PostQuitMessage(0);
        return 0;
    case WM_ACTIVATEAPP:
        // Nonzero when the program gains activation, 0 when it loses it; at 0 the main loop
        // neither draws nor counts passes towards the music.
        appActive = static_cast<int>(wParam);
        return 0;
    case WM_SETCURSOR:
        SetCursor(nullptr);
        // TRUE ends the handling here; the default would put the window class's cursor back.
        return TRUE;
    case WM_KEYDOWN:
        return OnKeyDown(window, wParam);
    case WM_LBUTTONUP:
        ExitFade(window);
        return 0;
    default:
        // The WM_CLOSE from RequestClose lands here, and the default handling destroys the window,
        // which brings WM_DESTROY.
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
