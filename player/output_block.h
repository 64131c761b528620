// The output block a sound buffer is rendered into on its way to the sound
// device.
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

// The sound device's side of RenderBuffer. ObtainDeviceBlock gives a block,
// or null after the failure's message when memory is missing. SubmitToDevice
// takes the block over (queued, or released after the failure's message) and
// returns 1 when it was queued, 0 when not.
WaveBlock* ObtainDeviceBlock(ModPlayer* player);
int SubmitToDevice(WaveBlock* block);

// A movable, shareable global block, locked, with its WaveBlock; null (and
// nothing held) when memory is missing.
WaveBlock* ObtainOutputBlock(ModPlayer* player);
// Unlocks and frees the block and frees the WaveBlock.
void ReleaseOutputBlock(WaveBlock* block);
// The PCM area: kOutputFrames frames of left and right signed 16-bit samples.
BYTE* OutputPcm(WaveBlock* block);
