/*
 * Renders the module afresh into memory with a second player to get the state a song should have
 * after a number of buffers, and counts those buffers from the recorded call log.
 */
#include "tests/faults/song_replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/headless/headless.h"
#include "player/loader.h"
#include "player/memory_output.h"
#include "player/render.h"
#include "tests/player/module_fixture.h"

namespace {
const char kMusicResource[] = "#104";
}

void ExpectSongAfterBuffers(const ModPlayer& player, unsigned buffers) {
    SCOPED_TRACE(testing::Message() << "the song after " << buffers << " buffers");
    PlayerPtr replay = NewPlayer();
    LoadModule(replay.get(), kMusicResource);
    std::vector<int16_t> samples;
    ResetSong(replay.get());
    // The samples themselves are not compared, only the state that rendering them leaves; zero
    // buffers compares with a song just reset.
    for (unsigned b = 0; b < buffers; b++) ASSERT_EQ(RenderToMemory(replay.get(), &samples), 1);

    EXPECT_EQ(player.orderPos, replay->orderPos);
    EXPECT_EQ(player.row, replay->row);
    EXPECT_EQ(player.tick, replay->tick);
    EXPECT_EQ(player.tickSamplesLeft, replay->tickSamplesLeft);
    EXPECT_EQ(player.speed, replay->speed);
    EXPECT_EQ(player.tempo, replay->tempo);
    // A mismatch returns here, as the loop below indexes both channel arrays by one count.
    ASSERT_EQ(player.channelCount, replay->channelCount);
    for (int32_t i = 0; i < player.channelCount; i++)
        EXPECT_EQ(std::memcmp(&player.channels[i], &replay->channels[i], sizeof(ModChannel)), 0) << "channel " << i;
    EXPECT_TRUE(std::equal(player.tailLeft, player.tailLeft + kTailLength, replay->tailLeft)) << "left tail";
    EXPECT_TRUE(std::equal(player.tailRight, player.tailRight + kTailLength, replay->tailRight)) << "right tail";
}

unsigned WritesSinceLastOpen() {
    const auto& calls = HeadlessCalls();
    // The backward search stops at the newest open: open, write, write, open, write gives 1.
    // Without an open, every logged write counts.
    auto lastOpen = std::find(calls.rbegin(), calls.rend(), "waveOutOpen");
    return static_cast<unsigned>(std::count(calls.rbegin(), lastOpen, "waveOutWrite"));
}
