/*
 * Takes the sound device's place: each submit appends one block's PCM to a growing vector, unless
 * its number is the one chosen to fail.
 */
#include "player/memory_output.h"

#include <cstring>

MemoryOutput memoryOutput;

namespace {

constexpr size_t kBufferSamples = kPcmBytes / sizeof(int16_t);

int SubmitToMemory(WaveBlock* block) {
    ++memoryOutput.submits;
    int queued = memoryOutput.submits != memoryOutput.failingSubmit;
    if (queued) {
        size_t start = memoryOutput.samples.size();
        memoryOutput.samples.resize(start + kBufferSamples);
        std::memcpy(memoryOutput.samples.data() + start, OutputPcm(block), kPcmBytes);
    }
    // A failed submit releases its block too; the release follows the copy, which still reads the
    // block.
    ReleaseOutputBlock(block);
    return queued;
}

}  // namespace

void UseMemoryOutput() {
    memoryOutput.samples.clear();
    memoryOutput.submits = 0;
    memoryOutput.failingSubmit = 0;
    outputDevice = {ObtainOutputBlock, SubmitToMemory};
}
