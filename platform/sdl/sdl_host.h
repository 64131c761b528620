// What the SDL host's files share.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

// The program's exit status when there is no display to show on: none at the
// start, a window SDL cannot make, or a display lost under the show.
constexpr int kExitNoDisplay = 1;

// SDL's video, started on first use; false, said in one line on stderr, when there is no display.
bool SdlVideoReady();
// A display lost under the show ends the program at once (lost_display.cpp): an
// X server watched once the video has started, a Wayland compositor checked at SDL_QUIT.
void SdlWatchDisplay();
void SdlEndIfDisplayLost();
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

// The show's end asked from outside its keys (ending.cpp). SdlCatchSignals
// comes first in main, before any thread starts: SIGINT, SIGTERM and SIGHUP
// then ask for the end, with exit status 128 plus the signal's number.
// SdlEndShow asks for it with `status`; the first end asked keeps its status.
// While an end is asked no window is made, and the message pump leaves the
// program's window a close request (SdlCloseWhenEnding). SdlExitStatus gives the
// status the program exits with: the end's, or else `showStatus`, the show's own.
void SdlCatchSignals();
void SdlEndShow(int status);
bool SdlEnding();
void SdlCloseWhenEnding();
int SdlExitStatus(int showStatus);

// The sound server's queue (audio.cpp), chosen in main before any thread starts:
// PULSE_LATENCY_MSEC, unless the user set it.
void SdlChooseSoundQueue();
