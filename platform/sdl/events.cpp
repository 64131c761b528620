// SDL events become the platform's messages: keys as WM_KEYDOWN with virtual-
// key codes, the left button as WM_LBUTTONDOWN/WM_LBUTTONUP, pointer motion
// and entry as WM_SETCURSOR (sent, as the platform does), focus as
// WM_ACTIVATEAPP, and the window manager's close request as WM_CLOSE.
#include "platform/core/core.h"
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
constexpr KeyName kNamedKeys[] = {
    {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN}, {SDLK_SPACE, VK_SPACE},
    {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},        {SDLK_LEFT, VK_LEFT},       {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},   {SDLK_DOWN, VK_DOWN},      {SDLK_LSHIFT, VK_SHIFT},    {SDLK_RSHIFT, VK_SHIFT},
    {SDLK_LCTRL, VK_CONTROL}, {SDLK_RCTRL, VK_CONTROL},  {SDLK_LALT, VK_MENU},       {SDLK_RALT, VK_MENU},
};

struct KeyRange {
    SDL_Keycode first;
    SDL_Keycode last;
    WPARAM firstVirtualKey;
};
constexpr KeyRange kKeyRanges[] = {
    {SDLK_a, SDLK_z, 'A'},
    {SDLK_0, SDLK_9, '0'},
    {SDLK_F1, SDLK_F12, VK_F1},
};

constexpr WPARAM kNoVirtualKey = 0;

WPARAM VirtualKey(SDL_Keycode key) {
    for (const KeyName& named : kNamedKeys) {
        if (named.key == key) return named.virtualKey;
    }
    for (const KeyRange& range : kKeyRanges) {
        if (key >= range.first && key <= range.last) return range.firstVirtualKey + (key - range.first);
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
