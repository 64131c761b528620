/*
 * Grows the vector, then has RenderFrames write straight into its new tail.
 */
#include "player/memory_output.h"

#include "player/output_block.h"
#include "player/render.h"

int RenderToMemory(ModPlayer* player, std::vector<int16_t>* samples) {
    const size_t start = samples->size();
    samples->resize(start + 2 * kOutputFrames);
    // Take data() only after the resize, which may move the storage.
    if (RenderFrames(player, samples->data() + start)) return 1;
    samples->resize(start);
    return 0;
}
