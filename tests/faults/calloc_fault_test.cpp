// The player's own working memory that cannot be had: the WaveBlock of an
// output block and the two accumulators of a rendering. Nothing is written
// through an absent pointer, nothing is left behind, and the next start plays.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "player/loader.h"
#include "player/output_block.h"
#include "player/streaming.h"
#include "tests/faults/calloc_fault.h"
#include "tests/streaming/sound_device.h"

namespace {

constexpr size_t kAccumulatorBytes = kOutputFrames * sizeof(int32_t);
const char kWriteFailed[] = "Failed to write block to device";

struct MissingMemory {
    const char* name;
    size_t bytes;
    unsigned boxes;  // a missing block is reported like a failed submission; missing accumulators are not
};

const MissingMemory kMissing[] = {
    {"WaveBlock", sizeof(WaveBlock), 1},
    {"Accumulator", kAccumulatorBytes, 0},
};

// One case a process: each test loads the module, which is never released.
class PlayerCalloc : public SoundDeviceTest<::testing::TestWithParam<MissingMemory>> {
protected:
    void TearDown() override {
        SoundDeviceTest::TearDown();
        EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
    }
};

TEST_P(PlayerCalloc, AtTheStartNothingIsQueuedAndTheNextStartPlays) {
    FailNextCalloc(GetParam().bytes);
    StartPlayback(&modPlayer);
    EXPECT_TRUE(CallocRefused());
    EXPECT_EQ(modPlayer.playing, 0);
    EXPECT_EQ(HeadlessAudioQueued(), 0u);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
    EXPECT_EQ(HeadlessMessageBoxes().size(), GetParam().boxes);
    if (GetParam().boxes) {
        EXPECT_EQ(HeadlessMessageBoxes()[0].text, kWriteFailed);
    }
    EXPECT_EQ(modPlayer.row, 0) << "nothing was rendered";
    EXPECT_EQ(modPlayer.tick, 0);

    StartPlayback(&modPlayer);
    EXPECT_EQ(modPlayer.playing, 1);
    EXPECT_EQ(HeadlessAudioQueued(), 2u);
}

TEST_P(PlayerCalloc, WhileStreamingTheStreamDrains) {
    StartPlayback(&modPlayer);
    ASSERT_EQ(modPlayer.playing, 1);
    FailNextCalloc(GetParam().bytes);
    for (int refresh = 0; refresh < 20 * int(kFramesPerBuffer) && modPlayer.playing; refresh++) Play(1);
    EXPECT_TRUE(CallocRefused());
    EXPECT_EQ(modPlayer.playing, 0);
    EXPECT_TRUE(HeadlessAudioOpen()) << "drained: the device stays open";
    EXPECT_EQ(HeadlessMessageBoxes().size(), GetParam().boxes);
    StopPlayback(&modPlayer);
    EXPECT_FALSE(HeadlessAudioOpen());
}

INSTANTIATE_TEST_SUITE_P(Missing, PlayerCalloc, ::testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
