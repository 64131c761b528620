// The one message queue: posting, the quit request, peeking (after the host
// has turned its events into messages), getting (waiting for host events when
// nothing waits) and translating. The queue has a lock of its own, as hosts may
// post from other threads; windows themselves belong to the main thread.
#include <deque>
#include <mutex>
#include <optional>

#include "platform/core/calls.h"
#include "platform/core/core.h"

namespace {

struct MessageQueue {
    std::mutex mutex;
    std::deque<MSG> posted;
    bool quitPosted = false;  // WM_QUIT comes once every posted message that matches is taken
    int quitCode = 0;
};
MessageQueue queue;

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

// The first message for `window` (every window and the thread when null) in
// the range, then the quit request whatever the window; removed if `remove`.
std::optional<MSG> Take(HWND window, UINT filterMin, UINT filterMax, bool remove) {
    std::lock_guard<std::mutex> lock(queue.mutex);
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
        if ((window && it->hwnd != window) || !InRange(it->message, filterMin, filterMax)) continue;
        MSG found = *it;
        if (remove) queue.posted.erase(it);
        return found;
    }
    if (queue.quitPosted && InRange(WM_QUIT, filterMin, filterMax)) {
        if (remove) queue.quitPosted = false;
        MSG quit{};
        quit.message = WM_QUIT;
        quit.wParam = static_cast<WPARAM>(queue.quitCode);
        return quit;
    }
    return std::nullopt;
}

}  // namespace

BOOL StandinPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !StandinIsWindow(window)) return FALSE;
    MSG msg{};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.posted.push_back(msg);
    return TRUE;
}

void StandinPostQuit(int exitCode) {
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.quitPosted = true;
    queue.quitCode = exitCode;
}

void StandinDropMessages(HWND window) {
    std::lock_guard<std::mutex> lock(queue.mutex);
    std::erase_if(queue.posted, [&](const MSG& msg) { return msg.hwnd == window; });
}

void StandinResetMessages() {
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.posted.clear();
    queue.quitPosted = false;
    queue.quitCode = 0;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    BOOL result = FALSE;
    if (Injected("PostMessageA", &result)) return result;
    return StandinPost(window, message, wParam, lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
    if (InjectedNull("PostQuitMessage")) return;
    StandinPostQuit(exitCode);
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    BOOL result = FALSE;
    if (Injected("PeekMessageA", &result)) return result;
    HostPumpEvents();
    std::optional<MSG> found = Take(window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
    if (!found) return FALSE;
    if (msg) *msg = *found;
    return TRUE;
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    BOOL result = FALSE;
    if (Injected("GetMessageA", &result)) return result;
    std::optional<MSG> found;
    while (!(found = Take(window, filterMin, filterMax, true))) HostWaitEvents();
    if (msg) *msg = *found;
    return found->message != WM_QUIT;
}

BOOL WINAPI TranslateMessage(const MSG*) {
    BOOL result = FALSE;
    if (Injected("TranslateMessage", &result)) return result;
    return TRUE;
}
