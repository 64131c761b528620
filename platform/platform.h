// The one place where the show chooses its platform: the real Windows
// interfaces on the Windows build, our own stand-in everywhere else.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <ddraw.h>
#include <mmsystem.h>
static_assert(sizeof(DDSURFACEDESC) == 108, "DirectDraw surface description of 108 bytes");
static_assert(sizeof(WAVEHDR) == 32, "wave header of 32 bytes");
#include "platform/windows/threads.h"
#else
#include "platform/standin/types.h"
#include "platform/standin/user.h"
#include "platform/standin/memory.h"
#include "platform/standin/resources.h"
#include "platform/standin/directdraw.h"
#include "platform/standin/waveout.h"
#include "platform/standin/threads.h"
#endif
