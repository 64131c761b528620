/*
 * Holds the two globals that the window procedure and main loop share.
 */
#include "app/app.h"

int appActive;
HWND mainWindow;
