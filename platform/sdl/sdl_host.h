// What the SDL host's files share.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

// SDL's video, started on first use; false, said in one line on stderr, when there is no display.
bool SdlVideoReady();
// The window on the screen and the program's window it stands for (null while none is shown).
SDL_Window* SdlWindow();
HWND SdlShownWindow();
// Presents a palette upload that no present has shown yet.
void SdlPresentPendingPalette();
// Shows the show in a resizable window instead of on the whole screen; called before it starts.
void SdlUseWindow();

// The picture in the window (picture.cpp): which way it is drawn, chosen
// before SDL's video starts in this process; set up for a new window (false when
// it cannot be drawn), the screen drawn through a palette and shown, released.
void SdlPictureChooseWay();
bool SdlPictureStart(SDL_Window* window);
void SdlPictureDraw(const PALETTEENTRY* palette);
void SdlPictureEnd();
