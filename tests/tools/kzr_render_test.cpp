// kzr-render run as a program on small modules: the WAV and FLAC it writes
// against the player's own rendering, to a file and to a pipe, where the song
// ends, --info, the options, the progress bar and what it refuses.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kzr_version.h"
#include "player/loader.h"
#include "player/memory_output.h"
#include "player/render.h"
#include "tests/player/module_fixture.h"
#include "tests/tools/tool_run.h"

namespace {

// Each test builds a FixtureModule in memory, writes its image into the test's directory and
// starts the built program on it through a shell. What the program wrote is then compared with
// ExpectedPcm, which renders the same FixtureModule inside the test process, so the two sides
// share the player code but not the file handling. Lengths are counted in half-second buffers, the
// unit RenderBuffer gives. The in-process side collects its sound in the global memoryOutput,
// which has to be set up anew before each rendering. Exit codes tell the outcomes apart: 0 for
// success, even with a warning, 1 for an unusable input or output, 2 for a bad command line.
constexpr size_t kWavHeaderBytes = 44;
// Half a second of sound: 22050 frames of two 16-bit channels, 4 bytes a frame.
constexpr size_t kBufferBytes = 88200;

// The stream closes on return, so the bytes are in the file before a program is started on it. An
// empty vector still creates the file, with length 0, which the refusal test needs.
void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Counts line ends, not lines: a message without its final newline gives 0, so a check for 1 also
// demands that the line is finished.
int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Write and Path return names already quoted for the shell, ready to be joined into the argument
// text of Render. Code that opens a file itself uses dir / name instead, as the quotes would
// become part of the name.
class KzrRender : public ToolTest {
protected:
    RunResult Render(const std::string& args) { return RunIn(dir, Quote(KZR_RENDER) + " " + args); }

    std::string Write(const std::string& name, const FixtureModule& module) {
        WriteAll(dir / name, BuildImage(module));
        return Path(name);
    }
    std::string Path(const std::string& name) const { return Quote((dir / name).string()); }

};

// The module most tests render: two patterns, two looped samples, an arpeggio and a volume slide,
// so that a wrong order, tick or effect changes the bytes.
FixtureModule Song() {
    FixtureModule module;
    module.title = "render test";
    module.songLength = 2;
    module.orders[1] = 1;
    FixtureSample wave;
    // The values stay between -90 and 89, inside a signed byte. The loop below starts at byte 200
    // and is 400 bytes long, so it ends exactly at the 600th byte.
    for (int i = 0; i < 600; ++i) wave.data.push_back(static_cast<int8_t>((i * 29) % 180 - 90));
    wave.loopStartWords = 100;
    wave.loopLengthWords = 200;
    module.samples = {wave, ConstantLoop(40, 32, 30)};
    for (int row = 0; row < 64; row += 4) {
        CellAt(&module, 0, row, row % 4) = {1, 428 - row, 0x0, 0x37};
        CellAt(&module, 1, row, (row + 1) % 4) = {2, 214 + row, 0xA, 0x01};
    }
    // F with 140 sets the tempo, not the speed, as it is 32 or more. From the second pattern's row
    // 8 on the rows are shorter, and they stay so when the song starts over.
    CellAt(&module, 1, 8, 2) = {0, 0, 0xF, 140};
    return module;
}

// What the intro's player gives for the module, buffer after buffer, as WAV bytes.
std::string ExpectedPcm(const FixtureModule& module, int buffers) {
    PlayerPtr player = LoadFixture(module);
    std::vector<int16_t> samples;
    for (int b = 0; b < buffers; ++b) EXPECT_EQ(RenderToMemory(player.get(), &samples), 1);
    std::string bytes;
    for (int16_t s : samples) {
        bytes += static_cast<char>(s & 0xFF);
        bytes += static_cast<char>((s >> 8) & 0xFF);
    }
    return bytes;
}

// The lowest `bytes` bytes of the value, low byte first: Le(44100, 4) gives 44 AC 00 00. `bytes`
// must not be above 4, since a shift by 32 bits or more is undefined here.
std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The first length counts what follows it, the header's remaining 36 bytes and the data: one
// buffer gives 88236 there and 88200 in the data chunk. 176400 is bytes a second, 44100 frames of
// 4 bytes.
std::string ExpectedHeader(uint32_t dataBytes) {
    return "RIFF" + Le(36 + dataBytes, 4) + "WAVE" + "fmt " + Le(16, 4) + Le(1, 2) + Le(2, 2) + Le(44100, 4) +
           Le(176400, 4) + Le(4, 2) + Le(16, 2) + "data" + Le(dataBytes, 4);
}

// One length option and the number of half-second buffers it must give, rounded up.
struct LengthCase {
    const char* seconds;  // the option as given; empty: the default
    int buffers;
};

TEST_F(KzrRender, WritesTheIntrosSoundInWholeHalfSecondBuffers) {
    // 1.2 s is 2.4 buffers and becomes 3; 0.01 s still gives a whole one. 200 s is many times the
    // length of this 128-row song, so that case also covers the player starting the song over.
    const LengthCase cases[] = {
        {"--seconds 1.2", 3}, {"--seconds 0.5", 1}, {"--seconds=0.01", 1}, {"--seconds 2", 4}, {"--seconds 200", 400}};
    std::string in = Write("song.mod", Song());
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.seconds);
        RunResult run = Render(in + " " + Path("out.wav") + " " + c.seconds);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string wav = ReadAll(dir / "out.wav");
        uint32_t dataBytes = c.buffers * kBufferBytes;
        ASSERT_EQ(wav.size(), kWavHeaderBytes + dataBytes);
        EXPECT_EQ(wav.substr(0, kWavHeaderBytes), ExpectedHeader(dataBytes));
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings on a mismatch, up
        // to 35 MB each.
        EXPECT_TRUE(wav.substr(kWavHeaderBytes) == ExpectedPcm(Song(), c.buffers));
    }
}

TEST_F(KzrRender, OptionsMayStandAnywhere) {
    std::string in = Write("song.mod", Song());
    const std::string orders[] = {
        "--seconds 1 " + in + " " + Path("a.wav"),
        in + " --seconds 1 " + Path("a.wav"),
        in + " " + Path("a.wav") + " --seconds 1",
    };
    for (const std::string& args : orders) {
        SCOPED_TRACE(args);
        ASSERT_EQ(Render(args).exitCode, 0);
        std::string wav = ReadAll(dir / "a.wav");
        EXPECT_EQ(wav.size(), kWavHeaderBytes + 2 * kBufferBytes);
        // Without this a later order that wrote nothing would pass on the file of the one before.
        fs::remove(dir / "a.wav");
    }
}

TEST_F(KzrRender, WritesToFilesThatCannotSeek) {
    std::string in = Write("song.mod", Song());
    // Nothing can be read back from /dev/null, so the exit code and the silent standard error are
    // the whole check.
    RunResult run = Render(in + " /dev/null --seconds 3");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    RunResult piped = Render(in + " /dev/stdout --seconds 1");
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out.size(), kWavHeaderBytes + 2 * kBufferBytes);
    EXPECT_EQ(piped.out.substr(0, kWavHeaderBytes), ExpectedHeader(2 * kBufferBytes));
}

// A pipe cannot seek back to the header, so the header that goes out first
// must already hold the length: a reader of the stream sees every frame, and
// the same bytes as in a file.
TEST_F(KzrRender, StandardOutputIsAWavStreamWithItsLengthInTheHeader) {
    std::string in = Write("song.mod", Song());
    // The empty option lets the song's own end set the length, so the program has to work that out
    // before the first byte goes down the pipe.
    for (const char* length : {"--seconds 3", ""}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(Render(in + " " + Path("file.wav") + " " + length).exitCode, 0);
        // The exit code of a pipeline is that of its last command, here cat. A failure of the
        // renderer shows in standard error and in the comparison with the file.
        RunResult run = RunIn(dir, "(" + Quote(KZR_RENDER) + " " + in + " - " + length + " | cat >" + Path("stream.wav") + ")");
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        std::string file = ReadAll(dir / "file.wav"), stream = ReadAll(dir / "stream.wav");
        ASSERT_GT(file.size(), kWavHeaderBytes);
        EXPECT_EQ(stream.substr(0, kWavHeaderBytes), ExpectedHeader(static_cast<uint32_t>(file.size() - kWavHeaderBytes)));
        EXPECT_TRUE(stream == file);
        // What a reader of the stream gets: every frame, none beyond.
        RunResult read = RunIn(dir, "(cat " + Path("stream.wav") + " | python3 -c 'import sys, wave; "
                                    "w = wave.open(sys.stdin.buffer); print(w.getnframes(), len(w.readframes(1 << 30)))')");
        // For 3 seconds that is 529200 bytes of data, 132300 frames. The reader asks for far more
        // frames than there are, so its byte count shows what the stream really held.
        const size_t frames = (file.size() - kWavHeaderBytes) / 4;
        EXPECT_EQ(read.out, std::to_string(frames) + " " + std::to_string(frames * 4) + "\n") << read.err;
    }
}

TEST_F(KzrRender, WritesFlacWhenTheNameEndsSo) {
    std::string in = Write("song.mod", Song());
    // The format follows the end of the name, in capitals too.
    for (const char* name : {"out.flac", "OUT.FLAC"}) {
        SCOPED_TRACE(name);
        RunResult run = Render(in + " " + Path(name) + " --seconds 1.5");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadAll(dir / name).substr(0, 4), "fLaC");
        // libsndfile wants the format field zero when it opens a file for reading, hence the
        // braces.
        SF_INFO info{};
        SNDFILE* file = sf_open((dir / name).c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        ASSERT_EQ(info.frames, 3 * 22050);
        // Room for one frame more than the header announces. The read below asks for that extra
        // frame and must not get it, which shows that the header's count is the real one.
        std::vector<int16_t> samples(size_t(info.frames) * 2 + 2);
        EXPECT_EQ(sf_readf_short(file, samples.data(), info.frames + 1), info.frames);
        sf_close(file);
        samples.resize(size_t(info.frames) * 2);
        // The samples are taken as they lie in memory, which agrees with ExpectedPcm's low byte
        // first on a little-endian machine.
        std::string bytes(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
        EXPECT_TRUE(bytes == ExpectedPcm(Song(), 3)) << "lossless";
    }
}

// Songs of a few rows at speed 6 and tempo 125 (a row is 5292 frames) unless
// they set others, each with the frame at which it first comes back to a row
// it has played.
struct SongEndCase {
    // Names the case in a failure message.
    const char* name;
    FixtureModule module;
    const char* loops;      // the option, or ""
    const char* duration;   // --info's, to the first return
    int buffers;            // to the return asked for, plus the 1002-frame echo, in whole buffers
};

// Order k plays pattern k, so a pattern number given to CellAt is also the order position. The one
// note of each pattern sits in column 0 of row 0 and has no effect, which leaves the timing to the
// cells a case adds.
FixtureModule Orders(int songLength) {
    FixtureModule module;
    module.songLength = songLength;
    for (int k = 0; k < songLength; ++k) module.orders[k] = k;
    module.samples = {ConstantLoop(30, 64)};
    for (int k = 0; k < songLength; ++k) CellAt(&module, k, 0, 0) = {1, 428, 0, 0};
    return module;
}

std::vector<SongEndCase> SongEndCases() {
    std::vector<SongEndCase> cases;
    // 128 rows, then order 0 again: 677 376 frames.
    cases.push_back({"ends at the song length", Orders(2), "", "15.360", 31});
    // Speed 3 from the first row: 128 rows of 3 ticks of 882 frames.
    FixtureModule fast = Orders(2);
    CellAt(&fast, 0, 0, 1) = {0, 0, 0xF, 3};
    cases.push_back({"at speed 3", fast, "", "7.680", 16});
    // B01 on row 9 of order 1 goes back to its row 0: 74 rows; the second time round 84.
    FixtureModule jump = Orders(3);
    CellAt(&jump, 1, 9, 2) = {0, 0, 0xB, 1};
    cases.push_back({"B back", jump, "", "8.880", 18});
    cases.push_back({"B back, twice", jump, "--loops 2", "8.880", 21});
    cases.push_back({"B back, three times", jump, "--loops=3", "8.880", 23});
    // D10 on row 5 of the last order goes on at row 10 of order 0: 70 rows.
    FixtureModule brk = Orders(2);
    CellAt(&brk, 1, 5, 3) = {0, 0, 0xD, 0x10};
    cases.push_back({"D into a played row", brk, "", "8.400", 17});
    // D05 on row 2 of order 0 goes on at row 5 of order 1, not played yet;
    // B00 on its row 7 goes back to order 0 row 0: 3 + 3 rows.
    FixtureModule forward = Orders(3);
    CellAt(&forward, 0, 2, 0) = {0, 0, 0xD, 0x05};
    CellAt(&forward, 1, 7, 0) = {0, 0, 0xB, 0};
    cases.push_back({"D forward, then B", forward, "", "0.720", 2});
    // D00 on row 24 of the one order position: 25 rows, 132 300 frames, six
    // buffers exactly; the echo behind them takes a seventh.
    FixtureModule boundary = Orders(1);
    CellAt(&boundary, 0, 24, 1) = {0, 0, 0xD, 0x00};
    cases.push_back({"back on a buffer boundary", boundary, "", "3.000", 7});
    // E53 on row 32 sets sample 1's finetune for order 1's note; the search
    // plays it too, and the render still begins with the finetune as loaded.
    // The sample is a ramp, so that its pitch is heard.
    FixtureModule finetune = Orders(2);
    for (int i = 0; i < 64; ++i) finetune.samples[0].data[i] = static_cast<int8_t>(i * 4 - 128);
    CellAt(&finetune, 0, 32, 1) = {1, 0, 0xE, 0x53};
    cases.push_back({"E5y in the song", finetune, "", "15.360", 31});
    return cases;
}

TEST_F(KzrRender, PlaysTheSongToWhereItFirstComesBack) {
    for (const SongEndCase& c : SongEndCases()) {
        SCOPED_TRACE(std::string(c.name) + " " + c.loops);
        std::string in = Write("song.mod", c.module);
        RunResult info = Render("--info " + in);
        ASSERT_EQ(info.exitCode, 0) << info.err;
        // The line break before and the comma after pin the whole field, so 8.8801 or a nested key
        // would not match.
        EXPECT_NE(info.out.find("\n  \"duration\": " + std::string(c.duration) + ",\n"), std::string::npos) << info.out;
        RunResult run = Render(in + " " + Path("out.wav") + " " + c.loops);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::string wav = ReadAll(dir / "out.wav");
        ASSERT_EQ(wav.size(), kWavHeaderBytes + c.buffers * kBufferBytes);
        // The last buffer is not cut or faded at the song's end: what fills it is the player going
        // on into the next round.
        EXPECT_TRUE(wav.substr(kWavHeaderBytes) == ExpectedPcm(c.module, c.buffers));
    }
}

// 128 order positions of rows at speed 31 and tempo 32 (113 925 frames): the
// song would come back after 5.9 hours, beyond the 3-hour limit.
TEST_F(KzrRender, ASongThatDoesNotComeBackStopsAtTheLimit) {
    // The orders are left at 0, so all 128 positions play pattern 0. A position counts as new even
    // when its pattern has been heard, or the song would come back after 64 rows.
    FixtureModule module;
    module.songLength = 128;
    // 0x1F is the highest value F takes as a speed and 0x20 the lowest it takes as a tempo.
    // Together they make a row of 31 ticks, 3675 frames each.
    CellAt(&module, 0, 0, 0) = {0, 0, 0xF, 0x1F};
    CellAt(&module, 0, 0, 1) = {0, 0, 0xF, 0x20};
    std::string in = Write("slow.mod", module);
    RunResult info = Render("--info " + in);
    ASSERT_EQ(info.exitCode, 0);
    EXPECT_NE(info.out.find("\n  \"duration\": null,\n"), std::string::npos) << info.out;
    // The sound is counted by wc and never stored, as three hours come to 1 905 120 000 bytes.
    RunResult run = RunIn(dir, "(" + Quote(KZR_RENDER) + " " + in + " - | wc -c)");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::to_string(kWavHeaderBytes + 3 * 3600 * 2 * kBufferBytes) + "\n");
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
    EXPECT_NE(run.err.find("within 3 hours"), std::string::npos) << run.err;
}

// A song that comes back every 15.36 s, asked to do so 2^32 - 1 times: the
// length is capped at the limit, and the message says so, not that the song
// does not come back.
TEST_F(KzrRender, LoopsBeyondTheLimitAreCappedAndSaySo) {
    std::string in = Write("song.mod", Orders(2));
    // Uncapped, this would be 677376 frames times 4294967295, about 2.9 * 10^15, far more than 32
    // bits hold.
    RunResult run = RunIn(dir, "(" + Quote(KZR_RENDER) + " " + in + " - --loops 4294967295 | wc -c)");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, std::to_string(kWavHeaderBytes + 3 * 3600 * 2 * kBufferBytes) + "\n");
    EXPECT_EQ(run.err, "kzr-render: " + (dir / "song.mod").string() +
                           ": --loops 4294967295 lasts longer than 3 hours (the song first comes back after 15.36 s): "
                           "capped, rendering 3 hours\n");
}

// The older layout has 15 samples and no signature, so the loader must tell it by other means.
// Song uses samples 1 and 2 only and fits in both.
TEST_F(KzrRender, RendersTheFifteenSampleLayout) {
    FixtureModule module = Song();
    module.signature = "";
    std::string in = Write("old.mod", module);
    ASSERT_EQ(Render(in + " " + Path("old.wav") + " --seconds 1").exitCode, 0);
    EXPECT_TRUE(ReadAll(dir / "old.wav").substr(kWavHeaderBytes) == ExpectedPcm(module, 2));
}

TEST_F(KzrRender, InfoPrintsTheModuleAsJson) {
    FixtureModule module;
    module.title = std::string("a\"b\\c\x01\x7f\xe9z", 9);
    module.songLength = 3;
    module.orders[0] = 2;
    module.orders[127] = 1;
    FixtureSample first = ConstantLoop(1, 20, 48);
    first.name = "kick\tdrum";
    first.finetuneByte = 14;
    first.loopStartWords = 2;
    first.loopLengthWords = 6;
    module.samples = {first};
    std::string in = Write("info.mod", module);
    RunResult run = Render("--info " + in);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string orders = "2";
    for (int k = 1; k < 127; ++k) orders += ", 0";
    orders += ", 1";
    std::string expected = "{\n  \"title\": \"a\\\"b\\\\c\\u0001\\u007f\\u00e9z\",\n  \"signature\": \"M.K.\",\n"
                           "  \"channels\": 4,\n  \"sampleSlots\": 32,\n  \"songLength\": 3,\n"
                           "  \"orders\": [" + orders + "],\n  \"patternCount\": 3,\n  \"samples\": [\n"
                           "    {\"number\": 1, \"name\": \"kick\\u0009drum\", \"length\": 20, \"finetune\": -2, "
                           "\"volume\": 48, \"loopStart\": 4, \"loopLength\": 12}";
    for (int n = 2; n < 32; ++n) {
        expected += ",\n    {\"number\": " + std::to_string(n) +
                    ", \"name\": \"\", \"length\": 0, \"finetune\": 0, \"volume\": 64, \"loopStart\": 0, "
                    "\"loopLength\": 2}";
    }
    expected += "\n  ]\n}\n";
    expected.replace(expected.find("  \"orders\""), 0, "  \"duration\": 23.040,\n  \"ignoredEffects\": [],\n");
    EXPECT_EQ(run.out, expected);

    module.signature = "";
    module.samples.clear();
    RunResult old = Render(Write("old.mod", module) + " --info");
    ASSERT_EQ(old.exitCode, 0);
    EXPECT_NE(old.out.find("\"signature\": null,"), std::string::npos);
    EXPECT_NE(old.out.find("\"sampleSlots\": 16,"), std::string::npos);
    EXPECT_NE(old.out.find("{\"number\": 15,"), std::string::npos);
    EXPECT_EQ(old.out.find("{\"number\": 16,"), std::string::npos);
}

TEST_F(KzrRender, RefusesWhatIsNotAModuleWithOneLine) {
    std::vector<uint8_t> image = BuildImage(Song());
    WriteAll(dir / "empty.mod", {});
    // 1084 bytes are the complete header, up to and including the signature, with no pattern after
    // it.
    WriteAll(dir / "header.mod", std::vector<uint8_t>(image.begin(), image.begin() + 1084));
    // One byte short of the two patterns, each 64 rows of 4 cells of 4 bytes. Missing pattern data
    // is refused, while missing sample data is only warned about, as the cut.mod test shows.
    WriteAll(dir / "patterns.mod", std::vector<uint8_t>(image.begin(), image.begin() + 1084 + 2 * 1024 - 1));
    fs::create_directory(dir / "folder.mod");
    for (const char* name : {"missing.mod", "empty.mod", "header.mod", "patterns.mod", "folder.mod"}) {
        SCOPED_TRACE(name);
        for (const std::string& args : {Path(name) + " " + Path("out.wav"), "--info " + Path(name)}) {
            RunResult run = Render(args);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(CountLines(run.err), 1) << run.err;
            EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(fs::exists(dir / "out.wav"));
        }
    }
}

TEST_F(KzrRender, CutShortSamplesAreSaidAndRenderedAsSilence) {
    FixtureModule module = Song();
    std::vector<uint8_t> image = BuildImage(module);
    image.resize(image.size() - 50);
    WriteAll(dir / "cut.mod", image);
    RunResult run = Render(Path("cut.mod") + " " + Path("cut.wav") + " --seconds 1");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(CountLines(run.err), 1);
    EXPECT_NE(run.err.find("cut short"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("50"), std::string::npos) << run.err;
    // The same module with those bytes present as zeros sounds the same.
    image.resize(image.size() + 50, 0);
    PlayerPtr player = NewPlayer();
    ASSERT_EQ(LoadModuleImage(player.get(), image.data(), static_cast<DWORD>(image.size()), nullptr), 1);
    ResetSong(player.get());
    std::vector<int16_t> samples;
    for (int b = 0; b < 2; ++b) ASSERT_EQ(RenderToMemory(player.get(), &samples), 1);
    std::string wav = ReadAll(dir / "cut.wav");
    ASSERT_EQ(wav.size(), kWavHeaderBytes + 2 * kBufferBytes);
    EXPECT_EQ(std::memcmp(wav.data() + kWavHeaderBytes, samples.data(), 2 * kBufferBytes), 0);
}

TEST_F(KzrRender, OutputThatCannotBeOpenedIsOneLine) {
    std::string in = Write("song.mod", Song());
    RunResult run = Render(in + " " + Path("no/such/dir/out.wav"));
    // 1, not 2: the command line is well formed and it is the file that fails.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
}

TEST_F(KzrRender, BadUsageIsOneLine) {
    std::string in = Write("song.mod", Song());
    std::string out = Path("out.wav");
    // The numbers cover zero, negative, trailing text, nan, inf and values over the limit. 30000 s
    // is under the 86400 allowed but needs 5 292 000 000 bytes, more than the WAV header's 32-bit
    // length can hold.
    const std::string cases[] = {
        "",
        in,
        in + " " + out + " " + Path("third"),
        in + " " + out + " --seconds 0",
        in + " " + out + " --seconds -1",
        in + " " + out + " --seconds abc",
        in + " " + out + " --seconds 1x",
        in + " " + out + " --seconds nan",
        in + " " + out + " --seconds inf",
        in + " " + out + " --seconds 1e12",
        in + " " + out + " --seconds 86401",
        in + " " + out + " --seconds 30000",  // more than a WAV file holds
        in + " " + out + " --seconds",
        in + " " + out + " --loops 0",
        in + " " + out + " --loops 1.5",
        in + " " + out + " --loops -2",
        in + " " + out + " --loops",
        in + " " + out + " --loops 2 --seconds 3",
        "--bogus " + in + " " + out,
        "--info",
        "--info " + in + " " + out,
        "--info --seconds 2 " + in,
        "--info --loops 2 " + in,
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        RunResult run = Render(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        // rfind with position 0 looks at the start only, so this is a test for a prefix.
        EXPECT_EQ(run.err.rfind("kzr-render: ", 0), 0u) << run.err;
        EXPECT_EQ(CountLines(run.err), 1) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

TEST_F(KzrRender, HelpAndVersionGoToStandardOutput) {
    std::string in = Write("song.mod", Song());
    // The last form has a complete render on the line as well; the help wins and no file may
    // appear.
    for (const std::string& args : {std::string("--help"), std::string("-h"), "-h " + in + " " + Path("out.wav")}) {
        SCOPED_TRACE(args);
        RunResult run = Render(args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out.rfind("usage: kzr-render IN.mod OUT", 0), 0u) << run.out;
        for (const char* option : {"--loops N", "--seconds S", "--info", ".flac", "OUT -"})
            EXPECT_NE(run.out.find(option), std::string::npos) << option;
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
    RunResult version = Render("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("kzr-render ") + KZR_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

// On a terminal a render that takes more than a second draws the bar; the
// other tests, with standard error in a file, see none.
// Longer than the progress bar's quiet second.
constexpr auto kSlowReaderPause = std::chrono::milliseconds(1500);

TEST_F(KzrRender, ShowsProgressOnATerminalWhenTheRenderTakesAWhile) {
    // Unquoted, unlike what Write returns, because RunOnTerminal takes separate arguments and not
    // a shell line.
    std::string in = (dir / "song.mod").string();
    Write("song.mod", Song());
    // However fast the machine renders, the render takes more than the bar's
    // quiet second: it writes into a pipe that is not read for a while.
    const std::string out = (dir / "slow-reader").string();
    ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
    // Opening a FIFO waits for the other end, so the reader needs its own thread, started before
    // the program. Ten seconds are 1 764 000 bytes, far more than a pipe usually buffers, so the
    // program stays blocked in writing until the pause is over.
    std::thread reader([&out] {
        std::ifstream pipe(out, std::ios::binary);
        std::this_thread::sleep_for(kSlowReaderPause);
        pipe.ignore(std::numeric_limits<std::streamsize>::max());
    });
    RunResult run = RunOnTerminal(KZR_RENDER, {in, out, "--seconds", "10"});
    // Ends once the program has closed the pipe. It has to come before the assertions below: a
    // failed ASSERT returns at once, and destroying a thread not yet joined ends the whole test
    // process.
    reader.join();
    const std::string& shown = run.out;
    ASSERT_EQ(run.exitCode, 0) << shown;
    // The bar is the first thing shown, so no other text comes before it; the newline checked last
    // leaves the terminal on a fresh line.
    EXPECT_EQ(shown.find("\r["), 0u) << shown;
    EXPECT_NE(shown.find("] 10/10 s of sound"), std::string::npos) << shown;
    EXPECT_EQ(shown.back(), '\n');
}

}  // namespace
