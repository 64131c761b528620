// Window classes and windows: registration, creation (WM_CREATE during the
// call), showing (which activates the application), destruction (WM_DESTROY,
// then the window is gone), the default procedure and sending messages.
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/calls.h"
#include "platform/core/core.h"

namespace {

// The name is a copy, so the caller's string need not outlive RegisterClassA. Entries stay until
// StandinResetWindows clears the list.
struct WindowClass {
    std::string name;
    WNDPROC procedure;
};

// The procedure is copied from the class at creation, so a window never looks at its class again.
struct Window {
    HWND handle;
    WNDPROC procedure;
    std::string title;
    bool visible;
    // Set before WM_DESTROY is sent, so a nested destroy from the handler returns FALSE instead of
    // sending the message again.
    bool destroying;
};

constexpr uintptr_t kFirstWindowHandle = 0x10010;  // handles count up from here, never reused in a run
constexpr uintptr_t kWindowHandleStep = 0x10;
constexpr LRESULT kCreateRefused = -1;  // WM_CREATE's answer that cancels the creation

std::vector<WindowClass> classes;
std::vector<Window> windows;
uintptr_t nextWindowHandle = kFirstWindowHandle;
bool applicationActive;

// The pointer leads into the vector and holds only until a window is added or erased. Any window
// procedure may do either, so look the handle up again after sending a message.
Window* FindWindow(HWND handle) {
    auto found = std::find_if(windows.begin(), windows.end(), [&](const Window& w) { return w.handle == handle; });
    return found == windows.end() ? nullptr : &*found;
}

// Names match regardless of case. Integer names are turned away first, because strcasecmp would
// read them as addresses.
const WindowClass* FindClass(LPCSTR name) {
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    auto found = std::find_if(classes.begin(), classes.end(),
                              [&](const WindowClass& c) { return strcasecmp(c.name.c_str(), name) == 0; });
    return found == classes.end() ? nullptr : &*found;
}

// When the last window goes, the active flag is cleared directly: no window is left to receive
// WM_ACTIVATEAPP.
void ForgetWindow(HWND handle) {
    std::erase_if(windows, [&](const Window& w) { return w.handle == handle; });
    StandinDropMessages(handle);
    HostDestroyWindow(handle);
    if (windows.empty()) applicationActive = false;
}

}  // namespace

// Runs the procedure directly on the caller's thread, past any queue. An unknown or null handle
// gives 0.
LRESULT StandinSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const Window* target = FindWindow(window);
    if (!target) return 0;
    return target->procedure(window, message, wParam, lParam);
}

BOOL StandinDestroy(HWND window) {
    Window* target = FindWindow(window);
    if (!target || target->destroying) return FALSE;
    target->destroying = true;
    StandinSend(window, WM_DESTROY, 0, 0);
    // Passes the handle, not `target`, which the WM_DESTROY handler may have left dangling. Until
    // here the window still counts as existing.
    ForgetWindow(window);
    return TRUE;
}

bool StandinIsWindow(HWND window) { return FindWindow(window) != nullptr; }

HWND StandinFirstWindow() { return windows.empty() ? nullptr : windows.front().handle; }

bool StandinApplicationActive() { return applicationActive; }

void StandinActivate(BOOL active, bool evenIfUnchanged) {
    if (!evenIfUnchanged && applicationActive == (active != 0)) return;
    applicationActive = active != 0;
    // The handles are copied first because a procedure may create or destroy windows, which would
    // break a loop over the vector. A window destroyed meanwhile is skipped by StandinSend.
    std::vector<HWND> targets;
    for (const Window& window : windows) targets.push_back(window.handle);
    for (HWND target : targets) StandinSend(target, WM_ACTIVATEAPP, static_cast<WPARAM>(active), 0);
}

// Sends no WM_DESTROY. Numbering restarts, so a handle kept from an earlier run may name a new
// window.
void StandinResetWindows() {
    classes.clear();
    windows.clear();
    nextWindowHandle = kFirstWindowHandle;
    applicationActive = false;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wndClass) {
    ATOM result = 0;
    if (Injected("RegisterClassA", &result)) return result;
    if (!wndClass || !wndClass->lpfnWndProc || FindClass(wndClass->lpszClassName)) return 0;
    if (!wndClass->lpszClassName || IS_INTRESOURCE(wndClass->lpszClassName)) return 0;
    classes.push_back({wndClass->lpszClassName, wndClass->lpfnWndProc});
    // The count after adding serves as the atom: the first class gets 1, which keeps 0 for
    // failure.
    return static_cast<ATOM>(classes.size());
}

HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD, int, int, int, int, HWND, HMENU,
                            HINSTANCE, LPVOID) {
    if (InjectedNull("CreateWindowExA")) return nullptr;
    const WindowClass* windowClass = FindClass(className);
    if (!windowClass) return nullptr;
    HWND handle = reinterpret_cast<HWND>(nextWindowHandle);
    nextWindowHandle += kWindowHandleStep;
    // The window must be listed before WM_CREATE, since StandinSend finds it by handle. The
    // counter has already moved on, so a window created inside the handler gets 0x10020 after
    // 0x10010.
    windows.push_back({handle, windowClass->procedure, windowName ? windowName : "", false, false});
    if (StandinSend(handle, WM_CREATE, 0, 0) == kCreateRefused) {
        ForgetWindow(handle);
        return nullptr;
    }
    return handle;
}

BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    BOOL result = FALSE;
    if (Injected("ShowWindow", &result)) return result;
    Window* target = FindWindow(window);
    if (!target) return FALSE;
    // The return value is the earlier visibility, not success: a first successful show returns
    // FALSE.
    const bool wasVisible = target->visible;
    const bool visible = showCommand != SW_HIDE;
    target->visible = visible;
    if (HostShowWindow(window, target->title.c_str(), visible) && visible) StandinActivate(TRUE);
    return wasVisible;
}

// Paints nothing and sends no message; it only tells whether the window exists.
BOOL WINAPI UpdateWindow(HWND window) {
    BOOL result = FALSE;
    if (Injected("UpdateWindow", &result)) return result;
    return StandinIsWindow(window);
}

BOOL WINAPI DestroyWindow(HWND window) {
    BOOL result = FALSE;
    if (Injected("DestroyWindow", &result)) return result;
    return StandinDestroy(window);
}

BOOL WINAPI IsWindow(HWND window) {
    BOOL result = FALSE;
    if (Injected("IsWindow", &result)) return result;
    return StandinIsWindow(window);
}

// WM_CLOSE destroys the window, so WM_DESTROY reaches its procedure before this returns. Other
// messages get 0, which for WM_CREATE lets the creation go on.
LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM, LPARAM) {
    LRESULT result = 0;
    if (Injected("DefWindowProcA", &result)) return result;
    if (message == WM_CLOSE) StandinDestroy(window);
    return 0;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (Injected("SendMessageA", &result)) return result;
    return StandinSend(window, message, wParam, lParam);
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    LRESULT result = 0;
    if (Injected("DispatchMessageA", &result)) return result;
    if (!msg) return 0;
    return StandinSend(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
