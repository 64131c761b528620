// For the libraries preloaded into the native intro: the SDL calls that
// present a picture (window framebuffer updates and renderer presents), each
// passed on to SDL after OnPresent(), which the including library defines.
// Include it in one source file of the library.
#pragma once

#include <SDL.h>
#include <dlfcn.h>

void OnPresent();

// The next definition of `name` after this library's: SDL's own.
template <typename Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto real = Real<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    OnPresent();
    return real(window);
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto real = Real<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    OnPresent();
    return real(window, rects, count);
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto real = Real<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    OnPresent();
    real(renderer);
}
