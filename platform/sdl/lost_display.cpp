// A display lost under the show ends the program at once (_exit), with one
// line and the status of no display: nothing can be restored on a display that
// is gone, and trying may block. Xlib's default I/O error handler calls exit(),
// whose handlers (SDL_Quit) then block on the dead connection for ever. A lost
// Wayland compositor arrives as SDL_QUIT, told from a close by the error on the
// window's connection. The sound server drops the stream when the process's
// connection closes.
#include <X11/Xlib.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstdlib>

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl/sdl_host.h"

namespace {

const char kDefaultWaylandDisplay[] = "wayland-0";  // the compositor's socket when WAYLAND_DISPLAY is unset

[[noreturn]] void EndLost(const char* display, const char* server) {
    std::fprintf(stderr, "kzr: lost the display %s: its %s is gone\n", display, server);
    std::fflush(stderr);
    _exit(kExitNoDisplay);
}

// Xlib calls this when the connection to the X server breaks; it must not return.
int OnXServerLost(Display* display) { EndLost(DisplayString(display), "X server"); }

}  // namespace

void SdlWatchDisplay() {
    if (SDL_strcasecmp(SDL_GetCurrentVideoDriver(), "x11") == 0) XSetIOErrorHandler(OnXServerLost);
}

void SdlEndIfDisplayLost() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* window = SdlWindow();
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return;
    if (wl_display_get_error(info.info.wl.display) == 0) return;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    EndLost(name ? name : kDefaultWaylandDisplay, "Wayland compositor");
}
