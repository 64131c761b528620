// The vector paths against the scalar mixer and cross-delay: random channels
// (steps, loops, positions past the loop, volumes, slice lengths) mixed by
// both, slice after slice, must give the same slices and positions. Each
// sample's data ends right before an unreadable page, so a vector load that
// reads past the data crashes the test. And the choice of a path by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "player/mixer.h"
#include "player/mixer_kernels.h"
#include "player/tables.h"
#include "tests/player/mixer_paths.h"

namespace {

constexpr int32_t kOne = 1024;
constexpr int kSlots = 32;

// Memory whose first unreadable byte directly follows the bytes handed out.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t bytes) {
        size_t page = PageSize();
        size_t pages = (bytes + page - 1) / page + 1;
        total_ = pages * page;
#ifdef _WIN32
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, total_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old;
        ok_ = base_ && VirtualProtect(base_ + total_ - page, page, PAGE_NOACCESS, &old);
#else
        void* map = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = map == MAP_FAILED ? nullptr : static_cast<uint8_t*>(map);
        ok_ = base_ && mprotect(base_ + total_ - page, page, PROT_NONE) == 0;
#endif
        bytes_ = base_ ? base_ + total_ - page - bytes : nullptr;
    }
    ~GuardedBytes() {
#ifdef _WIN32
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
        if (base_) munmap(base_, total_);
#endif
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    bool ok() const { return ok_; }
    int8_t* data() const { return reinterpret_cast<int8_t*>(bytes_); }

private:
    static size_t PageSize() {
#ifdef _WIN32
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    }
    uint8_t* base_ = nullptr;
    uint8_t* bytes_ = nullptr;
    size_t total_ = 0;
    bool ok_ = false;
};

// Steps around the kernels' limits (a window of 16 bytes holds 8 samples up
// to 2048, 4 samples up to 4778) and whole or half source bytes.
const int32_t kEdgeSteps[] = {0, 1, 512, 1023, 1024, 1025, 2047, 2048, 2049, 4095, 4096, 4778, 4779, 8192, 90000};

struct Case {
    std::mt19937 random;
    explicit Case(uint32_t seed) : random(seed) {}
    int32_t Uniform(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(random); }
    int32_t Step() {
        return Uniform(0, 2) == 0 ? kEdgeSteps[Uniform(0, std::size(kEdgeSteps) - 1)] : Uniform(0, 90000);
    }
    // Sample lengths: none, a few bytes, the size of a vector window, long.
    int32_t Length() {
        switch (Uniform(0, 3)) {
        case 0: return Uniform(0, 5);
        case 1: return Uniform(6, 40);
        case 2: return Uniform(41, 3000);
        default: return Uniform(3001, 70000);
        }
    }
};

// A sample as the loader leaves it: length + 1 bytes, loopEnd at most the
// length, the loop's first byte repeated after its end.
struct GuardedSample {
    GuardedSample(Case* c, ModSample* sample) : bytes(sample->length + 1) {
        for (int32_t i = 0; i < sample->length; ++i) bytes.data()[i] = static_cast<int8_t>(c->Uniform(-128, 127));
        bytes.data()[sample->length] = 0;
        if (sample->loopLength > 2 && sample->loopStart < sample->length)
            bytes.data()[sample->loopEnd] = bytes.data()[sample->loopStart];
        sample->data = bytes.data();
    }
    GuardedBytes bytes;
};

struct RandomSong {
    explicit RandomSong(uint32_t seed) : c(seed), player(std::make_unique<ModPlayer>()) {
        player->channelCount = c.Uniform(0, 1) ? 8 : 4;
        channels.resize(player->channelCount);
        player->channels = channels.data();
        player->sampleSlots = kSlots;
        player->samples = samples.data();
        BuildVolumeTable(player.get(), kFullVolumeStep);
        int sampleCount = c.Uniform(1, 4);
        for (int n = 1; n <= sampleCount; ++n) {
            ModSample& s = samples[n];
            s.length = c.Length();
            bool longLoop = c.Uniform(0, 1);
            s.loopLength = longLoop ? c.Uniform(0, s.length) : c.Uniform(0, 5);
            s.loopStart = c.Uniform(0, std::max(0, s.length - s.loopLength));
            s.loopEnd = std::min(s.loopStart + s.loopLength, s.length);
            guarded.push_back(std::make_unique<GuardedSample>(&c, &s));
        }
        for (ModChannel& ch : channels) {
            ch.sample = c.Uniform(0, sampleCount);
            const ModSample& s = samples[ch.sample];
            // Anywhere up to three loop lengths past the loop's end or the sample's end.
            int32_t reach = std::max(s.loopEnd, s.length) + 3 * std::max(s.loopLength, 1) + 2;
            ch.position = c.Uniform(0, reach * kOne);
            int32_t step = c.Step();
            ch.frequency = (static_cast<float>(step) + 0.5f) * 44100.0f / 1024.0f;
            ch.outVolume = c.Uniform(0, kMaxVolume);
        }
    }
    Case c;
    std::unique_ptr<ModPlayer> player;
    std::vector<ModChannel> channels;
    std::vector<ModSample> samples = std::vector<ModSample>(kSlots);
    std::vector<std::unique_ptr<GuardedSample>> guarded;
};

void MixWith(MixerPath path, ModPlayer* player, std::vector<int32_t>* left, std::vector<int32_t>* right) {
    ScopedMixerPath scope(path);
    // Whatever the slices held before is overwritten.
    std::fill(left->begin(), left->end(), 0x5A5A5A5A);
    std::fill(right->begin(), right->end(), -0x5A5A5A5A);
    MixChannels(left->data(), right->data(), static_cast<int32_t>(left->size()), player);
}

class VectorPath : public ::testing::TestWithParam<MixerPath> {
protected:
    void SetUp() override {
        if (const char* problem = MixerPathProblem(GetParam())) GTEST_SKIP() << problem;
    }
};

TEST_P(VectorPath, MixesLikeTheScalarMixer) {
    constexpr int kSongs = 1500;
    constexpr int kSlices = 4;
    for (int seed = 1; seed <= kSongs; ++seed) {
        RandomSong song(seed);
        for (const auto& g : song.guarded) ASSERT_TRUE(g->bytes.ok());
        std::vector<ModChannel> scalarChannels = song.channels;
        for (int slice = 0; slice < kSlices; ++slice) {
            SCOPED_TRACE(testing::Message() << "song " << seed << " slice " << slice);
            int32_t count = song.c.Uniform(0, 900);
            std::vector<int32_t> left(count), right(count), scalarLeft(count), scalarRight(count);
            MixWith(GetParam(), song.player.get(), &left, &right);
            song.player->channels = scalarChannels.data();
            MixWith(MixerPath::kScalar, song.player.get(), &scalarLeft, &scalarRight);
            song.player->channels = song.channels.data();
            ASSERT_EQ(left, scalarLeft);
            ASSERT_EQ(right, scalarRight);
            for (size_t j = 0; j < song.channels.size(); ++j)
                ASSERT_EQ(song.channels[j].position, scalarChannels[j].position) << "channel " << j;
        }
    }
}

TEST_P(VectorPath, CrossFeedsAndClipsLikeTheScalarPath) {
    std::mt19937 random(7);
    // Sums around both ends of the 16-bit range, and far beyond them.
    std::uniform_int_distribution<int32_t> value(-40000, 40000);
    for (int32_t frames = 0; frames <= 40; ++frames) {
        std::vector<int32_t> in[4];
        for (auto& side : in) {
            side.resize(frames);
            for (int32_t& v : side) v = value(random);
        }
        if (frames > 0) in[0][0] = 32767, in[1][0] = 1, in[2][0] = -32768, in[3][0] = -1;
        std::vector<int16_t> pcm(2 * frames + 2, 0x1234), scalar(2 * frames + 2, 0x1234);
        VectorKernels(GetParam())->crossFeed(pcm.data(), in[0].data(), in[1].data(), in[2].data(), in[3].data(),
                                             frames);
        CrossFeedScalar(scalar.data(), in[0].data(), in[1].data(), in[2].data(), in[3].data(), frames);
        ASSERT_EQ(pcm, scalar) << frames << " frames";
        if (frames > 0) {
            EXPECT_EQ(scalar[0], 32767);
            EXPECT_EQ(scalar[1], -32768);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, VectorPath, ::testing::Values(MixerPath::kSse41, MixerPath::kAvx2),
                         [](const auto& info) { return std::string(MixerPathName(info.param)); });

TEST(ChooseMixerPath, TakesTheThreeNamesAndRefusesOthers) {
    MixerPath path = MixerPath::kAvx2;
    const char* problem = nullptr;
    ASSERT_EQ(ChooseMixerPath("scalar", &path, &problem), 1);
    EXPECT_EQ(path, MixerPath::kScalar);
    for (MixerPath named : {MixerPath::kSse41, MixerPath::kAvx2}) {
        const char* reason = MixerPathProblem(named);
        EXPECT_EQ(ChooseMixerPath(MixerPathName(named), &path, &problem), reason ? 0 : 1);
        if (reason) EXPECT_STREQ(problem, reason);
        else EXPECT_EQ(path, named);
    }
    for (const char* bad : {"AVX2", "sse4.1", "avx2 ", "fast", "0"}) {
        EXPECT_EQ(ChooseMixerPath(bad, &path, &problem), 0) << bad;
        EXPECT_STREQ(problem, "unknown mixer path (scalar, sse41 or avx2)");
    }
}

TEST(ChooseMixerPath, WithoutANameTakesTheFastestPathThatRuns) {
    MixerPath path = MixerPath::kScalar;
    const char* problem = nullptr;
    for (const char* none : {static_cast<const char*>(nullptr), ""}) {
        ASSERT_EQ(ChooseMixerPath(none, &path, &problem), 1);
        EXPECT_EQ(path, RunnablePaths().back());
    }
}

// The vector mix takes the volume as row v's entry for byte 1 and scales by
// v * s: that holds only while the volume table is the plain product.
TEST(ChooseMixerPath, VectorPathsRelyOnTheVolumeTableBeingVTimesS) {
    auto player = std::make_unique<ModPlayer>();
    BuildVolumeTable(player.get(), kFullVolumeStep);
    for (int v = 0; v <= kMaxVolume; ++v)
        for (int b = 0; b < 256; ++b) ASSERT_EQ(player->volumeTable[v][b], player->volumeTable[v][1] * int8_t(b));
}

}  // namespace
