// kzr-run run as a program: its JSON for plain, scripted and faulty runs,
// its list of refusable calls, and what it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/intro_run.h"
#include "tests/tools/tool_run.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// The number of a JSON field; -1 when it is not there.
long Field(const std::string& json, const std::string& name) {
    // Takes the first match of the quoted name, a colon without spaces and digits. A field that
    // holds true, a string or a negative number therefore also gives -1. The name goes into the
    // pattern unescaped.
    std::smatch match;
    if (!std::regex_search(json, match, std::regex("\"" + name + "\":(\\d+)"))) return -1;
    return std::stol(match[1]);
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

class KzrRun : public ToolTest {
protected:
    // Runs the program with args added unquoted, so one string can hold several options. After a
    // normal run that succeeded, the output must also parse as JSON, which checks every test's
    // runs without a line of their own.
    RunResult Run(const std::string& args) {
        RunResult result = RunIn(dir, Quote(KZR_RUN) + " " + args);
        // These three options print plain text, and a failed run prints no result, so neither goes
        // to the JSON parser.
        if (result.exitCode == 0 && !args.starts_with("--list-calls") && !args.starts_with("--help") &&
            !args.starts_with("--version")) {
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes the file before Python opens it.
            std::ofstream(dir / "out.json") << result.out;
            // json.load raises an error on anything but white space after the first value, so exit
            // code 0 also rules out a second object. EXPECT is used because ASSERT cannot stand in
            // a function that returns a value.
            EXPECT_EQ(RunIn(dir, "python3 -c 'import json,sys; json.load(open(sys.argv[1]))' " +
                                     Quote((dir / "out.json").string()))
                          .exitCode,
                      0)
                << "not one JSON object: " << result.out;
        }
        return result;
    }
};

TEST_F(KzrRun, APlainRunEndsByF12AndLeavesNothing) {
    // The pass that takes the closing key is still counted, so --frames 120 reports 121 frames.
    // The other tests rely on the same extra one.
    RunResult run = Run("--frames 120");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The comma or brace after a value pins its end: "frames":121, does not match 1210.
    for (const char* field :
         {"\"exitCode\":0,", "\"frames\":121,", "\"hung\":false,", "\"boxes\":[],", "\"beeps\":0,",
          "\"WaitForVerticalBlank\":121", "\"waveOutOpen\":1", "\"liveObjects\":0,", "\"liveBlocks\":0,",
          "\"deviceOpen\":false,", "\"modeHeld\":false}"})
        EXPECT_THAT(run.out, HasSubstr(field));
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << "one line";
}

TEST_F(KzrRun, EscapeFadesAndAClickActsOnRelease) {
    // The clock goes on through the exit fade: its uploads take 2 ms each.
    RunResult escape = Run("--key 60:Escape");
    // The key at 60 ends the normal passes and the fade adds its own refreshes.
    // ExitFadeRefreshes() works out that number, so the test holds no fixed total.
    EXPECT_THAT(escape.out, HasSubstr("\"frames\":" + std::to_string(60 + ExitFadeRefreshes()) + ","));
    EXPECT_THAT(escape.out, HasSubstr("\"SetEntries\":315")) << "59 frames of cycling and 256 fade passes";
    RunResult click = Run("--click 60 --frames 200");
    EXPECT_EQ(Field(click.out, "frames"), 61 + ExitFadeRefreshes()) << "the release is taken one pass after the press";
    // 65 and 0x41 are the same key code, so this also shows that --key takes decimal and
    // hexadecimal numbers.
    RunResult otherKey = Run("--key 30:65 --key 40:0x41 --frames 90");
    EXPECT_THAT(otherKey.out, HasSubstr("\"frames\":91,")) << "keys other than Escape and F12 do nothing";
}

TEST_F(KzrRun, InactivityDelaysTheMusic) {
    // The clock runs on while the window is inactive: 301 frames are counted, but the 100 inactive
    // ones wait for no blank, which leaves 201.
    RunResult run = Run("--inactive 10:100 --frames 300");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.out, HasSubstr("\"frames\":301,"));
    EXPECT_THAT(run.out, HasSubstr("\"WaitForVerticalBlank\":201")) << "nothing drawn for 100 refreshes";
}

// The music keeps step with the clock: from its start at frame 50 every half
// second played (30 refreshes) has been replaced by a new buffer, and the same
// arguments print the same JSON again.
TEST_F(KzrRun, TheCallsFollowTheMusicPlayedAndRepeat) {
    constexpr long kMusicStart = 50;
    constexpr long kRefreshesPerBuffer = 30;
    // The inactive stretch begins at 100, after the music's start at 50, so the start frame used
    // below holds for all three runs.
    for (const char* args : {"--frames 600 --key 560:Escape", "--frames 1000", "--inactive 100:50 --frames 700"}) {
        SCOPED_TRACE(args);
        RunResult run = Run(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        // The division drops a buffer still playing. With 1001 frames, (1001 - 50) / 30 gives 31
        // returned buffers, hence 33 writes and 33 frees.
        const long returned = (Field(run.out, "frames") - kMusicStart) / kRefreshesPerBuffer;
        EXPECT_EQ(Field(run.out, "waveOutWrite"), 2 + returned) << "the two first buffers and one per return";
        EXPECT_EQ(Field(run.out, "GlobalFree"), 2 + returned);
        // The whole output is compared, so any value that changes between two equal runs, such as
        // a real time or an address, would fail here.
        EXPECT_EQ(Run(args).out, run.out);
    }
}

TEST_F(KzrRun, RefusedCallsGiveThePlatformsCodesAndItsReports) {
    // The number after the colon says which call is refused, counted from 1. The tool still exits
    // with 0, because a failure inside the intro is a result to report in the JSON.
    RunResult display = Run("--fail SetDisplayMode:1");
    ASSERT_EQ(display.exitCode, 0);
    // The doubled backslash is deliberate: the JSON holds a backslash and an n, its escape for the
    // line break in the message.
    EXPECT_THAT(display.out, HasSubstr("\"boxes\":[\"Direct Draw Init Failed (8876001e)\\n\"]"));
    EXPECT_THAT(display.out, HasSubstr("\"beeps\":1,"));
    EXPECT_THAT(display.out, HasSubstr("\"frames\":0,"));

    // The plus refuses the tenth call and all later ones. With 61 uploads that makes 61 - 10 + 1 =
    // 52 beeps; without the plus only the tenth fails and one beep is left.
    RunResult uploads = Run("--fail SetEntries:10+ --frames 60");
    EXPECT_EQ(Field(uploads.out, "beeps"), 52) << "uploads 10 to 61 refused, one beep each";
    RunResult once = Run("--fail SetEntries:10 --frames 60");
    EXPECT_THAT(once.out, HasSubstr("\"beeps\":1,"));

    // Here --frames 52 gives 53 frames, so the start is tried three times, and each try leaves one
    // message box and one beep.
    RunResult silent = Run("--no-sound-device --frames 52");
    EXPECT_EQ(Occurrences(silent.out, "\"Failed to write block to device\""), 3u) << "a start before frames 51 to 53";
    EXPECT_EQ(Field(silent.out, "beeps"), 3);
    EXPECT_THAT(silent.out, HasSubstr("\"deviceOpen\":false,"));
}

TEST_F(KzrRun, ARefusedResetKeepsTheQueuedBuffersAndTheRunStillEnds) {
    // Follows what one refused reset leads to: buffers stay queued, so their blocks stay allocated
    // and the device stays open, yet the run must come to its end and exit with 0.
    RunResult run = Run("--fail waveOutReset:1 --frames 100");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.out, HasSubstr("\"hung\":false,"));
    EXPECT_GE(Field(run.out, "liveBlocks"), 1) << "the buffers the device kept";
    EXPECT_LE(Field(run.out, "liveBlocks"), 2);
    EXPECT_THAT(run.out, HasSubstr("\"deviceOpen\":true,")) << "a device with buffers cannot be closed";
    // The note about the kept buffers goes to standard error, so the JSON on standard output stays
    // a single object.
    EXPECT_THAT(run.err, HasSubstr("kept its buffers"));
}

TEST_F(KzrRun, LostSurfacesStopThePresents) {
    // Losing the surfaces must not end the loop or leak: the blit calls go on to the last frame
    // and all objects are still released.
    RunResult run = Run("--lose-surfaces 10 --frames 100");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.out, HasSubstr("\"BltFast\":102")) << "every frame still tries";
    EXPECT_THAT(run.out, HasSubstr("\"liveObjects\":0,"));
}

TEST_F(KzrRun, ListsTheRefusableCalls) {
    RunResult list = Run("--list-calls");
    ASSERT_EQ(list.exitCode, 0);
    std::istringstream lines(list.out);
    std::vector<std::string> names;
    for (std::string name; std::getline(lines, name);) names.push_back(name);
    // Whole lines are compared, so "Lock" is not taken as found just because "Unlock" is listed.
    for (const char* name : {"Lock", "Unlock", "BltFast", "WaitForVerticalBlank", "SetPalette", "RegisterClassA",
                             "ShowWindow", "UpdateWindow", "DestroyWindow", "PostMessageA", "waveOutPrepareHeader",
                             "waveOutUnprepareHeader", "waveOutReset", "waveOutClose", "GlobalUnlock", "GlobalFree"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // The bad usage test below keeps the same rule from the other side: --fail PeekMessageA:1 is
    // refused.
    EXPECT_EQ(std::find(names.begin(), names.end(), "PeekMessageA"), names.end()) << "it has no failure of its own";
}

TEST_F(KzrRun, HelpVersionAndBadUsage) {
    RunResult help = Run("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: kzr-run"));
    RunResult version = Run("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.starts_with("kzr-run ")) << version.out;
    // In order: an unknown call, a call that cannot be refused, a call number below 1, a missing
    // number, a value that is no number, an unknown key name, half a pair, a missing value, an
    // unknown option and a stray word.
    for (const char* bad : {"--fail Nothing:1", "--fail PeekMessageA:1", "--fail Lock:0", "--fail Lock", "--frames x",
                            "--key 10:Space", "--inactive 10", "--frames", "--bogus 1", "extra"}) {
        RunResult run = Run(bad);
        EXPECT_EQ(run.exitCode, 1) << bad;
        // Exactly one line break means one message per mistake, with no usage text after it.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << bad << ": " << run.err;
        EXPECT_THAT(run.out, Not(HasSubstr("{"))) << bad;
    }
}

}  // namespace
