// The parts of the player that meet the platform, on the headless host: the
// module resource and the output block's global memory.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "player/loader.h"
#include "player/memory_output.h"
#include "player/output_block.h"
#include "player/render.h"
#include "tests/player/module_fixture.h"

namespace {

// Runs module loading and output block allocation against the headless host, which supplies the
// resource bytes, counts live global blocks and makes chosen calls fail. The host's state is
// shared by the tests, so the fixture resets it before each one. The id matches the "#104" that
// the tests pass to LoadModule, the platform's text form of an integer resource name.
constexpr int kMusicId = 104;

class PlayerOnHost : public testing::Test {
protected:
    void SetUp() override { HeadlessReset(); }
};

// A failed load must still leave a player that can render: four channels, and a volume table whose
// entry for byte 0x80 (-128) at volume 64 is -128 * 64 = -8192.
void ExpectNoModule(const ModPlayer& player) {
    EXPECT_EQ(player.patternCount, 0);
    EXPECT_EQ(player.songLength, 0);
    EXPECT_EQ(player.channelCount, 4);
    EXPECT_NE(player.channels, nullptr);
    EXPECT_EQ(player.volumeTable[64][0x80], -8192);
}

TEST_F(PlayerOnHost, LoadModuleReadsTheNamedResource) {
    FixtureModule module;
    module.title = "from the resource";
    module.samples = {ConstantLoop(4, 10)};
    CellAt(&module, 0, 1, 2) = {1, 856, 0xC, 0x30};
    std::vector<uint8_t> image = BuildImage(module);
    HeadlessSetResource(kMusicId, image.data(), static_cast<DWORD>(image.size()));
    PlayerPtr player = NewPlayer();
    LoadModule(player.get(), "#104");
    EXPECT_STREQ(player->title, "from the resource");
    EXPECT_EQ(player->sampleSlots, 32);
    // The last of the ten bytes, so the sample data was read to its end.
    EXPECT_EQ(player->samples[1].data[9], 4);
    EXPECT_EQ(player->patterns[0][1][2].param, 0x30);
}

TEST_F(PlayerOnHost, MissingOrShortResourceLeavesNoModule) {
    HeadlessSetResource(kMusicId, nullptr, 0);
    PlayerPtr missing = NewPlayer();
    LoadModule(missing.get(), "#104");
    ExpectNoModule(*missing);

    std::vector<uint8_t> image = BuildImage(FixtureModule{});
    // The module has no samples, so the missing byte is the last one of its pattern data.
    HeadlessSetResource(kMusicId, image.data(), static_cast<DWORD>(image.size() - 1));
    PlayerPtr cut = NewPlayer();
    LoadModule(cut.get(), "#104");
    ExpectNoModule(*cut);
    ResetSong(cut.get());
    std::vector<int16_t> samples;
    ASSERT_EQ(RenderToMemory(cut.get(), &samples), 1);
    for (int16_t s : samples) ASSERT_EQ(s, 0);
}

TEST_F(PlayerOnHost, OutputBlockHoldsHeaderThenPcm) {
    // A made-up address that the test only compares and does not read through.
    ModPlayer* owner = reinterpret_cast<ModPlayer*>(0x1234);
    WaveBlock* block = ObtainOutputBlock(owner);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->player, owner);
    ASSERT_NE(block->header, nullptr);
    EXPECT_EQ(OutputPcm(block), reinterpret_cast<BYTE*>(block->header) + sizeof(WAVEHDR));
    // One live block, since header and PCM share a single allocation.
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 1u);
    ReleaseOutputBlock(block);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
}

TEST_F(PlayerOnHost, MissingMemoryGivesNoBlockAndHoldsNothing) {
    // When GlobalLock fails the memory has already been allocated, so it must be given back for
    // the count to be 0.
    for (const char* call : {"GlobalAlloc", "GlobalLock"}) {
        SCOPED_TRACE(call);
        HeadlessReset();
        HeadlessFailCall(call, 1, 0);
        EXPECT_EQ(ObtainOutputBlock(nullptr), nullptr);
        EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
    }
}

}  // namespace
