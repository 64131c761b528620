// The loader: layouts and signatures, sample headers, the loop copy, pattern
// cells with their note indices, and what it does with images too short.
#include <gtest/gtest.h>

#include <cstring>

#include "player/loader.h"
#include "player/memory_output.h"
#include "player/render.h"
#include "player/tables.h"
#include "tests/player/module_fixture.h"

namespace {

// A period and what the lookup should give for it. `note` is normally the index PeriodToNote
// returns, but PeriodToNote.OneLowNotesPlayTheNeighbouringPeriod stores there the period found in
// PeriodTable at that index.
struct NoteCase {
    int32_t period;
    int32_t note;
};

// The 36 finetune-0 periods: 25 give their own entry 8 + 8 * semitone, 11 one below it.
TEST(PeriodToNote, TruncatesSomeSemitonePeriodsOneIndexLow) {
    // Worked entries: 856 is semitone 0 and gives 8 + 8 * 0 = 8, and 113 is semitone 35 and gives
    // 288. 808 is semitone 1, whose own entry is 16, but the result is 15. These exact results are
    // pinned, so rounding to the nearest entry would fail the test.
    const NoteCase cases[] = {
        {856, 8},   {808, 15},  {762, 24},  {720, 31},  {678, 40},  {640, 48},  {604, 56},  {570, 64},
        {538, 72},  {508, 80},  {480, 88},  {453, 96},  {428, 103}, {404, 111}, {381, 120}, {360, 127},
        {339, 136}, {320, 144}, {302, 152}, {285, 160}, {269, 168}, {254, 176}, {240, 184}, {226, 192},
        {214, 199}, {202, 207}, {190, 216}, {180, 223}, {170, 231}, {160, 240}, {151, 248}, {143, 255},
        {135, 263}, {127, 272}, {120, 280}, {113, 288},
    };
    for (const NoteCase& c : cases) EXPECT_EQ(PeriodToNote(c.period), c.note) << "period " << c.period;
}

TEST(PeriodToNote, OneLowNotesPlayTheNeighbouringPeriod) {
    // The second number here is a period, not an index. 808 gives index 15, and PeriodTable[15]
    // holds 814, so the note sounds slightly lower than the module asked for.
    const NoteCase cases[] = {{808, 814}, {720, 725}, {428, 431}, {404, 407}, {360, 363}, {214, 216},
                              {202, 203}, {180, 181}, {170, 171}, {143, 144}, {135, 136}};
    for (const NoteCase& c : cases) EXPECT_EQ(PeriodTable[PeriodToNote(c.period)], c.note) << "period " << c.period;
}

TEST(PeriodToNote, PeriodsBeyondTheTable) {
    // Periods 901 and 913 both land on index 0, and 914 is the first to go negative, so a result
    // below 0 has to be told apart from the valid entry 0.
    EXPECT_EQ(PeriodToNote(901), 0);
    EXPECT_EQ(PeriodToNote(913), 0);
    EXPECT_LT(PeriodToNote(914), 0);
    EXPECT_LT(PeriodToNote(4095), 0);
    // At the short end the results are not clamped and may skip an index: 107 gives 295, 106 gives
    // 297, and period 1 gives 943. Code that indexes a table with the result needs its own upper
    // bound.
    EXPECT_EQ(PeriodToNote(107), 295);
    EXPECT_EQ(PeriodToNote(106), 297);
    EXPECT_EQ(PeriodToNote(1), 943);
}

TEST(ReadLengthWord, ReadsBigEndianWordsAsBytes) {
    // The image counts in 16-bit words, high byte first, and the result is doubled: 0x8000 words
    // are 65536 bytes and 0x0102 is 258 words, or 516 bytes. The largest, 131070, does not fit in
    // 16 bits. Each call moves `pos` on by 2, so four calls end at 8.
    const BYTE image[] = {0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF, 0x01, 0x02};
    DWORD pos = 0;
    EXPECT_EQ(ReadLengthWord(image, &pos), 0);
    EXPECT_EQ(ReadLengthWord(image, &pos), 65536);
    EXPECT_EQ(ReadLengthWord(image, &pos), 131070);
    EXPECT_EQ(ReadLengthWord(image, &pos), 516);
    EXPECT_EQ(pos, 8u);
}

// One module layout and what the loader should make of it. `sampleSlots` is one more than the
// number of sample records, since samples are numbered from 1: 31 records give 32 slots and 15
// give 16.
struct LayoutCase {
    const char* signature;  // empty: written without one
    int channels;
    int32_t sampleSlots;
};

// For each layout: the channel count, the sample records, the last cell of the
// first row and the first sample's data all land where they belong.
TEST(LoadModuleImage, SignatureDecidesLayoutAndChannels) {
    const LayoutCase cases[] = {{"M.K.", 4, 32}, {"M!K!", 4, 32}, {"FLT4", 4, 32}, {"4CHN", 4, 32},
                                {"FLT8", 8, 32}, {"6CHN", 6, 32}, {"8CHN", 8, 32}, {"2CHN", 2, 32},
                                {"1CHN", 1, 32}, {"5CHN", 5, 32}, {"9CHN", 9, 32}, {"10CH", 10, 32},
                                {"16CH", 16, 32}, {"32CH", 32, 32}, {"", 4, 16}};
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.signature);
        FixtureModule module;
        module.signature = c.signature;
        module.channels = c.channels;
        // Two different constants and lengths, so that a data offset that is wrong by a header or
        // a pattern puts the wrong value in slot 1 or 2.
        module.samples = {ConstantLoop(5, 8), ConstantLoop(-7, 4)};
        // The last channel of row 0 and, below, the first channel of row 63 depend on the row
        // width, which is 4 bytes per channel. A wrong channel count would read both from the
        // wrong place.
        CellAt(&module, 0, 0, c.channels - 1) = {2, 428, 0xC, 0x20};
        CellAt(&module, 0, 63, 0) = {1, 0, 0xF, 3};
        PlayerPtr player = LoadFixture(module);
        EXPECT_EQ(player->channelCount, c.channels);
        EXPECT_EQ(player->sampleSlots, c.sampleSlots);
        const ModCell& last = player->patterns[0][0][c.channels - 1];
        EXPECT_EQ(last.sample, 2);
        // Period 428 is stored as its note index, 103, one of the indices that come out one low.
        EXPECT_EQ(last.note, 103);
        EXPECT_EQ(last.effect, 0xC);
        EXPECT_EQ(last.param, 0x20);
        EXPECT_EQ(player->patterns[0][63][0].effect, 0xF);
        EXPECT_EQ(player->samples[1].data[0], 5);
        EXPECT_EQ(player->samples[2].data[0], -7);
        // Slot 0 stands for no sample and stays empty, so a cell with sample number 0 never
        // reaches real data.
        EXPECT_EQ(player->samples[0].length, 0);
        EXPECT_EQ(player->samples[0].data, nullptr);
    }
}

TEST(LoadModuleImage, UnknownSignatureReadsTheFifteenSampleLayout) {
    FixtureModule module;
    module.signature = "";
    CellAt(&module, 0, 0, 0) = {1, 856, 0xA, 0x12};
    std::vector<uint8_t> image = BuildImage(module);
    // The offset must be 600 for the overwrite below to hit pattern data instead of a header.
    ASSERT_EQ(PatternOffset(module), 600u);
    // Bytes 1080..1083 lie inside the pattern data here; make them an unknown
    // signature, or channel counts beyond the table.
    for (const char* unknown : {"XYZW", "0CHN", "33CH", "99CH", "0ACH", "M.K "}) {
        SCOPED_TRACE(unknown);
        // Byte 1080 is 480 bytes into the pattern. With 16 bytes a row that is the start of row
        // 30, so the cell checked in row 0 is untouched. Exactly four characters are copied,
        // without the terminator.
        std::memcpy(&image[1080], unknown, 4);
        PlayerPtr player = NewPlayer();
        ASSERT_EQ(LoadModuleImage(player.get(), image.data(), static_cast<DWORD>(image.size()), nullptr), 1);
        EXPECT_EQ(player->sampleSlots, 16);
        EXPECT_EQ(player->channelCount, 4);
        EXPECT_EQ(player->patterns[0][0][0].sample, 1);
        EXPECT_EQ(player->patterns[0][0][0].note, 8);
        EXPECT_EQ(player->patterns[0][0][0].param, 0x12);
    }
}

TEST(LoadModuleImage, UnpacksCells) {
    FixtureModule module;
    CellAt(&module, 0, 5, 1) = {0x1F, 0, 0x3, 0xFF};   // high sample digit, no period
    CellAt(&module, 0, 6, 2) = {0xA0, 914, 0x0, 0x37};  // a period past the table
    // Period 106 lies beyond the shortest semitone period, 113, and its index 297 is stored as it
    // comes, without clamping.
    CellAt(&module, 0, 7, 3) = {0, 106, 0xE, 0xC3};
    PlayerPtr player = LoadFixture(module);
    const ModCell& a = player->patterns[0][5][1];
    EXPECT_EQ(a.sample, 0x1F);
    // A period of 0 means the cell starts no note, and it gets the marker kNoNote instead of being
    // looked up.
    EXPECT_EQ(a.note, kNoNote);
    EXPECT_EQ(a.effect, 3);
    EXPECT_EQ(a.param, 0xFF);
    // The sample number is kept as read, even though 0xA0 (160) is beyond the 32 slots of the
    // largest layout. Whatever indexes `samples` with it has to check it against `sampleSlots`.
    EXPECT_EQ(player->patterns[0][6][2].sample, 0xA0);
    EXPECT_LT(player->patterns[0][6][2].note, 0);
    EXPECT_EQ(player->patterns[0][7][3].note, 297);
}

TEST(LoadModuleImage, ReadsSampleHeaders) {
    FixtureModule module;
    FixtureSample named;
    named.name = std::string("abcdefghijklmnopqrstuvwxyz", 26);  // only 22 fit
    named.data.assign(10, 1);
    named.volume = 200;
    named.finetuneByte = 8;
    FixtureSample shortName;
    // The explicit length 5 keeps the zero byte and the "cd" after it in the fixture's string. The
    // loaded name must end at that zero.
    shortName.name = std::string("ab\0cd", 5);
    shortName.finetuneByte = 15;
    FixtureSample odd;
    odd.finetuneByte = 0x20;
    odd.lengthWords = 50;
    odd.loopStartWords = 40;
    odd.loopLengthWords = 30;  // runs past the end: loopEnd is the length
    FixtureSample highestPositive;
    highestPositive.finetuneByte = 7;
    module.samples = {named, shortName, odd, highestPositive};
    module.title = std::string("A title that is longer than twenty", 34);
    PlayerPtr player = LoadFixture(module);
    EXPECT_STREQ(player->title, "A title that is long");
    const ModSample& s1 = player->samples[1];
    EXPECT_STREQ(s1.name, "abcdefghijklmnopqrstuv");
    EXPECT_EQ(s1.length, 10);
    // The volume byte is also kept as read: 200 is not limited to 64 at load time.
    EXPECT_EQ(s1.volume, 200);
    EXPECT_EQ(s1.finetune, -8);
    EXPECT_EQ(s1.loopLength, 2);
    EXPECT_EQ(s1.loopEnd, 2);
    EXPECT_STREQ(player->samples[2].name, "ab");
    EXPECT_EQ(player->samples[2].finetune, -1);
    const ModSample& s3 = player->samples[3];
    // Finetune bytes above 7 have 16 subtracted and are not masked to their low four bits: 8 gives
    // -8, 15 gives -1, and 0x20 gives 32 - 16 = 16.
    EXPECT_EQ(s3.finetune, 16);
    EXPECT_EQ(s3.length, 100);
    EXPECT_EQ(s3.loopStart, 80);
    // Only the end is limited: 80 + 60 = 140 is cut to the length, 100, while `loopLength` keeps
    // its 60. So `loopEnd - loopStart` (20) and `loopLength` can differ.
    EXPECT_EQ(s3.loopLength, 60);
    EXPECT_EQ(s3.loopEnd, 100);
    EXPECT_EQ(player->samples[4].finetune, 7);
}

TEST(LoadModuleImage, RepeatsTheLoopStartAfterTheLoopEnd) {
    FixtureModule module;
    FixtureSample looping;
    looping.data.resize(5000);
    // Multiplying by 7 makes the bytes at 436 and 4760 differ (-20 and 40 after the cast), so the
    // copy over the byte at the loop end can be seen.
    for (size_t i = 0; i < looping.data.size(); ++i) looping.data[i] = static_cast<int8_t>(i * 7);
    looping.loopStartWords = 218;    // 436
    looping.loopLengthWords = 2162;  // 4324: loop end 4760
    FixtureSample once;
    once.data.assign(6, -3);
    FixtureSample loopToEnd = ConstantLoop(9, 8);
    FixtureSample twoByteLoop;
    twoByteLoop.data = {1, 2, 3, 4, 5, 6};
    // Loop start 2, loop end 4. A copy would turn data[4] from 5 into data[2], which is 3.
    twoByteLoop.loopStartWords = 1;
    twoByteLoop.loopLengthWords = 1;
    module.samples = {looping, once, loopToEnd, twoByteLoop};
    PlayerPtr player = LoadFixture(module);
    const ModSample& s = player->samples[1];
    EXPECT_EQ(s.loopEnd, 4760);
    EXPECT_EQ(s.data[4760], s.data[436]);
    EXPECT_EQ(s.data[4760], static_cast<int8_t>(436 * 7));
    EXPECT_EQ(s.data[4759], static_cast<int8_t>(4759 * 7));
    // Index 5000 is the extra byte each sample has after its data. This loop ends before it, so it
    // stays 0.
    EXPECT_EQ(s.data[5000], 0);
    EXPECT_EQ(player->samples[2].data[6], 0);   // plays once: the extra value stays 0
    EXPECT_EQ(player->samples[3].data[8], 9);   // the loop ends at the sample's end
    EXPECT_EQ(player->samples[4].data[4], 5);   // a 2-byte loop gets no copy
    EXPECT_EQ(player->samples[4].data[6], 0);
}

TEST(LoadModuleImage, LoadsEveryPatternTheOrderListNames) {
    FixtureModule module;
    module.songLength = 2;
    module.orders[0] = 1;
    module.orders[1] = 0;
    // The pattern count comes from the highest number in the whole order list, 40 + 1 = 41, and
    // not just from the two orders that are played. Sample data follows the patterns, so counting
    // too few would also shift every sample.
    module.orders[100] = 40;  // after the end of the song
    CellAt(&module, 40, 63, 3) = {3, 0, 0xB, 0x22};
    PlayerPtr player = LoadFixture(module);
    EXPECT_EQ(player->patternCount, 41);
    EXPECT_EQ(player->songLength, 2);
    EXPECT_EQ(player->orders[0], 1);
    EXPECT_EQ(player->orders[100], 40);
    EXPECT_EQ(player->patterns[40][63][3].param, 0x22);
}

TEST(LoadModuleImage, SongLengthAboveTheOrderListIsTaken128) {
    FixtureModule module;
    // The order list has 128 entries, so a larger length byte is cut to 128 to keep song positions
    // inside it.
    module.songLengthByte = 200;
    PlayerPtr player = LoadFixture(module);
    EXPECT_EQ(player->songLength, 128);
}

TEST(LoadModuleImage, SetsUpThePlayer) {
    FixtureModule module;
    module.signature = "6CHN";
    module.channels = 6;
    PlayerPtr player = NewPlayer();
    player->playing = 1;
    // Any non-null address will do here. It is never used as a device and only shows that loading
    // clears the field.
    player->waveOut = reinterpret_cast<HWAVEOUT>(&module);
    std::vector<uint8_t> image = BuildImage(module);
    ASSERT_EQ(LoadModuleImage(player.get(), image.data(), static_cast<DWORD>(image.size()), nullptr), 1);
    EXPECT_EQ(player->playing, 0);
    EXPECT_EQ(player->waveOut, nullptr);
    // Byte 0x80 is the signed sample -128, and 64 * -128 = -8192.
    EXPECT_EQ(player->volumeTable[64][0x80], -8192);
    ModChannel zero{};
    // memcmp compares the raw bytes, so the channels must be entirely zeroed, not just have equal
    // fields.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(&player->channels[i], &zero, sizeof zero), 0);
}

// A player left without a module: nothing to index, and it plays silence.
void ExpectNoModule(ModPlayer* player) {
    EXPECT_EQ(player->songLength, 0);
    EXPECT_EQ(player->patternCount, 0);
    EXPECT_EQ(player->patterns, nullptr);
    EXPECT_EQ(player->orders, nullptr);
    EXPECT_EQ(player->sampleSlots, 0);
    EXPECT_EQ(player->samples, nullptr);
    EXPECT_EQ(player->channelCount, 4);
    // A fatal failure here only leaves this helper, and the calling test carries on.
    ASSERT_NE(player->channels, nullptr);
    // The channels and the volume table (64 * 127 = 8128) are set up even on refusal, so rendering
    // needs no special case for a player without a module.
    EXPECT_EQ(player->volumeTable[64][0x7F], 8128);
    EXPECT_EQ(player->title[0], 0);
}

struct ShortCase {
    const char* what;
    bool withSignature;
    int cutBytes;  // taken off the end of the patterns
};

TEST(LoadModuleImage, RefusesImagesTooShortForHeaderAndPatterns) {
    const ShortCase cases[] = {
        {"31 samples, one byte of the patterns missing", true, 1},
        {"31 samples, no patterns at all", true, 1024},
        {"15 samples, one byte of the patterns missing", false, 1},
        {"15 samples, half the patterns", false, 512},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureModule module;
        if (!c.withSignature) module.signature = "";
        module.samples = {ConstantLoop(1, 4)};
        std::vector<uint8_t> image = BuildImage(module);
        // One pattern takes 64 rows * 4 channels * 4 bytes = 1024 bytes. Resizing from the pattern
        // offset also drops the sample data, so a cut of 1024 leaves only the header.
        image.resize(PatternOffset(module) + 1024 - c.cutBytes);
        PlayerPtr player = NewPlayer();
        DWORD missing = 77;
        EXPECT_EQ(LoadModuleImage(player.get(), image.data(), static_cast<DWORD>(image.size()), &missing), 0);
        ExpectNoModule(player.get());
    }
    // 600 bytes are the whole 15-sample header with no pattern after it, and 1083 end one byte
    // before the signature is complete. For size 0 the vector's data() may be null.
    for (DWORD size : {0u, 1u, 600u, 1083u}) {
        std::vector<uint8_t> bytes(size, 0);
        PlayerPtr player = NewPlayer();
        EXPECT_EQ(LoadModuleImage(player.get(), bytes.data(), size, nullptr), 0) << size << " bytes";
        ExpectNoModule(player.get());
    }
}

TEST(LoadModuleImage, RefusedPlayerRendersSilence) {
    std::vector<uint8_t> bytes(100, 0xFF);
    PlayerPtr player = NewPlayer();
    ASSERT_EQ(LoadModuleImage(player.get(), bytes.data(), 100, nullptr), 0);
    ResetSong(player.get());
    std::vector<int16_t> samples;
    for (int b = 0; b < 3; ++b) ASSERT_EQ(RenderToMemory(player.get(), &samples), 1);
    // Each call appends 22050 stereo frames, so three calls give 132300 values. The size is
    // checked first because the loop below would pass on an empty vector.
    ASSERT_EQ(samples.size(), 3u * 2 * 22050);
    for (int16_t s : samples) ASSERT_EQ(s, 0);
}

TEST(LoadModuleImage, SampleDataCutShortIsSilence) {
    FixtureModule module;
    FixtureSample first = ConstantLoop(11, 10);
    FixtureSample second = ConstantLoop(22, 10);
    second.loopStartWords = 4;  // loop start 8, beyond the bytes that are there
    second.loopLengthWords = 2;
    FixtureSample third = ConstantLoop(33, 6);
    module.samples = {first, second, third};
    std::vector<uint8_t> image = BuildImage(module);
    // The samples take 10 + 10 + 6 = 26 bytes. Cutting 13 leaves the first whole, 3 bytes of the
    // second and none of the third.
    image.resize(image.size() - 6 - 7);  // all of the third, the last 7 of the second
    PlayerPtr player = NewPlayer();
    DWORD missing = 0;
    ASSERT_EQ(LoadModuleImage(player.get(), image.data(), static_cast<DWORD>(image.size()), &missing), 1);
    EXPECT_EQ(missing, 13u);
    const ModSample& s2 = player->samples[2];
    // The length from the header is kept, and the absent bytes read as zeros, so the loop points
    // still lie within the sample.
    EXPECT_EQ(s2.length, 10);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(s2.data[i], 22) << i;
    // Index 10 is the extra byte. The loop starts at 8, in the zeroed part, so a copy of its first
    // byte is 0 as well.
    for (int i = 3; i <= 10; ++i) EXPECT_EQ(s2.data[i], 0) << i;
    for (int i = 0; i <= 6; ++i) EXPECT_EQ(player->samples[3].data[i], 0) << i;
    EXPECT_EQ(player->samples[1].data[9], 11);
    EXPECT_EQ(player->samples[1].data[10], 11);  // loop copy of a sample that is all there
}

TEST(LoadModuleImage, WholeImageReportsNothingMissing) {
    FixtureModule module;
    module.samples = {ConstantLoop(1, 100)};
    std::vector<uint8_t> image = BuildImage(module);
    PlayerPtr player = NewPlayer();
    // Starting from 99 shows that the loader writes 0 itself and does not leave the variable alone
    // when nothing is missing.
    DWORD missing = 99;
    ASSERT_EQ(LoadModuleImage(player.get(), image.data(), static_cast<DWORD>(image.size()), &missing), 1);
    EXPECT_EQ(missing, 0u);
}

}  // namespace
