// SDL events become the platform's messages: keys as WM_KEYDOWN with virtual-
// key codes, the left button as WM_LBUTTONDOWN/WM_LBUTTONUP, pointer motion
// and entry as WM_SETCURSOR (sent, as the platform does), focus as
// WM_ACTIVATEAPP, and the window manager's close request as WM_CLOSE.
#include "platform/core/core.h"
#include "platform/core/keys.h"
#include "platform/host.h"
#include "platform/sdl/sdl_host.h"

namespace {

constexpr Uint32 kInactivePollMs = 5;   // an inactive program's peek rests this long when nothing happens
constexpr Uint32 kWaitSliceMs = 100;    // GetMessageA waits in slices, between which palettes are shown
constexpr WPARAM kLeftButtonDown = 0x0001;           // MK_LBUTTON
constexpr LPARAM kKeyRepeatCount = 1;
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;      // a repeat: the key was already down
constexpr WORD kHitClient = 1;                        // HTCLIENT: the pointer is over the client area

struct KeyName {
    SDL_Keycode key;
    WPARAM virtualKey;
};
#define KZR_SDL_KEY(virtualKey, sdlName, code, domKey) {SDLK_##sdlName, virtualKey},
constexpr KeyName kKeys[] = {KZR_KEYS(KZR_SDL_KEY)};
#undef KZR_SDL_KEY

constexpr WPARAM kNoVirtualKey = 0;

WPARAM VirtualKey(SDL_Keycode key) {
    for (const KeyName& named : kKeys) {
        if (named.key == key) return named.virtualKey;
    }
    return kNoVirtualKey;
}

LPARAM Position(int x, int y) { return MAKELPARAM(x, y); }

void SetCursorOverWindow(HWND window) {
    StandinSend(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(kHitClient, WM_MOUSEMOVE));
}

void OnWindowEvent(HWND window, const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            StandinActivate(TRUE);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            StandinActivate(FALSE);
            break;
        case SDL_WINDOWEVENT_ENTER:
            SetCursorOverWindow(window);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            StandinPost(window, WM_CLOSE, 0, 0);
            break;
        default:
            break;
    }
}

void OnEvent(const SDL_Event& event) {
    HWND window = SdlShownWindow();
    if (!window) return;
    switch (event.type) {
        case SDL_QUIT:
            SdlEndIfDisplayLost();
            StandinPost(window, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT:
            OnWindowEvent(window, event.window);
            break;
        case SDL_KEYDOWN:
            if (WPARAM key = VirtualKey(event.key.keysym.sym)) {
                StandinPost(window, WM_KEYDOWN, key, kKeyRepeatCount | (event.key.repeat ? kKeyWasDown : 0));
            }
            break;
        case SDL_MOUSEMOTION:
            SetCursorOverWindow(window);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                StandinPost(window, WM_LBUTTONDOWN, kLeftButtonDown, Position(event.button.x, event.button.y));
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                StandinPost(window, WM_LBUTTONUP, 0, Position(event.button.x, event.button.y));
            }
            break;
        default:
            break;
    }
}

void PollAll() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) OnEvent(event);
}

}  // namespace

void HostPumpEvents() {
    SdlCloseWhenEnding();
    SdlPresentPendingPalette();
    if (!SdlVideoReady()) return;
    if (!StandinApplicationActive()) SDL_WaitEventTimeout(nullptr, kInactivePollMs);
    PollAll();
}

void HostWaitEvents() {
    SdlCloseWhenEnding();
    SdlPresentPendingPalette();
    if (!SdlVideoReady()) {
        StandinPostQuit(0);  // nothing can ever arrive
        return;
    }
    SDL_WaitEventTimeout(nullptr, kWaitSliceMs);
    PollAll();
}
