// The sequencer tick by tick: rows and ticks, the restart rules, every effect,
// and the song position with B, D and the song's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "player/loader.h"
#include "player/sequencer.h"
#include "player/tables.h"
#include "tests/player/module_fixture.h"

namespace {

// Builds small modules cell by cell, loads them and calls SequencerTick, then compares the channel
// fields and song position after each tick. The first tick of a row reads its cells and already
// moves row on to the next one, while currentRow keeps pointing at the row being played. At the
// starting speed of 6, six calls play one row. Effects that only bend the pitch for a moment show
// in frequency and not in period, so many tests compare frequencies. This constant is sample 1's
// volume, chosen with room to move both up and down.
constexpr int kSampleVolume = 40;

// Sample 1 loops and has volume 40; sample 2 has finetune +1 and volume 200.
FixtureModule TwoSamples() {
    FixtureModule module;
    FixtureSample second = ConstantLoop(3, 32, 200);
    second.finetuneByte = 1;
    module.samples = {ConstantLoop(10, 32, kSampleVolume), second};
    return module;
}

void Ticks(ModPlayer* player, int count) {
    for (int i = 0; i < count; ++i) SequencerTick(player);
}

// The frequency of channel 0 after each of `count` ticks.
std::vector<float> FrequenciesOverTicks(ModPlayer* player, int count) {
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        SequencerTick(player);
        out.push_back(player->channels[0].frequency);
    }
    return out;
}

// Turns expected periods into frequencies, so the tests can state whole periods and still compare
// floats for exact equality.
std::vector<float> FrequenciesOf(const std::vector<int32_t>& periods) {
    std::vector<float> out;
    for (int32_t p : periods) out.push_back(FrequencyOf(p));
    return out;
}

TEST(SequencerTick, RowOnTickZeroThenTicksUpToSpeed) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 856};
    CellAt(&module, 0, 1, 0) = {1, 428};
    PlayerPtr player = LoadFixture(module);
    SequencerTick(player.get());
    EXPECT_EQ(player->currentRow, player->patterns[0][0]);
    EXPECT_EQ(player->row, 1);
    EXPECT_EQ(player->tick, 1);
    EXPECT_EQ(player->channels[0].period, 856);
    // Five more ticks finish the row: tick is back at 0, but the next row is not read until the
    // following call.
    Ticks(player.get(), 5);
    EXPECT_EQ(player->currentRow, player->patterns[0][0]);
    EXPECT_EQ(player->tick, 0);
    EXPECT_EQ(player->channels[0].period, 856);
    SequencerTick(player.get());
    EXPECT_EQ(player->currentRow, player->patterns[0][1]);
    EXPECT_EQ(player->row, 2);
    EXPECT_EQ(player->channels[0].period, 431);  // 428 is read one index low
}

// The channel has never had a note, so its period is 0. That must give frequency 0 and not a
// division by zero, while sample and volume are still taken from the cell.
TEST(SequencerTick, SampleWithoutNoteHasNoFrequency) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 0};
    PlayerPtr player = LoadFixture(module);
    Ticks(player.get(), 6);
    EXPECT_EQ(player->channels[0].sample, 1);
    EXPECT_EQ(player->channels[0].period, 0);
    EXPECT_EQ(player->channels[0].frequency, 0.0f);
    EXPECT_EQ(player->channels[0].volume, kSampleVolume);
}

struct ArpeggioCase {
    int period;
    int finetuneByte;
    int param;
    std::vector<int32_t> periods;  // ticks 0..5
};

// Tick 0 plays the note, tick 1 adds the upper digit in semitones, tick 2 the lower, and then the
// cycle repeats. With 0x37 on period 856 that gives 720 three semitones up and 570 seven up. In
// 0x30 the lower digit is 0, so tick 2 sounds the note itself.
TEST(Effects, ArpeggioCyclesNoteAndTwoOffsetsByTick) {
    const ArpeggioCase cases[] = {
        {856, 0, 0x37, {856, 720, 570, 856, 720, 570}},
        {856, 2, 0x30, {844, 709, 844, 844, 709, 844}},  // finetune +2 on both offsets
        {113, 0, 0xFF, {113, 108, 108, 113, 108, 108}},  // clamped at the table's end
        {856, 0, 0x00, {856, 856, 856, 856, 856, 856}},  // param 0: no arpeggio
    };
    for (const ArpeggioCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " param " << c.param);
        FixtureModule module = TwoSamples();
        module.samples[0].finetuneByte = c.finetuneByte;
        CellAt(&module, 0, 0, 0) = {1, c.period, 0x0, c.param};
        PlayerPtr player = LoadFixture(module);
        // The period the row sets: the note's table index moved by the finetune. The arpeggio must
        // leave it in the channel and change the frequency only.
        int32_t rowPeriod = ClampedPeriod(PeriodToNote(c.period) + c.finetuneByte);
        EXPECT_EQ(FrequenciesOverTicks(player.get(), 6), FrequenciesOf(c.periods));
        EXPECT_EQ(player->channels[0].period, rowPeriod);
    }
}

TEST(Effects, PortamentoUpStopsAt54) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 856, 0x1, 10};
    PlayerPtr player = LoadFixture(module);
    SequencerTick(player.get());
    // Put close to the limit by hand. The next tick would reach 50 and must stop at 54, and the
    // one after must stay there.
    player->channels[0].period = 60;
    EXPECT_EQ(FrequenciesOverTicks(player.get(), 2), FrequenciesOf({54, 54}));
    EXPECT_EQ(player->channels[0].period, 54);
}

// Tick 0 does not slide, so 200 is added on ticks 1 to 5 only and the first row ends at 1856. The
// seventh value is the next row's tick 0, again without a slide.
TEST(Effects, PortamentoDownHasNoLimit) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 856, 0x2, 200};
    CellAt(&module, 0, 1, 0) = {0, 0, 0x2, 255};
    PlayerPtr player = LoadFixture(module);
    EXPECT_EQ(FrequenciesOverTicks(player.get(), 7), FrequenciesOf({856, 1056, 1256, 1456, 1656, 1856, 1856}));
    Ticks(player.get(), 5);
    EXPECT_EQ(player->channels[0].period, 1856 + 5 * 255);
}

// The upper digit of the parameter picks the fine effect, the lower is the amount: 0x15 takes 5
// from the period (856 to 851), 0x23 adds 3 (854), 0xA5 adds 5 to the volume (45) and 0xBF takes
// 15 away (30).
TEST(Effects, FinePortamentoAndFineVolumeAtRowStart) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 856, 0xE, 0x15};
    CellAt(&module, 0, 1, 0) = {0, 0, 0xE, 0x23};
    CellAt(&module, 0, 2, 0) = {0, 0, 0xE, 0xA5};
    CellAt(&module, 0, 3, 0) = {0, 0, 0xE, 0xBF};
    CellAt(&module, 0, 4, 0) = {0, 0, 0xE, 0xBF};
    CellAt(&module, 0, 5, 0) = {0, 0, 0xE, 0xAF};
    CellAt(&module, 0, 6, 0) = {0, 0, 0xE, 0xAF};
    CellAt(&module, 0, 7, 0) = {0, 0, 0xE, 0xAF};
    PlayerPtr player = LoadFixture(module);
    ModChannel& ch = player->channels[0];
    const int32_t periods[] = {851, 854, 854, 854, 854, 854, 854, 854};
    const int32_t volumes[] = {40, 40, 45, 30, 15, 30, 45, 60};
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        SequencerTick(player.get());
        EXPECT_EQ(ch.period, periods[row]);
        EXPECT_EQ(ch.frequency, FrequencyOf(periods[row]));
        EXPECT_EQ(ch.volume, volumes[row]);
        EXPECT_EQ(ch.outVolume, volumes[row]);
        Ticks(player.get(), 5);  // nothing on the later ticks
        EXPECT_EQ(ch.period, periods[row]);
        EXPECT_EQ(ch.volume, volumes[row]);
    }
    CellAt(&module, 0, 8, 0) = {0, 0, 0xE, 0xAF};
    // From 60 the volume passes 64 in rows 2 and 7 and must be held there: 60, 60, 64, 49, 34, 49,
    // 64, 64, and row 8 adds 15 once more without effect.
    module.samples[0].volume = 60;
    PlayerPtr bounded = LoadFixture(module);
    Ticks(bounded.get(), 6 * 9);
    EXPECT_EQ(bounded->channels[0].volume, 64);
}

// From 428 to 404 is 24, three ticks at speed 8, after which the period must rest on the target.
// Tick 0 of each row does not slide.
TEST(Effects, TonePortamentoStepsTowardItsTargetAndStops) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 425};            // period 428
    CellAt(&module, 0, 1, 0) = {0, 403, 0x3, 8};    // toward 404
    CellAt(&module, 0, 2, 0) = {0, 425, 0x3, 0};    // back to 428 at the same speed
    CellAt(&module, 0, 3, 0) = {0, 403, 0x5, 0x00}; // 5 keeps the speed too
    PlayerPtr player = LoadFixture(module);
    ModChannel& ch = player->channels[0];
    SequencerTick(player.get());
    EXPECT_EQ(ch.period, 428);
    Ticks(player.get(), 5);
    EXPECT_EQ(FrequenciesOverTicks(player.get(), 6), FrequenciesOf({428, 420, 412, 404, 404, 404}));
    // The channel's note becomes the target's at once, although the period takes three ticks to
    // get there.
    EXPECT_EQ(ch.note, 112);
    EXPECT_EQ(ch.portaTarget, 404);
    EXPECT_EQ(FrequenciesOverTicks(player.get(), 6), FrequenciesOf({404, 412, 420, 428, 428, 428}));
    EXPECT_EQ(FrequenciesOverTicks(player.get(), 6), FrequenciesOf({428, 420, 412, 404, 404, 404}));
    EXPECT_EQ(ch.portaSpeed, 8);
}

// Index 15 is the plain note for 808, with period 814, and finetune moves the index up or down
// from there. Rows that start no slide (3 and 5) keep the earlier target, so its value repeats in
// the list.
TEST(Effects, TonePortamentoTargetTakesTheCellsSampleFinetune) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 856};
    CellAt(&module, 0, 1, 0) = {2, 808, 0x3, 255};  // sample 2, finetune +1: index 16
    CellAt(&module, 0, 2, 0) = {0, 808, 0x3, 255};  // no sample: record 0, finetune 0: index 15
    CellAt(&module, 0, 3, 0) = {0, 0, 0xE, 0x5F};   // record 0's finetune becomes -1
    CellAt(&module, 0, 4, 0) = {0, 808, 0x3, 255};  // index 14
    CellAt(&module, 0, 5, 0) = {2, 0, 0xE, 0x57};   // sample 2's finetune becomes 7
    CellAt(&module, 0, 6, 0) = {2, 808, 0x3, 255};  // index 22
    CellAt(&module, 0, 7, 0) = {0, 808, 0x5, 0};    // 5 alike: record 0's -1 though sample 2 plays, index 14
    CellAt(&module, 0, 8, 0) = {2, 808, 0x5, 0};    // index 22
    PlayerPtr player = LoadFixture(module);
    const int32_t targets[] = {808, 814, 814, 820, 820, 774, 820, 774};
    // This call plays tick 0 of row 0. Each further group of six ends on tick 0 of the next row,
    // just after its cells were read.
    SequencerTick(player.get());
    for (int row = 1; row <= 8; ++row) {
        Ticks(player.get(), 6);
        EXPECT_EQ(player->channels[0].portaTarget, targets[row - 1]) << "row " << row;
    }
    EXPECT_EQ(player->samples[0].finetune, -1);
    EXPECT_EQ(player->samples[2].finetune, 7);
}

// Speed 9 on channel 1 gives the row eight ticks after tick 0.
void SetSpeedNine(FixtureModule* module, int row) { CellAt(module, 0, row, 1) = {0, 0, 0xF, 9}; }

// Speed 8 moves the wave 8 positions a tick and depth 15 scales it. Tick 1 still reads position 0
// and so shows no offset. After four ticks the half wave of 32 positions is used up and the same
// offsets follow with the other sign.
TEST(Effects, VibratoReadsTheWaveBeforeItAdvances) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 856, 0x4, 0x8F};
    SetSpeedNine(&module, 0);
    PlayerPtr player = LoadFixture(module);
    SequencerTick(player.get());
    EXPECT_EQ(FrequenciesOverTicks(player.get(), 9),
              FrequenciesOf({856, 856 + 21, 856 + 29, 856 + 21, 856, 856 - 21, 856 - 29, 856 - 21, 856}));
    EXPECT_EQ(player->channels[0].period, 856);  // the next row's tick 0 ends the offset
}

// A vibrato row that names only the speed or only the depth keeps the other,
// and the wave goes on from where the row before left it.
TEST(Effects, VibratoKeepsTheSpeedOrDepthItDoesNotName) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 856, 0x4, 0x8F};  // ends at wave position 8 of the negative half
    CellAt(&module, 0, 1, 0) = {0, 0, 0x4, 0x40};    // speed 4, depth 15 kept
    CellAt(&module, 0, 2, 0) = {0, 0, 0x4, 0x03};    // speed 4 kept, depth 3
    PlayerPtr player = LoadFixture(module);
    // Row 0 plays five vibrato ticks of 8, 40 positions in all: one half of 32 and 8 into the
    // next.
    Ticks(player.get(), 6);
    // The first and seventh values are tick 0 of their rows, where the plain period sounds and the
    // wave stands still.
    EXPECT_EQ(FrequenciesOverTicks(player.get(), 12),
              FrequenciesOf({856, 856 - 21, 856 - 27, 856 - 29, 856 - 27, 856 - 21,  // positions 8..24
                             856, 856 - 2, 856, 856 + 2, 856 + 4, 856 + 5}));       // 28, then 0..12
}

TEST(Effects, VibratoAndTremoloShareTheWave) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 856, 0x4, 0x84};  // four vibrato steps of 8
    CellAt(&module, 0, 1, 0) = {0, 0, 0x7, 0x84};    // tremolo goes on from there
    CellAt(&module, 0, 2, 0) = {0, 0, 0x0, 0x00};
    CellAt(&module, 0, 3, 0) = {0, 856, 0x4, 0x04};  // a new note starts the wave again
    PlayerPtr player = LoadFixture(module);
    ModChannel& ch = player->channels[0];
    Ticks(player.get(), 6);
    // Ticks 1 to 5 advance the wave by 40 positions, past the half of 32, which leaves position 8
    // in the negative half.
    EXPECT_EQ(ch.wavePos, 8);
    EXPECT_EQ(ch.waveNegative, -1);
    // The tremolo row's tick 0 does not move the wave, so it is left out of the volumes below.
    SequencerTick(player.get());
    std::vector<int32_t> volumes;
    for (int t = 1; t < 6; ++t) {
        SequencerTick(player.get());
        volumes.push_back(ch.outVolume);
        EXPECT_EQ(ch.volume, kSampleVolume);
    }
    // Read at positions 8, 16 and 24 of the negative half, then 0 and 8 of the positive one. Only
    // outVolume swings, and volume keeps the 40 it swings around.
    EXPECT_EQ(volumes, (std::vector<int32_t>{40 - 11, 40 - 15, 40 - 11, 40, 40 + 11}));
    Ticks(player.get(), 6);
    EXPECT_EQ(ch.outVolume, 51);  // kept until something sets it from volume
    SequencerTick(player.get());
    EXPECT_EQ(ch.wavePos, 0);
    EXPECT_EQ(ch.waveNegative, 0);
    EXPECT_EQ(ch.vibratoSpeed, 0);  // cleared by the note, and 0 in the parameter keeps it
    EXPECT_EQ(ch.vibratoDepth, 4);
}

// Depth 15 carries the swing beyond both limits, so outVolume is held at 64 in the positive half
// and at 0 in the negative one. Where the wave crosses zero, on ticks 1 and 5, the plain 40 shows.
TEST(Effects, TremoloStaysWithinTheVolumeRange) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 856, 0x7, 0x8F};
    SetSpeedNine(&module, 0);
    PlayerPtr player = LoadFixture(module);
    SequencerTick(player.get());
    std::vector<int32_t> volumes;
    for (int t = 1; t < 9; ++t) {
        SequencerTick(player.get());
        volumes.push_back(player->channels[0].outVolume);
    }
    EXPECT_EQ(volumes, (std::vector<int32_t>{40, 64, 64, 64, 40, 0, 0, 0}));
    EXPECT_EQ(player->channels[0].volume, kSampleVolume);
}

struct SlideCase {
    int effect;
    int param;
    int sampleVolume;
    std::vector<int32_t> volumes;  // ticks 1..5
};

// 0x53 moves the volume by 5 - 3 = 2 on each of ticks 1 to 5, taking 10 to 20, and 0x35 moves it
// by -2. 0x0F takes 20 to 5 and is then held at 0. Effects 5 and 6 read their parameter as the
// same slide.
TEST(Effects, VolumeSlidesMoveByUpperLessLowerDigit) {
    const SlideCase cases[] = {
        {0xA, 0x53, 10, {12, 14, 16, 18, 20}}, {0xA, 0x35, 10, {8, 6, 4, 2, 0}},
        {0xA, 0xF0, 60, {64, 64, 64, 64, 64}}, {0xA, 0x0F, 20, {5, 0, 0, 0, 0}},
        {0x5, 0x20, 10, {12, 14, 16, 18, 20}}, {0x6, 0x02, 10, {8, 6, 4, 2, 0}},
    };
    for (const SlideCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << c.effect << " param " << c.param);
        FixtureModule module = TwoSamples();
        module.samples[0].volume = c.sampleVolume;
        CellAt(&module, 0, 0, 0) = {1, 856, c.effect, c.param};
        PlayerPtr player = LoadFixture(module);
        SequencerTick(player.get());
        // Tick 0 sets the sample's volume and does not slide yet.
        EXPECT_EQ(player->channels[0].volume, c.sampleVolume);
        std::vector<int32_t> volumes, outVolumes;
        for (int t = 1; t < 6; ++t) {
            SequencerTick(player.get());
            volumes.push_back(player->channels[0].volume);
            outVolumes.push_back(player->channels[0].outVolume);
        }
        EXPECT_EQ(volumes, c.volumes);
        EXPECT_EQ(outVolumes, c.volumes);
    }
}

TEST(Effects, SetVolumeIsLimitedTo64) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {1, 856, 0xC, 0x20};
    CellAt(&module, 0, 1, 0) = {0, 0, 0xC, 0xFF};
    CellAt(&module, 0, 2, 0) = {2, 856};  // a stored volume of 200 is taken as 64
    CellAt(&module, 0, 3, 0) = {0, 0, 0xC, 0};
    PlayerPtr player = LoadFixture(module);
    // One value for each row, checked on its tick 0 before the other five ticks are played.
    for (int32_t volume : {32, 64, 64, 0}) {
        SequencerTick(player.get());
        EXPECT_EQ(player->channels[0].volume, volume);
        EXPECT_EQ(player->channels[0].outVolume, volume);
        Ticks(player.get(), 5);
    }
}

struct CutCase {
    int param;
    int cutTick;  // first tick silenced; 0: never
};

// The lower digit is the tick of the cut. At speed 6 the ticks run from 0 to 5, so 6 and 7 are
// never reached, and 0 does not silence the note either.
TEST(Effects, NoteCutSilencesFromItsTick) {
    const CutCase cases[] = {{0xC3, 3}, {0xC1, 1}, {0xC5, 5}, {0xC0, 0}, {0xC7, 0}, {0xC6, 0}};
    for (const CutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "param " << c.param);
        FixtureModule module = TwoSamples();
        CellAt(&module, 0, 0, 0) = {1, 856, 0xE, c.param};
        PlayerPtr player = LoadFixture(module);
        for (int tick = 0; tick < 6; ++tick) {
            SequencerTick(player.get());
            // volume itself is set to 0, not just outVolume, so the silence lasts for the rest of
            // the row.
            int32_t expected = c.cutTick && tick >= c.cutTick ? 0 : kSampleVolume;
            EXPECT_EQ(player->channels[0].volume, expected) << "tick " << tick;
            EXPECT_EQ(player->channels[0].outVolume, expected) << "tick " << tick;
        }
    }
}

// The cell played on the second row, and what the channel must hold right after that row's tick 0.
struct RestartCase {
    const char* what;
    FixtureCell cell;
    int32_t position;
    int32_t period;
    int32_t note;
    int32_t volume;
    bool fifteenSamples = false;  // the layout of 16 sample records
};

// Channel 0 plays sample 1 at period 856 (note 8) from position 5000, volume 20, when the cell's row starts.
TEST(ProcessRow, RestartRulesForSampleAndNote) {
    // A position of 0 means the sample restarts, 5000 that it plays on, and a volume of 40 that
    // the sample's own volume was taken. Effects 3 and 5 take the new note and volume but keep
    // period and position. Effect 9 starts param * 256 bytes in, which is param << 18 in fixed
    // point. A sample number without a record counts as no sample, and a period past the table as
    // no note.
    const RestartCase cases[] = {
        {"note, no sample, C", {0, 428, 0xC, 0x30}, 5000, 431, 103, 48},
        {"note, no sample, A", {0, 428, 0xA, 0x00}, 5000, 431, 103, 20},
        {"note, no sample, 0", {0, 428, 0x0, 0x00}, 0, 431, 103, 20},
        {"sample, no note", {1, 0, 0x0, 0x00}, 0, 856, 8, 40},
        {"sample and note, 3", {1, 428, 0x3, 0x00}, 5000, 856, 103, 40},
        {"sample and note, 5", {1, 428, 0x5, 0x00}, 5000, 856, 103, 40},
        {"note, no sample, 9", {0, 0, 0x9, 0x10}, 0x10 << 18, 856, 8, 20},
        {"sample and note, 9", {1, 428, 0x9, 0x02}, 2 << 18, 431, 103, 40},
        {"sample and note, 9 with 0", {1, 428, 0x9, 0x00}, 0, 431, 103, 40},
        {"unknown sample number", {40, 428, 0x0, 0x00}, 0, 431, 103, 20},
        {"unknown sample number with C", {40, 428, 0xC, 0x10}, 5000, 431, 103, 16},
        {"sample number 32, one past the records", {32, 428, 0x0, 0x00}, 0, 431, 103, 20},
        {"sample number 16 in the 15-sample layout", {16, 428, 0x0, 0x00}, 0, 431, 103, 20, true},
        {"period past the table", {0, 914, 0x0, 0x00}, 5000, 856, 8, 20},
        {"period past the table, sample", {2, 2000, 0x0, 0x00}, 0, 856, 8, 64},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureModule module = TwoSamples();
        // An empty signature gives the 15-sample layout with its 16 records, numbered 0 to 15, so
        // 16 is the first number without one.
        if (c.fifteenSamples) module.signature = "";
        CellAt(&module, 0, 0, 0) = {1, 856};
        CellAt(&module, 0, 1, 0) = c.cell;
        PlayerPtr player = LoadFixture(module);
        ModChannel& ch = player->channels[0];
        Ticks(player.get(), 6);
        // Values the first row cannot have left behind, so a position or volume that the second
        // row keeps can be told from one it sets.
        ch.position = 5000;
        ch.volume = 20;
        SequencerTick(player.get());
        EXPECT_EQ(ch.position, c.position);
        EXPECT_EQ(ch.period, c.period);
        EXPECT_EQ(ch.note, c.note);
        EXPECT_EQ(ch.volume, c.volume);
        EXPECT_EQ(ch.frequency, FrequencyOf(c.period));
        EXPECT_EQ(ch.sample, c.cell.sample == 2 ? 2 : 1);
    }
}

// A song of ten order positions, each its own pattern.
FixtureModule TenPatternSong() {
    FixtureModule module = TwoSamples();
    module.songLength = 10;
    for (int k = 0; k < 10; ++k) module.orders[k] = static_cast<uint8_t>(k);
    // Names a pattern that exists but lies outside the song, so a jump there must fail because of
    // the song's length and not for want of a pattern.
    module.orders[10] = 10;  // after the song
    // Writing an empty cell is enough to make CellAt add the pattern.
    CellAt(&module, 10, 0, 0) = {};
    return module;
}

// The cells go into one row at (order, row). nextOrder and nextRow are where the song must stand
// once that row has been read.
struct JumpCase {
    const char* what;
    int order;  // where the jump row is
    int row;
    std::vector<std::pair<int, FixtureCell>> cells;  // channel, cell
    int32_t nextOrder;
    int32_t nextRow;
};

// D reads its digits as tens and ones, so 0x1F is 10 + 15 = 25, and a result above 63 becomes row
// 0. On row 63 the order moves on twice, for the end of the pattern and for D, so order 0 leads to
// 2 and order 8 runs past the song to 0. Channels are read from left to right, and the last B or D
// decides.
TEST(ProcessRow, PositionJumpAndPatternBreak) {
    const JumpCase cases[] = {
        {"B 5", 0, 0, {{0, {0, 0, 0xB, 5}}}, 5, 0},
        {"B beyond the song", 0, 7, {{0, {0, 0, 0xB, 12}}}, 0, 0},
        {"B to the pattern after the song", 0, 7, {{0, {0, 0, 0xB, 10}}}, 0, 0},
        {"D 15 on row 10", 0, 10, {{0, {0, 0, 0xD, 0x15}}}, 1, 15},
        {"D 15 on row 63", 0, 63, {{0, {0, 0, 0xD, 0x15}}}, 2, 15},
        {"D 70", 0, 10, {{0, {0, 0, 0xD, 0x70}}}, 1, 0},
        {"D 1F", 0, 10, {{0, {0, 0, 0xD, 0x1F}}}, 1, 25},
        {"D 63", 0, 10, {{0, {0, 0, 0xD, 0x63}}}, 1, 63},
        {"D 64", 0, 10, {{0, {0, 0, 0xD, 0x64}}}, 1, 0},
        {"D in the last order position", 9, 10, {{2, {0, 0, 0xD, 0x02}}}, 0, 2},
        {"D on row 63 of the one before last", 8, 63, {{2, {0, 0, 0xD, 0x02}}}, 0, 2},
        {"B then D: D decides", 3, 4, {{0, {0, 0, 0xB, 7}}, {2, {0, 0, 0xD, 0x05}}}, 4, 5},
        {"D then B: B decides", 3, 4, {{0, {0, 0, 0xD, 0x05}}, {2, {0, 0, 0xB, 2}}}, 2, 0},
        {"two B", 3, 4, {{0, {0, 0, 0xB, 7}}, {1, {0, 0, 0xB, 6}}}, 6, 0},
    };
    for (const JumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureModule module = TenPatternSong();
        // The slide adds 1 on each of the ticks 1 to 5, so channel 3 ends at 45 only if those
        // ticks still use the jump's own row after the position has moved on.
        CellAt(&module, c.order, c.row, 3) = {1, 856, 0xA, 0x10};  // the row's ticks still play this row
        for (const auto& [channel, cell] : c.cells) CellAt(&module, c.order, c.row, channel) = cell;
        PlayerPtr player = LoadFixture(module);
        // Starts at the row in question without playing up to it.
        player->orderPos = c.order;
        player->row = c.row;
        SequencerTick(player.get());
        EXPECT_EQ(player->orderPos, c.nextOrder);
        EXPECT_EQ(player->row, c.nextRow);
        Ticks(player.get(), 5);
        EXPECT_EQ(player->currentRow, player->patterns[c.order][c.row]);
        EXPECT_EQ(player->channels[3].volume, kSampleVolume + 5);
        SequencerTick(player.get());
        // In this song order position k plays pattern k, so nextOrder serves as the pattern number
        // too.
        EXPECT_EQ(player->currentRow, player->patterns[c.nextOrder][c.nextRow]);
    }
}

// Order position 0 plays pattern 1, whose first row sets speed 2 from the start. Two patterns of
// 64 rows with two ticks each make 256 ticks.
TEST(SequencerTick, SongStartsAgainAfterItsLastRowKeepingSpeedAndTempo) {
    FixtureModule module = TwoSamples();
    module.songLength = 2;
    module.orders[0] = 1;
    module.orders[1] = 0;
    CellAt(&module, 1, 0, 0) = {0, 0, 0xF, 0x02};  // speed 2
    CellAt(&module, 0, 5, 0) = {0, 0, 0xF, 0x90};  // tempo 144
    PlayerPtr player = LoadFixture(module);
    Ticks(player.get(), 2 * 64 * 2);
    // The position has already gone back to the start, while currentRow still shows the last row
    // played.
    EXPECT_EQ(player->orderPos, 0);
    EXPECT_EQ(player->row, 0);
    EXPECT_EQ(player->currentRow, player->patterns[0][63]);
    EXPECT_EQ(player->speed, 2);
    EXPECT_EQ(player->tempo, 144);
    SequencerTick(player.get());
    EXPECT_EQ(player->currentRow, player->patterns[1][0]);
}

// Row 20 breaks to row 60 of the next order position. With a song length of 0 that must be
// position 0 again, and the end of the pattern must lead back to row 0 of it.
TEST(SequencerTick, SongLengthZeroStaysOnTheFirstOrderPosition) {
    FixtureModule module = TwoSamples();
    module.songLength = 0;
    module.orders[0] = 2;
    CellAt(&module, 2, 20, 0) = {0, 0, 0xD, 0x60};  // on to row 60 of order position 0
    PlayerPtr player = LoadFixture(module);
    ModPattern played = player->patterns[2];
    const int kRowsPerPass = 21 + 4;  // rows 0..20 and 60..63
    // Twelve passes, so a position that crept forward with each break or pattern end would be
    // noticed.
    for (int row = 0; row < 12 * kRowsPerPass; ++row) {
        SequencerTick(player.get());
        ASSERT_EQ(player->orderPos, 0) << "row " << row;
        // Looks for the current row's address among the 64 rows of the pattern that order position
        // 0 names, so a row from another pattern fails.
        ASSERT_NE(std::find(played, played + kRowsPerPattern, player->currentRow), played + kRowsPerPattern);
        while (player->tick != 0) SequencerTick(player.get());
    }
    EXPECT_EQ(player->currentRow, played[63]);
}

// Parameters below 32 set the speed and those from 32 up the tempo. 0x1F and 0x20 lie on either
// side of that border, and both take effect although they share a row.
TEST(Effects, SetSpeedAndTempo) {
    FixtureModule module = TwoSamples();
    CellAt(&module, 0, 0, 0) = {0, 0, 0xF, 0x20};
    CellAt(&module, 0, 0, 1) = {0, 0, 0xF, 0x1F};
    CellAt(&module, 0, 1, 0) = {0, 0, 0xF, 0xFF};
    CellAt(&module, 0, 2, 0) = {0, 0, 0xF, 0x00};
    PlayerPtr player = LoadFixture(module);
    SequencerTick(player.get());
    EXPECT_EQ(player->tempo, 32);
    EXPECT_EQ(player->speed, 31);
    // Speed 31 holds from the row that sets it: one tick played and 30 more complete the row.
    Ticks(player.get(), 30);
    EXPECT_EQ(player->tick, 0);
    SequencerTick(player.get());
    EXPECT_EQ(player->tempo, 255);
    Ticks(player.get(), 30);
    SequencerTick(player.get());
    // With speed 0 the tick counter never leaves 0, so the song must run on at one row a tick and
    // not stop.
    EXPECT_EQ(player->speed, 0);
    for (int row = 3; row < 6; ++row) {  // every tick a new row
        SequencerTick(player.get());
        EXPECT_EQ(player->currentRow, player->patterns[0][row]);
        EXPECT_EQ(player->tick, 0);
    }
}

}  // namespace
