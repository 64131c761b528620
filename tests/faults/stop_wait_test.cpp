// The stop's bounded wait for the sound device's buffers, in runs of the whole
// intro as kzr-run makes them: on the headless host it is counted on the
// virtual clock, so a device that keeps its buffers costs the run the wait's
// limit there and no refresh: the run takes the refreshes the same run
// without the fault takes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tools/run/run_case.h"

namespace {

constexpr uint64_t kStopWaitMicroseconds = 2000000;  // the stop's limit: 2 s

struct StopCase {
    const char* args;  // kzr-run's
    unsigned frames;   // the refreshes the run takes: as many as the same run without the fault
    HeadlessBoundedWaits waits;
};

// F12 at frame N ends the run after refresh N + 1 (kzr_run_test pins it), with
// or without the fault.
const StopCase kStopCases[] = {
    {"--frames 100", 101, {1, 0, 0}},
    {"--no-sound-device --frames 100", 101, {0, 0, 0}},
    // The device keeps the two queued buffers: the wait runs out on the virtual clock.
    {"--fail waveOutReset:1 --frames 100", 101, {1, 1, kStopWaitMicroseconds}},
    // A refused write ends the stream; the next start stops the device first,
    // and F12 stops the new one: refused at the first stop, or at both.
    {"--fail waveOutWrite:5 --frames 300", 301, {2, 0, 0}},
    {"--fail waveOutReset:1 --fail waveOutWrite:5 --frames 300", 301, {2, 1, kStopWaitMicroseconds}},
    {"--fail waveOutReset:1+ --fail waveOutWrite:5 --frames 300", 301, {2, 2, 2 * kStopWaitMicroseconds}},
};

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// One run a process: the intro loads its music once.
class StopWait : public testing::TestWithParam<StopCase> {};

TEST_P(StopWait, IsCountedOnTheVirtualClock) {
    const StopCase& stop = GetParam();
    RunScript script;
    ASSERT_EQ(ParseScriptArguments(Words(stop.args), &script), "");
    PrepareRun(script);
    EXPECT_EQ(RunScriptedIntro(), 0);
    EXPECT_EQ(HeadlessFrames(), stop.frames) << "the wait takes no refresh";
    const HeadlessBoundedWaits waits = HeadlessWaitsSoFar();
    EXPECT_EQ(waits.made, stop.waits.made);
    EXPECT_EQ(waits.ranOut, stop.waits.ranOut);
    EXPECT_EQ(waits.microseconds, stop.waits.microseconds);
}

INSTANTIATE_TEST_SUITE_P(Runs, StopWait, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

}  // namespace
