// Preloaded into the native intro by bench/intro_load.py: counts the presents
// the SDL host asks SDL for (window framebuffer updates and renderer presents)
// and, when the program ends, writes "PRESENTS SECONDS" (the count, and the
// time from the first present to the last) to the file KZR_PRESENTS_OUT names.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/present_hooks.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long> presents{0};
Clock::time_point first;
Clock::time_point last;

struct Report {
    ~Report() {
        const char* path = std::getenv("KZR_PRESENTS_OUT");
        if (!path) return;
        if (FILE* out = std::fopen(path, "w")) {
            std::fprintf(out, "%ld %.6f\n", presents.load(), std::chrono::duration<double>(last - first).count());
            std::fclose(out);
        }
    }
} report;

}  // namespace

void OnPresent() {
    const Clock::time_point now = Clock::now();
    if (presents.fetch_add(1) == 0) first = now;
    last = now;
}

