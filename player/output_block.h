// The output block a sound buffer is rendered into, and the device it goes
// to: the sound device in the intro, a memory sink in the tools and tests.
#pragma once

#include "platform/platform.h"
#include "player/mod_player.h"

constexpr DWORD kOutputFrames = 22050;                  // half a second at 44 100 Hz
constexpr DWORD kPcmBytes = kOutputFrames * 2 * 2;      // two 16-bit samples a frame: 88 200
constexpr DWORD kOutputBlockBytes = sizeof(WAVEHDR) + kPcmBytes;

// Ties one buffer to the player that rendered it and to its memory block.
struct WaveBlock {
    ModPlayer* player;
    HGLOBAL memoryHandle;
    WAVEHDR* header;  // the locked block: its WAVEHDR, then the PCM area
};

// Where RenderBuffer gets its block and sends it. `obtain` gives null when no
// block can be had; `submit` takes the block over (released or queued) and
// returns 1 when it was queued, 0 when not.
struct OutputDevice {
    WaveBlock* (*obtain)(ModPlayer*);
    int (*submit)(WaveBlock*);
};
extern OutputDevice outputDevice;

// A movable, shareable global block, locked, with its WaveBlock; null (and
// nothing held) when memory is missing.
WaveBlock* ObtainOutputBlock(ModPlayer* player);
// Unlocks and frees the block and frees the WaveBlock.
void ReleaseOutputBlock(WaveBlock* block);
// The PCM area: kOutputFrames frames of left and right signed 16-bit samples.
BYTE* OutputPcm(WaveBlock* block);
