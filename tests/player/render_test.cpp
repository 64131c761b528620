// Buffer rendering into memory: tick slicing across buffers, the tempo taking
// effect from the next buffer, the cross-delay running on from buffer to
// buffer, clipping (on every mixer path), and the song starting again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/memory_output.h"
#include "player/render.h"
#include "tests/player/mixer_paths.h"
#include "tests/player/module_fixture.h"

namespace {

// Each test loads a small module, sends the player's output to memory with UseMemoryOutput and
// calls RenderBuffer once for each buffer of 22050 stereo frames. The stored samples and the song
// position are then compared with values worked out by hand or with another run. The samples
// gather in the global memoryOutput, so a run needed later is copied before UseMemoryOutput starts
// the next. Expected levels are sample value times volume, and each side also receives the other
// side 1002 frames late.
constexpr int32_t kFrames = 22050;
constexpr int32_t kDelay = 1002;

std::vector<int16_t> rendered;  // the buffers of the current case, interleaved left, right

int Render(ModPlayer* player) { return RenderToMemory(player, &rendered); }
int16_t Left(int64_t frame) { return rendered[2 * frame]; }
int16_t Right(int64_t frame) { return rendered[2 * frame + 1]; }

// Where the song stands between buffers. row is the next row to play, not the one sounding, since
// it moves on as soon as a row begins.
struct Position {
    int32_t row, tick, tickSamplesLeft;
};

void ExpectPosition(const ModPlayer& player, Position expected) {
    EXPECT_EQ(player.orderPos, 0);
    EXPECT_EQ(player.row, expected.row);
    EXPECT_EQ(player.tick, expected.tick);
    EXPECT_EQ(player.tickSamplesLeft, expected.tickSamplesLeft);
}

TEST(RenderFrames, DefaultTempoGivesTwentyFiveTicksABuffer) {
    PlayerPtr player = LoadFixture(FixtureModule{});
    rendered.clear();
    ASSERT_EQ(Render(player.get()), 1);
    ExpectPosition(*player, {5, 1, 0});  // ticks 0..24: row 4 has begun
    ASSERT_EQ(Render(player.get()), 1);
    ExpectPosition(*player, {9, 2, 0});  // 50 ticks: the first second of the song
    EXPECT_EQ(rendered.size(), 2u * 2 * kFrames);
}

TEST(RenderFrames, TickThatBeginsNearTheEndGoesOnInTheNextBuffer) {
    FixtureModule module;
    module.samples = {ConstantLoop(10, 64)};
    CellAt(&module, 0, 0, 0) = {1, 428};
    PlayerPtr player = LoadFixture(module);
    rendered.clear();
    player->tickSamplesLeft = kFrames - 100;  // the first tick begins 100 frames before the end
    ASSERT_EQ(Render(player.get()), 1);
    ExpectPosition(*player, {1, 1, 782});
    EXPECT_EQ(Left(kFrames - 101), 0);
    EXPECT_EQ(Left(kFrames - 100), 640);
    ASSERT_EQ(Render(player.get()), 1);
    // 782 frames of that tick, then 25 more ticks, the last begun 100 frames before the end.
    ExpectPosition(*player, {5, 2, 782});
    EXPECT_EQ(Left(kFrames + 781), 640);
}

TEST(RenderFrames, TempoSetInABufferTakesEffectFromTheNext) {
    FixtureModule module;
    CellAt(&module, 0, 2, 0) = {0, 0, 0xF, 150};  // on tick 12, frame 10 584
    PlayerPtr player = LoadFixture(module);
    rendered.clear();
    ASSERT_EQ(Render(player.get()), 1);
    EXPECT_EQ(player->tempo, 150);
    ExpectPosition(*player, {5, 1, 0});  // still 25 ticks of 882
    ASSERT_EQ(Render(player.get()), 1);
    ExpectPosition(*player, {10, 1, 0});  // then 30 ticks of 735
}

// A varying looping sample on one side; the other side is silent, so it
// carries exactly the first side's output 1002 frames late, across buffers.
TEST(RenderFrames, CrossDelayRunsOnAcrossBuffers) {
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel == 0 ? "left channel" : "right channel");
        FixtureModule module;
        FixtureSample wave;
        for (int i = 0; i < 1000; ++i) wave.data.push_back(static_cast<int8_t>((i * 37) % 200 - 100));
        wave.loopLengthWords = 500;
        module.samples = {wave};
        CellAt(&module, 0, 0, channel) = {1, 214};
        PlayerPtr player = LoadFixture(module);
        rendered.clear();
        for (int b = 0; b < 3; ++b) ASSERT_EQ(Render(player.get()), 1);
        auto own = channel == 0 ? Left : Right;
        auto other = channel == 0 ? Right : Left;
        int nonZero = 0;
        for (int64_t t = 0; t < 3 * kFrames; ++t) {
            ASSERT_EQ(other(t), t < kDelay ? 0 : own(t - kDelay)) << "frame " << t;
            nonZero += own(t) != 0;
        }
        EXPECT_GT(nonZero, 3 * kFrames * 9 / 10);
    }
}

// Steady levels on both sides. The undelayed pair is the output of frames 0 to 1001, before the
// other side arrives; left and right are the output from then on.
struct ClipCase {
    const char* what;
    int8_t leftValues[4];  // channels 0, 3, 4, 7
    int leftVolumes[4];
    int8_t rightValue;  // channel 1
    int rightVolume;
    int16_t undelayedLeft, undelayedRight;
    int16_t left, right;
};

// On every path the machine runs: the vector cross-delay clips as the scalar one.
TEST(RenderFrames, SumsAreClippedToSixteenBits) {
    const ClipCase cases[] = {
        // 8128 * 3 + 5616 = 30000 on the left, 5000 on the right.
        {"30000 + 5000", {127, 127, 127, 117}, {64, 64, 64, 48}, 125, 40, 30000, 5000, 32767, 32767},
        // -8192 * 4 = -32768 on the left, -7232 on the right.
        {"-40000", {-128, -128, -128, -128}, {64, 64, 64, 64}, -113, 64, -32768, -7232, -32768, -32768},
        {"no clipping", {10, 0, 0, 0}, {64, 64, 64, 64}, -20, 64, 640, -1280, 640 - 1280, -1280 + 640},
    };
    for (MixerPath path : RunnablePaths())
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " on " << MixerPathName(path));
        ScopedMixerPath scope(path);
        FixtureModule module;
        module.signature = "8CHN";
        module.channels = 8;
        const int leftChannels[4] = {0, 3, 4, 7};
        for (int k = 0; k < 4; ++k) {
            module.samples.push_back(ConstantLoop(c.leftValues[k], 16, c.leftVolumes[k]));
            CellAt(&module, 0, 0, leftChannels[k]) = {k + 1, 428};
        }
        module.samples.push_back(ConstantLoop(c.rightValue, 16, c.rightVolume));
        CellAt(&module, 0, 0, 1) = {5, 428};
        PlayerPtr player = LoadFixture(module);
        rendered.clear();
        ASSERT_EQ(Render(player.get()), 1);
        EXPECT_EQ(Left(0), c.undelayedLeft);
        EXPECT_EQ(Right(0), c.undelayedRight);
        EXPECT_EQ(Left(kDelay - 1), c.undelayedLeft);
        EXPECT_EQ(Right(kDelay - 1), c.undelayedRight);
        EXPECT_EQ(Left(kDelay), c.left);
        EXPECT_EQ(Right(kDelay), c.right);
        EXPECT_EQ(Left(kFrames - 1), c.left);
        EXPECT_EQ(Right(kFrames - 1), c.right);
    }
}

// The sound changes all the time, so a buffer that is skipped, repeated or out of order differs
// from the expected one.
FixtureModule MovingSong() {
    FixtureModule module;
    module.samples = {ConstantLoop(20, 64), ConstantLoop(-30, 64)};
    for (int row = 0; row < 63; row += 3) {
        CellAt(&module, 0, row, row % 4) = {1 + row % 2, 856 - 4 * row};
        // From row 4 on, the slide meets the channel whose note began four rows before, and lowers
        // its volume by 2 a tick.
        CellAt(&module, 0, row + 1, (row + 1) % 4) = {0, 0, 0xA, 0x02};
    }
    return module;
}

TEST(ResetSong, ReturnsToTheStartStateAndReusesTheTails) {
    PlayerPtr player = LoadFixture(MovingSong());
    rendered.clear();
    for (int b = 0; b < 2; ++b) ASSERT_EQ(Render(player.get()), 1);
    std::vector<int16_t> firstRun = rendered;
    int32_t* tailLeft = player->tailLeft;
    int32_t* tailRight = player->tailRight;
    player->speed = 3;
    player->tempo = 200;
    player->row = 33;
    player->tickSamplesLeft = 17;
    ResetSong(player.get());
    EXPECT_EQ(player->tailLeft, tailLeft);
    EXPECT_EQ(player->tailRight, tailRight);
    for (int k = 0; k < kTailLength; ++k) ASSERT_EQ(tailLeft[k] | tailRight[k], 0) << k;
    EXPECT_EQ(player->speed, 6);
    EXPECT_EQ(player->tempo, 125);
    ExpectPosition(*player, {0, 0, 0});
    ModChannel zero{};
    for (int i = 0; i < player->channelCount; ++i)
        EXPECT_EQ(std::memcmp(&player->channels[i], &zero, sizeof zero), 0) << "channel " << i;
    rendered.clear();
    for (int b = 0; b < 2; ++b) ASSERT_EQ(Render(player.get()), 1);
    EXPECT_EQ(rendered, firstRun);
}

}  // namespace
