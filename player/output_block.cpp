/*
 * Builds and tears down a small heap record that points at one locked global block, in which the
 * PCM area directly follows the WAVEHDR.
 */
#include "player/output_block.h"

#include <cstdlib>

WaveBlock* ObtainOutputBlock(ModPlayer* player) {
    auto* block = static_cast<WaveBlock*>(std::calloc(1, sizeof(WaveBlock)));
    if (!block) return nullptr;
    block->player = player;
    block->memoryHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, kOutputBlockBytes);
    if (block->memoryHandle) block->header = static_cast<WAVEHDR*>(GlobalLock(block->memoryHandle));
    if (!block->header) {
        // Works on a half-built block: calloc left the fields null, and the release skips what is
        // null.
        ReleaseOutputBlock(block);
        return nullptr;
    }
    return block;
}

void ReleaseOutputBlock(WaveBlock* block) {
    if (block->header) GlobalUnlock(block->memoryHandle);
    if (block->memoryHandle) GlobalFree(block->memoryHandle);
    std::free(block);
}

BYTE* OutputPcm(WaveBlock* block) { return reinterpret_cast<BYTE*>(block->header) + sizeof(WAVEHDR); }
