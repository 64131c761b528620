// Buffer rendering: half a second of 16-bit stereo at a time, tick slice by
// tick slice, with each side fed into the other 1002 samples later.
#pragma once

#include <algorithm>
#include <cstdint>

#include "player/mod_player.h"
#include "player/sequencer.h"

// Output samples per tick at `tempo`: 44100 / ((tempo * 2) / 5).
int32_t SamplesPerTick(int32_t tempo);

// The start state of playback: every channel cleared, speed 6, tempo 125, the
// song at its first row, no tick begun, both tails zero (allocated on the
// first call, cleared on later ones).
void ResetSong(ModPlayer* player);

// Renders the next buffer's kOutputFrames frames (left, right, signed 16-bit)
// into `pcm`, memory the caller owns. Returns 1; 0 when no working memory
// could be had, or a tail is missing: then nothing was rendered and the song
// stands.
int RenderFrames(ModPlayer* player, int16_t* pcm);

// Renders the next buffer into a block of the sound device and submits it.
// Returns 1 when it was queued. 0 when it was not, or when no block or working
// memory could be had; in that case nothing was rendered and the song stands.
int RenderBuffer(ModPlayer* player);

// One buffer's `frames`, tick slice by tick slice: where a tick begins,
// `tickBegins(done)` may stop the walk before it (by returning false), else the
// sequencer takes the tick; each slice goes to `slice(done, count)`. Returns
// the frames walked. RenderBuffer mixes its slices; a tool that follows the
// song without rendering it walks them alone.
template <class TickBegins, class Slice>
int32_t SliceTicks(ModPlayer* player, int32_t samplesPerTick, int32_t frames, TickBegins tickBegins, Slice slice) {
    int32_t done = 0;
    while (done < frames) {
        if (player->tickSamplesLeft == 0) {
            if (!tickBegins(done)) break;
            SequencerTick(player);
            player->tickSamplesLeft = samplesPerTick;
        }
        int32_t n = std::min(player->tickSamplesLeft, frames - done);
        player->tickSamplesLeft -= n;
        slice(done, n);
        done += n;
    }
    return done;
}
