// Working memory of a rendering that cannot be had: here the tails (the
// WaveBlock and the accumulators are refused in calloc_fault_test.cpp; a
// missing output block, a global memory fault, in sound_faults_test.cpp).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/headless/headless.h"
#include "player/memory_output.h"
#include "player/render.h"
#include "tests/player/module_fixture.h"

namespace {

struct SongPosition {
    int32_t orderPos, row, tick, tickSamplesLeft;
    bool operator==(const SongPosition&) const = default;
};
SongPosition PositionOf(const ModPlayer& p) { return {p.orderPos, p.row, p.tick, p.tickSamplesLeft}; }

FixtureModule PlayingModule() {
    FixtureModule module;
    module.samples = {ConstantLoop(40, 64)};
    for (int row = 0; row < 64; row += 4) CellAt(&module, 0, row, row % 3) = {1, 428, 0, 0};
    return module;
}

// A tail left absent, as a failed allocation in ResetSong leaves it: the
// rendering writes nothing, RenderBuffer takes no block, and the song stands
// where it stood; the next reset allocates the tail and the rendering goes on.
TEST(PlayerMemory, ARenderingWithoutATailRendersNothingUntilTheNextReset) {
    for (int32_t* ModPlayer::*tail : {&ModPlayer::tailLeft, &ModPlayer::tailRight}) {
        HeadlessReset();
        PlayerPtr player = LoadFixture(PlayingModule());
        std::vector<int16_t> samples;
        ASSERT_EQ(RenderToMemory(player.get(), &samples), 1);
        SongPosition before = PositionOf(*player);
        ModChannel channel = player->channels[0];
        std::free(player.get()->*tail);
        player.get()->*tail = nullptr;

        EXPECT_EQ(RenderToMemory(player.get(), &samples), 0);
        EXPECT_EQ(samples.size(), 2u * 22050) << "nothing written";
        EXPECT_EQ(RenderBuffer(player.get()), 0);
        EXPECT_EQ(HeadlessCallCount("GlobalAlloc"), 0u) << "no block taken";
        EXPECT_TRUE(HeadlessMessageBoxes().empty());
        EXPECT_TRUE(PositionOf(*player) == before) << "the song stands";
        EXPECT_EQ(std::memcmp(&player->channels[0], &channel, sizeof channel), 0);

        ResetSong(player.get());
        ASSERT_NE(player.get()->*tail, nullptr);
        EXPECT_EQ(RenderToMemory(player.get(), &samples), 1);
        EXPECT_EQ(samples.size(), 2u * 2 * 22050);
    }
}

}  // namespace
