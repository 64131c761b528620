// The program's spine: entry, window procedure and main loop.
#pragma once

#include "platform/platform.h"

extern int appActive;
extern HWND mainWindow;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Leaves a close request (WM_CLOSE) in the window's queue; when the queue
// refuses it, destroys the window at once, as the close would have.
void RequestClose(HWND window);
