// Preloaded into the native intro by bench/intro_load.py: counts the presents
// the SDL host asks SDL for (window framebuffer updates and renderer presents)
// and, when the program ends, writes "PRESENTS SECONDS" (the count, and the
// time from the first present to the last) to the file KZR_PRESENTS_OUT names.
#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<long> presents{0};
Clock::time_point first;
Clock::time_point last;

void Count() {
    const Clock::time_point now = Clock::now();
    if (presents.fetch_add(1) == 0) first = now;
    last = now;
}

template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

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

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto real = Real<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    Count();
    return real(window);
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto real = Real<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    Count();
    return real(window, rects, count);
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto real = Real<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    Count();
    real(renderer);
}
