// Where the song should stand: the intro's music rendered from a start by a
// player of its own, to compare with the intro's player.
#pragma once

#include "player/mod_player.h"

// Expects `player`'s song position, speed, tempo, tick state, channels and
// tails to be those of the carried module after `buffers` buffers rendered
// from a start. Leaves the output device as it found it.
void ExpectSongAfterBuffers(const ModPlayer& player, unsigned buffers);

// The buffers submitted to the sound device since it was last opened: every
// rendering since the last start reaches waveOutWrite, refused or not.
unsigned WritesSinceLastOpen();
