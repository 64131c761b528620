// The page's input becomes the platform's messages: keys as WM_KEYDOWN with
// virtual-key codes (the page maps them by the table of keys.h), the left button as WM_LBUTTONDOWN /
// WM_LBUTTONUP, pointer motion as WM_SETCURSOR (sent, as the platform does) and
// the page being shown or hidden as WM_ACTIVATEAPP.
#include <emscripten.h>

#include <chrono>
#include <thread>

#include "platform/core/keys.h"
#include "platform/host.h"
#include "platform/web/web_host.h"

namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(5);  // an inactive or waiting program rests this long
constexpr WPARAM kLeftButtonDown = 0x0001;                // MK_LBUTTON
constexpr LPARAM kKeyRepeatCount = 1;
constexpr LPARAM kKeyWasDown = LPARAM{1} << 30;
constexpr WORD kHitClient = 1;                            // HTCLIENT

void Deliver(HWND window, const WebEvent& event) {
    switch (event.kind) {
        case kWebKey:
            StandinPost(window, WM_KEYDOWN, static_cast<WPARAM>(event.a), kKeyRepeatCount | (event.b ? kKeyWasDown : 0));
            break;
        case kWebButton:
            StandinPost(window, event.a ? WM_LBUTTONDOWN : WM_LBUTTONUP, event.a ? kLeftButtonDown : 0,
                        MAKELPARAM(event.b, event.c));
            break;
        case kWebMove:
            StandinSend(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(kHitClient, WM_MOUSEMOVE));
            break;
        case kWebActivate:
            StandinActivate(event.a ? TRUE : FALSE);
            break;
        default:
            break;
    }
}

// Takes every event the page has written; false when there was none.
bool TakeEvents() {
    WebShared& s = webShared;
    const int32_t head = s.eventHead.load();
    int32_t tail = s.eventTail.load();
    if (tail == head) return false;
    HWND window = WebShownWindow();
    for (; tail != head; ++tail) {
        const WebEvent event = s.events[tail & (kWebEventSlots - 1)];
        if (window) Deliver(window, event);
    }
    s.eventTail.store(tail);
    return true;
}

}  // namespace

void WebGivePageKeys() {
    struct PageKey {
        const char* code;
        const char* domKey;
        int virtualKey;
    };
#define KZR_PAGE_KEY(virtualKey, sdlName, code, domKey) {code, domKey, virtualKey},
    static constexpr PageKey kKeys[] = {KZR_KEYS(KZR_PAGE_KEY)};
#undef KZR_PAGE_KEY
    for (const PageKey& key : kKeys) {
        EM_ASM({ kzrHost.key(UTF8ToString($0), UTF8ToString($1), $2); }, key.code, key.domKey, key.virtualKey);
    }
}

void HostPumpEvents() {
    WebPublishPendingPalette();
    if (TakeEvents()) return;
    if (!StandinApplicationActive()) std::this_thread::sleep_for(kIdlePoll);
}

void HostWaitEvents() {
    WebPublishPendingPalette();
    if (!TakeEvents()) std::this_thread::sleep_for(kIdlePoll);
}
