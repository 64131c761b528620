// What the SDL host's files share.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

// SDL's video, started on first use; false when there is no display.
bool SdlVideoReady();
// The window on the screen and the program's window it stands for (null while none is shown).
SDL_Window* SdlWindow();
HWND SdlShownWindow();
// Presents a palette upload that no present has shown yet.
void SdlPresentPendingPalette();
