// kzr-run with /proc hidden (an empty file system over it, in a mount namespace
// of its own) prints the same JSON, stderr and exit status as with it, run after
// run: the headless host learns whether the sound's threads are idle from the
// threads themselves. The cases end where a host that did not wait for the
// player's thread would give other counts under load: where a buffer comes back
// (frames 80 and 140), and at the stop of a device that keeps its buffers.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/tool_run.h"

namespace {

constexpr int kRunsEach = 5;

// A command line run in a mount namespace of its own with /proc hidden.
std::string WithoutProc(const std::string& command) {
    return "unshare --mount --map-root-user sh -c "
           "'mount -t tmpfs none /proc && test ! -e /proc/self && exec \"$0\" \"$@\"' " +
           command;
}

const char* const kCases[] = {
    "--frames 80",
    "--frames 140",
    "--key 110:Escape",
    "--inactive 60:40 --frames 200",
    "--fail waveOutWrite:4 --frames 200",
    "--fail waveOutReset:1 --frames 80",
    "--fail waveOutReset:1+ --fail waveOutWrite:5 --frames 300",
    "--fail waveOutUnprepareHeader:3+ --frames 200",
    "--no-sound-device --frames 60",
};

class KzrRunWithoutProc : public ToolTest, public testing::WithParamInterface<const char*> {};

TEST_P(KzrRunWithoutProc, GivesWhatItGivesWithProc) {
    const std::string args = GetParam();
    const RunResult probe = RunIn(dir, WithoutProc("true"));
    ASSERT_EQ(probe.exitCode, 0) << "no mount namespace with /proc hidden: " << probe.err;
    const RunResult seen = RunIn(dir, Quote(KZR_RUN) + " " + args);
    ASSERT_EQ(seen.exitCode, 0) << seen.err;
    for (int run = 0; run < kRunsEach; run++) {
        const RunResult hidden = RunIn(dir, WithoutProc(Quote(KZR_RUN) + " " + args));
        EXPECT_EQ(hidden.exitCode, seen.exitCode) << "run " << run;
        EXPECT_EQ(hidden.out, seen.out) << "run " << run;
        EXPECT_EQ(hidden.err, seen.err) << "run " << run;
    }
}

// The host's own checks of a refresh that waits for a late answer (a worker
// busy for a while after each return) and of one that goes on when none
// comes, with /proc hidden.
class HeadlessWithoutProc : public ToolTest {};

TEST_F(HeadlessWithoutProc, WaitsForALateAnswerAndGoesOnWithoutOne) {
    // A generous guard: a host that does not wait lets the worker's refill
    // miss the device, and the check may wait for a return that never comes.
    const std::string checks = "--gtest_filter='*ARefreshThatReturnsABufferWaitsForTheNext*:*ARefreshGoesOnWhenNoAnswerComes'";
    const RunResult run = RunIn(dir, "timeout 120 " + WithoutProc(Quote(KZR_HEADLESS_CAPTURE_TESTS) + " " + checks));
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 3 tests."), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, KzrRunWithoutProc, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return "Case" + std::to_string(info.index);
                         });

}  // namespace
