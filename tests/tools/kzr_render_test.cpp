// kzr-render run as a program on small modules: the WAV it writes against the
// player's own rendering, --info, the options, and what it refuses.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "player/loader.h"
#include "player/memory_output.h"
#include "player/render.h"
#include "tests/player/module_fixture.h"
#include "tests/tools/tool_run.h"

namespace {

constexpr size_t kWavHeaderBytes = 44;
constexpr size_t kBufferBytes = 88200;

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class KzrRender : public ToolTest {
protected:
    RunResult Render(const std::string& args) { return RunIn(dir, Quote(KZR_RENDER) + " " + args); }

    std::string Write(const std::string& name, const FixtureModule& module) {
        WriteAll(dir / name, BuildImage(module));
        return Path(name);
    }
    std::string Path(const std::string& name) const { return Quote((dir / name).string()); }

};

FixtureModule Song() {
    FixtureModule module;
    module.title = "render test";
    module.songLength = 2;
    module.orders[1] = 1;
    FixtureSample wave;
    for (int i = 0; i < 600; ++i) wave.data.push_back(static_cast<int8_t>((i * 29) % 180 - 90));
    wave.loopStartWords = 100;
    wave.loopLengthWords = 200;
    module.samples = {wave, ConstantLoop(40, 32, 30)};
    for (int row = 0; row < 64; row += 4) {
        CellAt(&module, 0, row, row % 4) = {1, 428 - row, 0x0, 0x37};
        CellAt(&module, 1, row, (row + 1) % 4) = {2, 214 + row, 0xA, 0x01};
    }
    CellAt(&module, 1, 8, 2) = {0, 0, 0xF, 140};
    return module;
}

// What the intro's player gives for the module, buffer after buffer, as WAV bytes.
std::string ExpectedPcm(const FixtureModule& module, int buffers) {
    PlayerPtr player = LoadFixture(module);
    UseMemoryOutput();
    for (int b = 0; b < buffers; ++b) EXPECT_EQ(RenderBuffer(player.get()), 1);
    std::string bytes;
    for (int16_t s : memoryOutput.samples) {
        bytes += static_cast<char>(s & 0xFF);
        bytes += static_cast<char>((s >> 8) & 0xFF);
    }
    return bytes;
}

std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

std::string ExpectedHeader(uint32_t dataBytes) {
    return "RIFF" + Le(36 + dataBytes, 4) + "WAVE" + "fmt " + Le(16, 4) + Le(1, 2) + Le(2, 2) + Le(44100, 4) +
           Le(176400, 4) + Le(4, 2) + Le(16, 2) + "data" + Le(dataBytes, 4);
}

struct LengthCase {
    const char* seconds;  // the option as given; empty: the default
    int buffers;
};

TEST_F(KzrRender, WritesTheIntrosSoundInWholeHalfSecondBuffers) {
    const LengthCase cases[] = {{"--seconds 1.2", 3}, {"--seconds 0.5", 1}, {"--seconds=0.01", 1},
                                {"--seconds 2", 4},   {"", 120}};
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
        fs::remove(dir / "a.wav");
    }
}

TEST_F(KzrRender, WritesToFilesThatCannotSeek) {
    std::string in = Write("song.mod", Song());
    RunResult run = Render(in + " /dev/null --seconds 3");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    RunResult piped = Render(in + " /dev/stdout --seconds 1");
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.out.size(), kWavHeaderBytes + 2 * kBufferBytes);
    EXPECT_EQ(piped.out.substr(0, kWavHeaderBytes), ExpectedHeader(2 * kBufferBytes));
}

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
    WriteAll(dir / "header.mod", std::vector<uint8_t>(image.begin(), image.begin() + 1084));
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
    UseMemoryOutput();
    for (int b = 0; b < 2; ++b) ASSERT_EQ(RenderBuffer(player.get()), 1);
    std::string wav = ReadAll(dir / "cut.wav");
    ASSERT_EQ(wav.size(), kWavHeaderBytes + 2 * kBufferBytes);
    EXPECT_EQ(std::memcmp(wav.data() + kWavHeaderBytes, memoryOutput.samples.data(), 2 * kBufferBytes), 0);
}

TEST_F(KzrRender, OutputThatCannotBeOpenedIsOneLine) {
    std::string in = Write("song.mod", Song());
    RunResult run = Render(in + " " + Path("no/such/dir/out.wav"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(CountLines(run.err), 1) << run.err;
}

TEST_F(KzrRender, BadArgumentsGiveTheUsage) {
    std::string in = Write("song.mod", Song());
    std::string out = Path("out.wav");
    const std::string cases[] = {
        "",
        "--help",
        "-h " + in + " " + out,
        in,
        in + " " + out + " " + Path("third"),
        in + " " + out + " --seconds 0",
        in + " " + out + " --seconds -1",
        in + " " + out + " --seconds abc",
        in + " " + out + " --seconds 1x",
        in + " " + out + " --seconds nan",
        in + " " + out + " --seconds inf",
        in + " " + out + " --seconds 1e12",
        in + " " + out + " --seconds",
        "--bogus " + in + " " + out,
        "--info",
        "--info " + in + " " + out,
        "--info --seconds 2 " + in,
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        RunResult run = Render(args);
        EXPECT_GT(run.exitCode, 0);
        EXPECT_NE((run.out + run.err).find("usage: kzr-render"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

}  // namespace
