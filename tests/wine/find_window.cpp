// kzr-find-window CLASS TITLE WAIT_MS: waits up to WAIT_MS milliseconds for a
// visible top-level window of that class and title, then prints one line
//   window <handle> rect <left> <top> <right> <bottom> popup <0|1> topmost <0|1>
// and exits 0; exits 1 when none appeared in time, 2 on bad arguments.
// Runs under Wine in the same prefix and desktop as the program it looks for.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr DWORD kPollMs = 50;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: kzr-find-window CLASS TITLE WAIT_MS\n", stderr);
        return 2;
    }
    const DWORD waitMs = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10));
    const DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowA(argv[1], argv[2]);
        if (window && IsWindowVisible(window)) {
            RECT rect{};
            GetWindowRect(window, &rect);
            const LONG style = GetWindowLongA(window, GWL_STYLE);
            const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
            std::printf("window %p rect %ld %ld %ld %ld popup %d topmost %d\n", static_cast<void*>(window),
                        rect.left, rect.top, rect.right, rect.bottom, (style & WS_POPUP) ? 1 : 0,
                        (exStyle & WS_EX_TOPMOST) ? 1 : 0);
            return 0;
        }
        if (GetTickCount() - start >= waitMs) return 1;
        Sleep(kPollMs);
    }
}
