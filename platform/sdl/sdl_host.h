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

// The picture in the window (picture.cpp): the renderer is chosen before SDL's
// video starts; SdlPictureStart sets it up for a new window (false when it
// cannot draw), SdlPictureDraw converts the 8-bit screen through `palette` and
// presents it.
void SdlPictureChooseWay();
bool SdlPictureStart(SDL_Window* window);
void SdlPictureDraw(const PALETTEENTRY* palette);
void SdlPictureEnd();

// The show's end asked from outside its keys (ending.cpp). SdlCatchSignals runs
// first in main, before any thread starts. The first end asked keeps its
// status; while an end is asked no window is made, and the message pump posts
// WM_CLOSE (SdlCloseWhenEnding). SdlExitStatus: the end's status, else `showStatus`.
void SdlCatchSignals();
void SdlEndShow(int status);
bool SdlEnding();
void SdlCloseWhenEnding();
int SdlExitStatus(int showStatus);

// Sets PULSE_LATENCY_MSEC unless the user set it (audio.cpp); in main before any
// thread starts. See docs/design.md, "The sound's path".
void SdlChooseSoundQueue();
