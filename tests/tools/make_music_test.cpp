// kzr-make-music and the module it made: the program must write
// resources/music.mod byte for byte, and the module must keep the form the
// show's music is made in (read here straight from the file's bytes).
#include <gtest/gtest.h>

#include "tests/tools/tool_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kChannels = 4;
constexpr int kRowsPerPattern = 64;
constexpr int kSampleHeaders = 31;
constexpr int kSampleHeaderBytes = 30;
// The layout leaves no gaps: 20 + 31 * 30 = 950 is the song length, 952 + 128 = 1080 the
// signature, and 1080 + 4 = 1084 the first pattern.
constexpr int kFirstSampleHeader = 20;
constexpr int kSongLengthOffset = 950;
constexpr int kOrdersOffset = 952;
constexpr int kOrderSlots = 128;
constexpr int kSignatureOffset = 1080;
constexpr int kPatternsOffset = 1084;
// 64 rows of 4 cells of 4 bytes make 1024 bytes for each pattern.
constexpr int kPatternBytes = kRowsPerPattern * kChannels * 4;
constexpr int kMaxVolume = 64;
constexpr int kOutputRate = 44100;
constexpr int kStartSpeed = 6;
constexpr int kStartTempo = 125;

// Lengths and positions are stored in the file as words of two bytes and are doubled when read, so
// everything here is in bytes.
struct SampleHeader {
    int length;  // bytes
    int finetune;
    int volume;
    int loopStart;   // bytes
    int loopLength;  // bytes; 2 = plays once
};

// One channel's entry in one row. A sample of 0 means that none is named, and a period of 0 that
// there is no note.
struct Cell {
    int sample;
    int period;
    int effect;
    int param;
};

struct Module {
    std::vector<uint8_t> image;
    std::vector<SampleHeader> samples;  // samples 1..31
    int songLength = 0;
    std::vector<int> orders;                 // all 128 slots
    std::vector<std::vector<Cell>> patterns;  // rows of kChannels cells, row after row
};

// High byte first: the bytes 1 and 44 give 300.
int Word(const std::vector<uint8_t>& image, int offset) { return image[offset] * 256 + image[offset + 1]; }

// Reads the module without the player's own code, so a mistake there cannot hide one in the file.
// A file that is too short gives a partly filled Module instead of an error, and the size checks
// in the tests must catch that.
Module ReadModule(const std::string& path) {
    Module module;
    module.image = ReadBytes(path);
    const std::vector<uint8_t>& image = module.image;
    if (image.size() < kPatternsOffset) return module;
    for (int i = 0; i < kSampleHeaders; i++) {
        // The first 22 bytes of a sample header are its name, which is skipped.
        int header = kFirstSampleHeader + i * kSampleHeaderBytes + 22;
        module.samples.push_back({Word(image, header) * 2, image[header + 2], image[header + 3],
                                  Word(image, header + 4) * 2, Word(image, header + 6) * 2});
    }
    module.songLength = image[kSongLengthOffset];
    module.orders.assign(image.begin() + kOrdersOffset, image.begin() + kOrdersOffset + kOrderSlots);
    // The file does not store the number of patterns; it is the highest number in any of the 128
    // slots plus one, including slots past the song's end.
    int patternCount = *std::max_element(module.orders.begin(), module.orders.end()) + 1;
    for (int p = 0; p < patternCount; p++) {
        std::vector<Cell> cells;
        for (int c = 0; c < kRowsPerPattern * kChannels; c++) {
            size_t at = kPatternsOffset + static_cast<size_t>(p) * kPatternBytes + c * 4;
            // A pattern cut off by the end of the file is dropped whole, so each stored pattern
            // has all of its 256 cells.
            if (at + 4 > image.size()) return module;
            const uint8_t* b = &image[at];
            // The sample number is split over two half bytes and the period has 12 bits. The bytes
            // 11 40 2C 20 in hexadecimal give sample 18, period 320, effect C and parameter 32.
            cells.push_back({(b[0] & 0xF0) | (b[2] >> 4), (b[0] & 0x0F) * 256 + b[1], b[2] & 0x0F, b[3]});
        }
        module.patterns.push_back(cells);
    }
    return module;
}

// The module is read on the first call and then shared, read-only, by all the tests.
const Module& Music() {
    static const Module music = ReadModule(KZR_MUSIC_MODULE);
    return music;
}

// Every cell of the song in play order, with its order position and row.
template <typename Visit>
void ForEachPlayedRow(const Module& module, Visit visit) {
    // A pattern that the order list names twice is visited twice. Going straight through is right
    // only while no cell jumps or breaks a pattern, and the test of the effects below holds the
    // module to that.
    for (int position = 0; position < module.songLength; position++) {
        const std::vector<Cell>& pattern = module.patterns[module.orders[position]];
        // The visitor gets a pointer to the row's first cell, with the four channels side by side.
        for (int row = 0; row < kRowsPerPattern; row++) visit(position, row, &pattern[row * kChannels]);
    }
}

TEST(MakeMusic, WritesTheCommittedModuleByteForByte) {
    std::string out = testing::TempDir() + "kzr_make_music_test.mod";
    std::string command = std::string("\"") + KZR_MAKE_MUSIC + "\" \"" + out + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<uint8_t> made = ReadBytes(out);
    // Removed before the checks, so a failed comparison leaves no file behind.
    std::remove(out.c_str());
    // Two empty results would compare as equal, so an empty file is ruled out first.
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == Music().image) << "resources/music.mod is not what kzr-make-music writes now ("
                                       << made.size() << " bytes made, " << Music().image.size() << " committed)";
}

TEST(MakeMusic, RefusesToRunWithoutAnOutputFile) {
    std::string command = std::string("\"") + KZR_MAKE_MUSIC + "\" 2>/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0);
}

TEST(MusicModule, HasTheFourChannelLayoutAndASizeLikeTheOriginal) {
    const Module& music = Music();
    // Everything below reads at fixed offsets or in the order list, which a shorter file would not
    // have.
    ASSERT_GE(music.image.size(), static_cast<size_t>(kPatternsOffset));
    EXPECT_EQ(std::string(music.image.begin() + kSignatureOffset, music.image.begin() + kSignatureOffset + 4), "M.K.");
    EXPECT_GE(music.image.size(), 100000u);
    EXPECT_LE(music.image.size(), 250000u);
    size_t sampleBytes = 0;
    for (const SampleHeader& sample : music.samples) sampleBytes += sample.length;
    // Ties the lengths in the sample headers to the real size: a missing or an extra byte anywhere
    // fails.
    EXPECT_EQ(music.image.size(), kPatternsOffset + music.patterns.size() * kPatternBytes + sampleBytes)
        << "the file is not exactly its headers, its patterns and its sample data";
    EXPECT_GE(music.songLength, 8);
    EXPECT_LE(music.songLength, 15);
    // A leftover number in an unused slot could raise the pattern count, so these slots have to be
    // 0.
    for (int slot = music.songLength; slot < kOrderSlots; slot++) EXPECT_EQ(music.orders[slot], 0) << slot;
}

TEST(MusicModule, SamplesHaveNoFinetuneAndExactlyOneLoops) {
    int looping = 0;
    for (size_t i = 0; i < Music().samples.size(); i++) {
        const SampleHeader& sample = Music().samples[i];
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        EXPECT_EQ(sample.finetune, 0);
        EXPECT_LE(sample.volume, kMaxVolume);
        // A loop length of 2 bytes is the format's way to say that the sample plays once; only a
        // greater one is a loop, and it must end inside the sample.
        if (sample.loopLength > 2) {
            looping++;
            EXPECT_LE(sample.loopStart + sample.loopLength, sample.length);
        } else {
            EXPECT_EQ(sample.loopStart, 0);
        }
    }
    EXPECT_EQ(looping, 1);
}

TEST(MusicModule, CellsUseOnlyTheMusicalEffectsAndEachOfThem) {
    std::set<int> used;
    for (const std::vector<Cell>& pattern : Music().patterns) {
        for (const Cell& cell : pattern) {
            // Effect 0 with a parameter is an arpeggio and counts as used; 0 with parameter 0 does
            // not.
            if (cell.effect != 0 || cell.param != 0) used.insert(cell.effect);  // 000 is no effect
        }
    }
    // The sets must be equal, so a new effect fails and so does one that is no longer used.
    // Effects B and D, which change the order of play, are not among them.
    EXPECT_EQ(used, (std::set<int>{0x0, 0x1, 0x2, 0x3, 0x4, 0xA, 0xC, 0xF}));
}

TEST(MusicModule, NotesArePeriodsOfTheFinetuneZeroScaleFrom640To120) {
    // Twelve entries further on the period is halved, which is one octave up: 640, 320, 160.
    const std::set<int> scale = {640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320, 302, 285, 269,
                                 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120};
    int notes = 0;
    for (const std::vector<Cell>& pattern : Music().patterns) {
        for (const Cell& cell : pattern) {
            if (cell.period == 0) continue;
            notes++;
            EXPECT_TRUE(scale.count(cell.period)) << "period " << cell.period;
        }
    }
    // A module without notes would pass the loop above, so at least one is required.
    EXPECT_GT(notes, 0);
}

TEST(MusicModule, SampleNumbersNameSamplesThatHaveData) {
    for (const std::vector<Cell>& pattern : Music().patterns) {
        for (const Cell& cell : pattern) {
            if (cell.sample == 0) continue;
            // Four bytes can name samples up to 255, so this must stop the test before the list of
            // 31 is indexed. Numbers start at 1 and the list at 0.
            ASSERT_LE(cell.sample, kSampleHeaders);
            EXPECT_GT(Music().samples[cell.sample - 1].length, 0) << "sample " << cell.sample;
        }
    }
}

// A note with effect C and no sample number changes the pitch of a sample
// that goes on playing: the channel must have a sample by then.
TEST(MusicModule, HasLegatoNotesOnChannelsThatArePlaying) {
    int legato = 0;
    // The last sample named on each channel, 0 while there is none. It is kept from one pattern to
    // the next, because a note may rely on a sample named much earlier.
    int sounding[kChannels] = {};
    ForEachPlayedRow(Music(), [&](int, int, const Cell* cells) {
        for (int channel = 0; channel < kChannels; channel++) {
            const Cell& cell = cells[channel];
            if (cell.sample) sounding[channel] = cell.sample;
            if (cell.period && !cell.sample && cell.effect == 0xC) {
                legato++;
                EXPECT_NE(sounding[channel], 0) << "legato note on silent channel " << channel;
            }
        }
    });
    EXPECT_GT(legato, 0);
}

// Row by row through the song with the F effects: it starts at speed 6 and
// tempo 125, comes back to them before it loops (the loop keeps them), and
// lasts one to two minutes.
TEST(MusicModule, StartsAndLoopsAtSpeed6Tempo125AndLastsOneToTwoMinutes) {
    int speed = kStartSpeed, tempo = kStartTempo;
    double seconds = 0.0;
    ForEachPlayedRow(Music(), [&](int position, int row, const Cell* cells) {
        // The row's effects are taken in before its time is added, so a new speed or tempo already
        // counts for its own row. If two channels set the same value, the one further right wins.
        for (int channel = 0; channel < kChannels; channel++) {
            const Cell& cell = cells[channel];
            if (cell.effect != 0xF) continue;
            if (position == 0 && row == 0) ADD_FAILURE() << "the first row sets speed or tempo";
            if (cell.param == 0) ADD_FAILURE() << "F00 at position " << position << " row " << row;
            // Effect F has two meanings: below 32 the parameter is the ticks per row, and from 32
            // up it is the tempo.
            if (cell.param < 32) speed = cell.param;
            else tempo = cell.param;
        }
        // Whole-number division in both steps. At tempo 125 it gives 44100 / 50 = 882 samples per
        // tick, so a row at speed 6 lasts 5292 samples or 0.12 seconds, and a pattern of 64 rows
        // 7.68 seconds.
        int samplesPerTick = kOutputRate / ((tempo * 2) / 5);
        seconds += static_cast<double>(speed) * samplesPerTick / kOutputRate;
    });
    // The loop starts again with whatever was set last, so the second round sounds like the first
    // only if both values are back.
    EXPECT_EQ(speed, kStartSpeed);
    EXPECT_EQ(tempo, kStartTempo);
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 120.0);
}

}  // namespace
