// How long a song plays before it comes back to a row it has already played:
// the player's own sequencer is run alone, tick after tick, with the ticks
// sliced into buffers exactly as RenderBuffer slices them.
#pragma once

#include <cstdint>

#include "player/mod_player.h"

struct LoopPoint {
    bool reached;     // the song came back within the limit
    uint64_t frame;   // output frame at which the returning row starts; the limit when not reached
};

// Plays the song of `player` from its start until playback has come back
// `loops` times to the first row it returns to (the first return counts
// once), or until `limitFrames` output frames. Leaves the player at the start
// of the song, with the module as loaded.
LoopPoint FindLoopPoint(ModPlayer* player, unsigned loops, uint64_t limitFrames);
