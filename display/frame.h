// Frame composition and the show's timeline.
#pragma once

#include "platform/platform.h"

extern int frameCounter;
extern int fadeActive;
extern int fadeStep;
extern int backgroundIndex;
extern RECT presentRect;

void RenderFrame();
