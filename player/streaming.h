// The music on the sound device: two half-second buffers kept queued.
#pragma once

#include "player/mod_player.h"

void StartPlayback(ModPlayer* player);
void StopPlayback(ModPlayer* player);

// The device's notification: hands a returned buffer to the player's thread.
void CALLBACK WaveDoneCallback(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR param1,
                               DWORD_PTR param2);
