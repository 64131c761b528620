// kzr-bench-first-picture: runs the intro on the headless host up to its first
// picture, closes it, and prints when that picture came (on the machine's
// monotonic clock) and the CPU time used until then, in nanoseconds.
#include <cstdio>
#include <ctime>

#include "app/app.h"
#include "bench/first_picture.h"
#include "platform/headless/headless.h"

namespace {

long long presentAt = -1;
long long cpuAtPresent = -1;

long long CpuNanoseconds() {
    timespec used;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<long long>(used.tv_sec) * 1000000000LL + used.tv_nsec;
}

void OnPresent(unsigned present, const HeadlessScreen&) {
    if (present != 1) return;
    presentAt = MonotonicNanoseconds();
    cpuAtPresent = CpuNanoseconds();
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

int main() {
    HeadlessReset();
    HeadlessOnPresent(OnPresent);
    WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
    if (presentAt < 0) return 1;
    std::printf("%lld %lld\n", presentAt, cpuAtPresent);
    return 0;
}
