// The first minute of the intro's music and of the benchmarks' dense modules
// as RenderBuffer renders them: on the scalar path against the checksums of
// the output the player gave before the vector paths came, on every other
// path this machine runs against the scalar path, bit for bit. The dense
// modules' waveforms come from the C library's sine, which differs a little
// between the builds' libraries: where the image is not the one the checksum
// was taken from, only the paths are compared.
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

// FNV-1a, 64 bits.
uint64_t Checksum(const uint8_t* bytes, size_t count) {
    uint64_t hash = 0xcbf29ce484222325u;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3u;
    }
    return hash;
}

// Over the samples' little-endian bytes.
uint64_t Checksum(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes;
    for (int16_t sample : samples) {
        auto value = static_cast<uint16_t>(sample);
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    return Checksum(bytes.data(), bytes.size());
}

struct RenderedModule {
    const char* name;
    int denseChannels;        // 0: the intro's music
    uint64_t imageChecksum;   // of the dense module's image the output's checksum was taken from
    uint64_t outputChecksum;  // of the first minute, as the player gave it before the vector paths
};

const RenderedModule kModules[] = {
    {"music", 0, 0, 0x3884f0397df7d8afu},
    {"dense4", 4, 0xeb89b35693e3bcd2u, 0x2a1044a0ad022739u},
    {"dense8", 8, 0x31619ee60e18a9f7u, 0x9194395d99c97d60u},
};

// The checksum of the first minute on `path`; `sameImage` tells whether the
// module is the one the recorded checksum was taken from.
uint64_t RenderedChecksum(const RenderedModule& module, MixerPath path, bool* sameImage) {
    ScopedMixerPath scope(path);
    PlayerPtr player = NewPlayer();
    *sameImage = true;
    if (module.denseChannels) {
        std::vector<uint8_t> image = BuildDenseModule(module.denseChannels);
        *sameImage = Checksum(image.data(), image.size()) == module.imageChecksum;
        EXPECT_EQ(LoadModuleImage(player.get(), image.data(), static_cast<DWORD>(image.size()), nullptr), 1);
    } else {
        LoadModule(player.get(), kMusicResource);
    }
    EXPECT_GT(player->songLength, 0);
    ResetSong(player.get());
    std::vector<int16_t> samples;
    for (int b = 0; b < kBuffers; ++b) EXPECT_EQ(RenderToMemory(player.get(), &samples), 1);
    return Checksum(samples);
}

TEST(RenderedOutput, IsThePlayersOwnOnEveryPath) {
    for (const RenderedModule& module : kModules) {
        SCOPED_TRACE(module.name);
        bool sameImage;
        uint64_t scalar = RenderedChecksum(module, MixerPath::kScalar, &sameImage);
        if (sameImage) {
            EXPECT_EQ(scalar, module.outputChecksum) << "the scalar path";
        }
        for (MixerPath path : RunnablePaths())
            EXPECT_EQ(RenderedChecksum(module, path, &sameImage), scalar) << MixerPathName(path);
    }
}

}  // namespace
