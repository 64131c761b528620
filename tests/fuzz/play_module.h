// What the player's fuzz targets share: a module image loaded into a fresh
// player, the song reset as a start resets it, buffers rendered into memory,
// and the bounds the player keeps checked after the load and every buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// Loads the `size` bytes at `image`, resets the song and renders `buffers`
// buffers into the memory output. Aborts (a finding for the fuzzer) when a
// buffer is not delivered, a block is left behind or a field leaves its
// bounds. Frees everything before it returns. Returns LoadModuleImage's result.
int PlayModuleImage(const uint8_t* image, size_t size, int buffers);
