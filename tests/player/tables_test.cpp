// The constant tables, the volume table and the rates derived from periods and tempos.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "player/mixer.h"
#include "player/render.h"
#include "player/tables.h"
#include "tests/player/module_fixture.h"

namespace {

TEST(PeriodTable, HoldsTheGivenEntries) {
    EXPECT_EQ(PeriodTable[0], 907);
    EXPECT_EQ(PeriodTable[8], 856);
    EXPECT_EQ(PeriodTable[104], 428);
    EXPECT_EQ(PeriodTable[295], 108);
}

// Eight entries lie between neighbouring semitones, one per finetune step, so semitone s at
// finetune zero sits at 8 + 8 * s: s = 12 reads entry 104, which is 428, and s = 35 reads entry
// 288, which is 113.
TEST(PeriodTable, FinetuneZeroEntriesAreTheSemitonePeriods) {
    const int32_t semitones[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                   428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                   214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    for (int s = 0; s < 36; ++s) EXPECT_EQ(PeriodTable[8 + 8 * s], semitones[s]) << "semitone " << s;
}

TEST(PeriodTable, NeverRisesAndRepeatsOnlyTheKnownPairs) {
    // Each value is the index of the first entry of an equal pair. Everywhere else the period must
    // fall strictly, so a new duplicate fails just as a lost one does.
    const int equalPairs[] = {274, 276, 282, 288, 293};
    for (int i = 0; i + 1 < kPeriodTableSize; ++i) {
        bool knownPair = std::find(std::begin(equalPairs), std::end(equalPairs), i) != std::end(equalPairs);
        if (knownPair) EXPECT_EQ(PeriodTable[i], PeriodTable[i + 1]) << "index " << i;
        else EXPECT_GT(PeriodTable[i], PeriodTable[i + 1]) << "index " << i;
    }
}

// An index below the table reads the first entry and one past its end reads the last, entry 295.
TEST(PeriodTable, ClampedLookupsStayInTheTable) {
    EXPECT_EQ(ClampedPeriod(-9), 907);
    EXPECT_EQ(ClampedPeriod(0), 907);
    EXPECT_EQ(ClampedPeriod(295), 108);
    EXPECT_EQ(ClampedPeriod(296), 108);
    EXPECT_EQ(ClampedPeriod(943), 108);
}

TEST(WaveTable, IsATruncatedHalfSine) {
    EXPECT_EQ(WaveTable[0], 0);
    EXPECT_EQ(WaveTable[16], 255);
    // 255 * sin(31 * pi / 32) is about 24.99, so rounding instead of truncating would give 25
    // here.
    EXPECT_EQ(WaveTable[31], 24);
    for (int i = 0; i < kWaveTableSize; ++i)
        EXPECT_EQ(WaveTable[i], static_cast<int>(255 * std::sin(std::numbers::pi * i / 32))) << "entry " << i;
}

TEST(VolumeTable, ScalesSignedBytesByVolume) {
    PlayerPtr player = NewPlayer();
    BuildVolumeTable(player.get(), kFullVolumeStep);
    const auto& table = player->volumeTable;
    // The column is the raw byte of a signed sample: 0x80 stands for -128, and -128 * 64 gives
    // -8192.
    EXPECT_EQ(table[64][0x80], -8192);
    EXPECT_EQ(table[64][0x7F], 8128);
    EXPECT_EQ(table[1][0xFF], -1);
    EXPECT_EQ(table[32][0x40], 2048);
    for (int b = 0; b < kVolumeColumns; ++b) EXPECT_EQ(table[0][b], 0);
}

// Each entry is step * volume * sample / 64. The negative cases tell division from an arithmetic
// shift, which would round down and give -1 and -2.
TEST(VolumeTable, OtherStepsTruncateTowardZero) {
    PlayerPtr player = NewPlayer();
    BuildVolumeTable(player.get(), 32);
    EXPECT_EQ(player->volumeTable[1][0xFF], 0);  // 32 * -1 / 64
    EXPECT_EQ(player->volumeTable[3][0xFF], -1);  // -96 / 64
    EXPECT_EQ(player->volumeTable[64][0x7F], 4064);
}

TEST(PeriodToFrequency, DividesTheClockByThePeriod) {
    EXPECT_FLOAT_EQ(FrequencyOf(428), 8363.4238f);
    EXPECT_FLOAT_EQ(FrequencyOf(856), 4181.7119f);
    EXPECT_EQ(FrequencyOf(1), 3579545.25f);
}

// A period of zero or less skips the division, and the channel keeps the frequency it had.
TEST(PeriodToFrequency, NoPeriodKeepsTheFrequency) {
    for (int32_t period : {0, -1, -300}) {
        ModChannel channel{};
        channel.frequency = 1234.5f;
        PeriodToFrequency(&channel, period);
        EXPECT_EQ(channel.frequency, 1234.5f) << "period " << period;
    }
}

struct StepCase {
    int32_t period;
    int32_t step;
};

// The step counts 1024ths of a sample position per output sample: period 428 gives 8363.42 * 1024
// / 44100 = 194.19, cut to 194.
TEST(ChannelStep, TruncatesFrequencyTimesPositionsPerOutputSample) {
    const StepCase cases[] = {{907, 91}, {856, 97}, {428, 194}, {214, 388}, {113, 735}, {54, 1539}};
    for (const StepCase& c : cases) {
        ModChannel channel{};
        PeriodToFrequency(&channel, c.period);
        EXPECT_EQ(ChannelStep(channel), c.step) << "period " << c.period;
    }
    ModChannel silent{};
    EXPECT_EQ(ChannelStep(silent), 0);
    silent.frequency = 43.0f;  // below 44100 / 1024 Hz
    EXPECT_EQ(ChannelStep(silent), 0);
}

struct TempoCase {
    int32_t tempo;
    int32_t samples;
};

// Both divisions drop their remainder: tempos 125 to 127 all give tempo * 2 / 5 = 50 ticks a
// second and 44100 / 50 = 882 samples, while 128 gives 51 ticks and 864 samples.
TEST(SamplesPerTick, DividesOnIntegers) {
    const TempoCase cases[] = {{32, 3675}, {100, 1102}, {125, 882}, {126, 882}, {127, 882},
                               {128, 864}, {150, 735},  {200, 551}, {255, 432}};
    for (const TempoCase& c : cases) EXPECT_EQ(SamplesPerTick(c.tempo), c.samples) << "tempo " << c.tempo;
}

}  // namespace
