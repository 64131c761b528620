// Message boxes are SDL dialogs, also written to stderr; the beep is the
// terminal bell.
#include <cstdio>
#include <cstring>

#include "platform/host.h"
#include "platform/sdl/sdl_host.h"

namespace {
const char kDefaultCaption[] = "Error";  // Windows' caption when none is given
}

void HostMessageBox(HWND owner, const char* text, const char* caption, UINT) {
    const char* title = caption ? caption : kDefaultCaption;
    const size_t length = std::strlen(text);
    const bool endsLine = length > 0 && text[length - 1] == '\n';
    std::fprintf(stderr, "%s: %s%s", title, text, endsLine ? "" : "\n");
    if (!SdlVideoReady()) return;
    SDL_Window* parent = owner && owner == SdlShownWindow() ? SdlWindow() : nullptr;
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, parent) != 0) {
        std::fprintf(stderr, "(no dialog: %s)\n", SDL_GetError());
    }
}

void HostBeep() {
    std::fputc('\a', stderr);
    std::fflush(stderr);
}
