// The module loader on arbitrary bytes, then the song reset as a start resets
// it and four buffers rendered into memory.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/play_module.h"

namespace {
constexpr int kBuffers = 4;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PlayModuleImage(data, size, kBuffers);
    return 0;
}
