// The program's spine: entry, window procedure and main loop.
#pragma once

#include "platform/platform.h"

extern int appActive;
extern HWND mainWindow;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
