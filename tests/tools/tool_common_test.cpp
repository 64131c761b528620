// What the tools share: their command lines (options, whole numbers, endings),
// JSON strings, full writes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/json.h"
#include "tools/common/options.h"
#include "tools/common/text.h"
#include "tools/common/write_all.h"

namespace {

// Checks the shared helpers from outside, by exact results. ParseWhole, JsonString and
// ParseCommandLine each run over a table whose rows pair an input with what must come back,
// EndsWith is checked call by call, and WriteAll writes to a temporary file and then to a pipe.
// The tests hand nothing to each other, but the one for WriteAll sets SIGPIPE to be ignored and
// leaves the process that way.
struct WholeCase {
    const char* text;
    unsigned limit;
    int base;
    bool taken;
    unsigned value;
};

TEST(ToolCommon, ParseWholeTakesOnlyDigitsUpToTheLimit) {
    // The limit itself is allowed: under 10, "10" passes and "11" does not. 4294967296 is one past
    // a 32-bit UINT_MAX, where arithmetic that wraps would arrive at 0 and look valid. Base 16
    // takes both cases of the letters but no "0x" in front.
    const WholeCase cases[] = {
        {"0", 10, 10, true, 0},
        {"10", 10, 10, true, 10},
        {"11", 10, 10, false, 0},
        {"4294967295", UINT_MAX, 10, true, UINT_MAX},
        {"4294967296", UINT_MAX, 10, false, 0},
        {"99999999999999999999999", UINT_MAX, 10, false, 0},
        {"007", 10, 10, true, 7},
        {"", 10, 10, false, 0},
        {"-1", 10, 10, false, 0},
        {"+1", 10, 10, false, 0},
        {" 1", 10, 10, false, 0},
        {"1 ", 10, 10, false, 0},
        {"1.5", 10, 10, false, 0},
        {"1e3", 10000, 10, false, 0},
        {"a", 100, 10, false, 0},
        {"7b", 0xFF, 16, true, 0x7B},
        {"7B", 0xFF, 16, true, 0x7B},
        {"100", 0xFF, 16, false, 0},
        {"0x7b", 0xFF, 16, false, 0},
    };
    for (const WholeCase& c : cases) {
        // No row expects 12345, so a refused text that still wrote to the value would show.
        unsigned value = 12345;
        EXPECT_EQ(ParseWhole(c.text, c.limit, &value, c.base), c.taken) << "'" << c.text << "' base " << c.base;
        EXPECT_EQ(value, c.taken ? c.value : 12345u) << "'" << c.text << "': a refused text leaves the value";
    }
}

TEST(ToolCommon, EndsWithComparesWithoutCase) {
    EXPECT_TRUE(EndsWith("song.flac", ".flac"));
    EXPECT_TRUE(EndsWith("SONG.FLAC", ".flac"));
    EXPECT_TRUE(EndsWith(".mp4", ".mp4"));
    // The text is shorter than the ending, so the lengths must be compared before the characters.
    // An empty ending fits any text.
    EXPECT_FALSE(EndsWith("mp4", ".mp4"));
    EXPECT_FALSE(EndsWith("song.flac.wav", ".flac"));
    EXPECT_FALSE(EndsWith("", ".mkv"));
    EXPECT_TRUE(EndsWith("anything", ""));
}

TEST(ToolCommon, JsonStringsArePlainAsciiWithOneRule) {
    const struct {
        // A std::string, because one row has a NUL inside: its length of 5 keeps the '!' that a
        // plain literal would lose.
        std::string text;
        const char* json;
    } cases[] = {
        {"plain text", "\"plain text\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nbreak", "\"line\\nbreak\""},
        {"tab\tbell\a", "\"tab\\u0009bell\\u0007\""},
        {std::string("nul\0!", 5), "\"nul\\u0000!\""},
        {"\x7E\x7F\xE9\xFF", "\"~\\u007f\\u00e9\\u00ff\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json);
    EXPECT_EQ(JsonString("cut", 2), "\"cu\"");
}

TEST(ToolCommon, WriteAllWritesEverythingOrTellsWhy) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::vector<char> data(3 << 20);
    // As 7 is odd, the bytes run through all 256 values before they repeat, so lost or shifted
    // data shows in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    int error = 0;
    ASSERT_TRUE(WriteAll(fileno(file), data.data(), data.size(), &error));
    // One byte more than was written: if the file were longer than the data, fread would return a
    // larger count. The spare byte goes before the comparison.
    std::vector<char> back(data.size() + 1);
    std::rewind(file);
    EXPECT_EQ(std::fread(back.data(), 1, back.size(), file), data.size());
    back.pop_back();
    EXPECT_TRUE(back == data);
    std::fclose(file);

    // A pipe nobody reads: the write fails with EPIPE (the signal ignored).
    std::signal(SIGPIPE, SIG_IGN);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The read end must be closed before the write; with it open, 16 bytes would fit into the
    // pipe's buffer and the write would succeed.
    close(ends[0]);
    EXPECT_FALSE(WriteAll(ends[1], data.data(), 16, &error));
    EXPECT_EQ(error, EPIPE);
    EXPECT_FALSE(WriteAll(ends[1], data.data(), 16)) << "the error is optional";
    close(ends[1]);
}

struct CommandLineCase {
    std::vector<std::string> args;
    // Empty when the arguments are accepted.
    std::string problem;
    std::string options;  // name=value, ... as parsed
    std::string operands;  // joined by '|'
    bool help;
    bool version;
};

TEST(ToolCommon, CommandLinesAreTakenOneWay) {
    // The flag says whether an option takes a value, and so whether it uses up the next argument:
    // in "a --seconds 3 b" the 3 goes to the option, and a and b stay operands.
    const std::vector<KnownOption> known = {{"--seconds", true}, {"--info", false}};
    const CommandLineCase cases[] = {
        {{"a", "--seconds", "3", "b"}, "", "--seconds=3", "a|b", false, false},
        {{"--seconds=2.5", "--info"}, "", "--seconds=2.5 --info=", "", false, false},
        {{"--seconds", "-1"}, "", "--seconds=-1", "", false, false},  // a value may start with '-'
        {{"-", "--", "--info", "-h"}, "", "", "-|--info|-h", false, false},
        {{"--seconds"}, "--seconds needs a value", "", "", false, false},
        {{"--info=yes"}, "--info takes no value", "", "", false, false},
        {{"--x", "--y"}, "unknown option '--x'", "", "", false, false},
        {{"--x=1"}, "unknown option '--x'", "", "", false, false},
        {{"-i"}, "unknown option '-i'", "", "", false, false},
        {{"--x", "-h"}, "unknown option '--x'", "", "", true, false},  // the help is still seen
        {{"-V", "--help"}, "", "", "", true, true},
        {{"--version"}, "", "", "", false, true},
    };
    for (const CommandLineCase& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) joined += arg + " ";
        SCOPED_TRACE(joined);
        CommandLine line;
        EXPECT_EQ(ParseCommandLine(c.args, known, &line), c.problem);
        std::string options, operands;
        // An option without a value still gets its "=", so --info appears as "--info=" in the
        // table.
        for (const GivenOption& option : line.options) options += (options.empty() ? "" : " ") + option.name + "=" + option.value;
        for (const std::string& operand : line.operands) operands += (operands.empty() ? "" : "|") + operand;
        // After a problem the options and operands are left unchecked, but help and version are
        // compared in every row.
        if (c.problem.empty()) {
            EXPECT_EQ(options, c.options);
            EXPECT_EQ(operands, c.operands);
        }
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
    }
}

}  // namespace
