// The music on the sound device: two half-second buffers kept queued.
#pragma once

#include "player/mod_player.h"

void StartPlayback(ModPlayer* player);
void StopPlayback(ModPlayer* player);
