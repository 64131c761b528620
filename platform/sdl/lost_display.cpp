// A display lost under the show ends the program at once, with one line and
// the status of no display. Nothing can be given back to a display that is
// gone, and what would try waits on it: Xlib's own handler for a broken
// connection calls exit(), whose handlers (SDL_Quit) then wait on the dead
// connection for ever. The sound server lets go of the program's stream when
// its connection closes with the process.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

#include <SDL.h>

#include "platform/sdl/sdl_host.h"

namespace {

// Xlib calls this when the connection to the X server breaks; it must not return.
int OnXServerLost(Display* display) {
    std::fprintf(stderr, "kzr: lost the display %s: its X server is gone\n", DisplayString(display));
    std::fflush(stderr);
    _exit(kExitNoDisplay);
}

}  // namespace

void SdlWatchDisplay() {
    if (SDL_strcasecmp(SDL_GetCurrentVideoDriver(), "x11") == 0) XSetIOErrorHandler(OnXServerLost);
}
