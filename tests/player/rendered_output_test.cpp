// The first minute of the intro's music and of the benchmarks' dense modules
// as RenderBuffer renders them, on every mixer path this machine runs, against
// the checksums of the output the scalar player gave before the vector paths
// came: the same 16-bit samples, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bench/dense_module.h"
#include "player/loader.h"
#include "player/memory_output.h"
#include "player/render.h"
#include "tests/player/mixer_paths.h"
#include "tests/player/module_fixture.h"

namespace {

constexpr int kBuffers = 120;  // one minute
const char kMusicResource[] = "#104";

// FNV-1a, 64 bits, over the samples' little-endian bytes.
uint64_t Checksum(const std::vector<int16_t>& samples) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (int16_t sample : samples) {
        auto value = static_cast<uint16_t>(sample);
        for (int byte = 0; byte < 2; ++byte) {
            hash ^= static_cast<uint8_t>(value >> (8 * byte));
            hash *= 0x100000001b3u;
        }
    }
    return hash;
}

struct RenderedModule {
    const char* name;
    int denseChannels;  // 0: the intro's music
    uint64_t checksum;
};

const RenderedModule kModules[] = {
    {"music", 0, 0x3884f0397df7d8afu},
    {"dense4", 4, 0x2a1044a0ad022739u},
    {"dense8", 8, 0x9194395d99c97d60u},
};

PlayerPtr Load(const RenderedModule& module) {
    PlayerPtr player = NewPlayer();
    if (module.denseChannels) {
        std::vector<uint8_t> image = BuildDenseModule(module.denseChannels);
        EXPECT_EQ(LoadModuleImage(player.get(), image.data(), static_cast<DWORD>(image.size()), nullptr), 1);
    } else {
        LoadModule(player.get(), kMusicResource);
    }
    ResetSong(player.get());
    return player;
}

TEST(RenderedOutput, IsTheScalarPlayersOnEveryPath) {
    for (MixerPath path : RunnablePaths()) {
        ScopedMixerPath scope(path);
        for (const RenderedModule& module : kModules) {
            SCOPED_TRACE(testing::Message() << module.name << " on " << MixerPathName(path));
            PlayerPtr player = Load(module);
            ASSERT_GT(player->songLength, 0);
            UseMemoryOutput();
            for (int b = 0; b < kBuffers; ++b) ASSERT_EQ(RenderBuffer(player.get()), 1);
            EXPECT_EQ(Checksum(memoryOutput.samples), module.checksum);
        }
    }
}

}  // namespace
