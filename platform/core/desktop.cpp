// The desktop around the window: cursor, icon, screen size, the program's
// module, message boxes, the simple beep and notes for a developer.
#include <cstdio>

#include "platform/core/calls.h"
#include "platform/core/core.h"

namespace {

// Stand-ins for the system's predefined objects: distinct, non-null, never dereferenced.
char arrowCursor;
char applicationIcon;
char programModule;

// Null means no cursor is shown. SetCursor hands this value back as the previous cursor, so a
// caller can restore it later.
HCURSOR currentCursor;

}  // namespace

void StandinResetDesktop() { currentCursor = nullptr; }

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    // An injected failure leaves both currentCursor and the host's display as they were.
    if (InjectedNull("SetCursor")) return nullptr;
    HCURSOR previous = currentCursor;
    currentCursor = cursor;
    HostShowCursor(cursor != nullptr);
    return previous;
}

// Both arguments are ignored, so two different cursor names yield the same handle.
HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR) {
    if (InjectedNull("LoadCursorA")) return nullptr;
    return reinterpret_cast<HCURSOR>(&arrowCursor);
}

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR) {
    if (InjectedNull("LoadIconA")) return nullptr;
    return reinterpret_cast<HICON>(&applicationIcon);
}

int WINAPI GetSystemMetrics(int index) {
    int result = 0;
    if (Injected("GetSystemMetrics", &result)) return result;
    int width = 0;
    int height = 0;
    HostScreenSize(&width, &height);
    // The size is asked of the host on each call; an index other than these two gives 0.
    if (index == SM_CXSCREEN) return width;
    if (index == SM_CYSCREEN) return height;
    return 0;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    if (InjectedNull("GetModuleHandleA")) return nullptr;
    // Null names the program itself; a named module is reported as not found.
    return moduleName ? nullptr : reinterpret_cast<HMODULE>(&programModule);
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    int result = 0;
    if (Injected("MessageBoxA", &result)) return result;
    HostMessageBox(owner, text ? text : "", caption, type);
    // The answer is IDOK whatever buttons `type` asks for; another answer needs an injected
    // result.
    return IDOK;
}

BOOL WINAPI MessageBeep(UINT) {
    BOOL result = FALSE;
    if (Injected("MessageBeep", &result)) return result;
    HostBeep();
    return TRUE;
}

void WINAPI OutputDebugStringA(LPCSTR text) {
    // The injection test comes first so that a call with null text is still logged.
    if (InjectedNull("OutputDebugStringA") || !text) return;
    std::fputs(text, stderr);
}
