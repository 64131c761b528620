// The fault sweep (docs/reliability.md): every refusable platform call,
// refused at each of its occurrences in the moments that matter, once and from
// then on; of a call made more than eight times in one moment (the exit fade's
// uploads), the first three and the last three. Each case is one run in a
// process of its own and must end cleanly, holding nothing but what the refused
// call itself keeps. The cases come from the call logs of a few base runs; a
// failure gives the kzr-run arguments that repeat it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tools/run/run_case.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr unsigned kEndSlack = 30;         // refreshes a run may take to end after its last input
constexpr int kOverrunExitCode = 99;       // the quit the host posts when a run has not ended by then
constexpr auto kCaseWallLimit = std::chrono::seconds(30);  // far beyond a run, even under a sanitizer
constexpr unsigned kKeptBuffersPerReset = 2;  // the two queued buffers a refused reset leaves on the device
// Of a call repeated more than this in one moment (the exit fade's 256
// uploads), the first and the last kSampledRepeats occurrences are refused.
constexpr size_t kMostOccurrences = 8;
constexpr size_t kSampledRepeats = 3;
constexpr unsigned kBackgroundChangeFrame = 526;
constexpr unsigned kShowEnd = kBackgroundChangeFrame + 34;  // Escape a little after the first background change
constexpr unsigned kQuickEnd = 100;                          // F12 while the music streams

constexpr int kLeakExitCode = 23;  // LeakSanitizer's own

// Ends a child run. Under AddressSanitizer the leak check runs first, while the
// stand-in's tables still hold what the refused calls kept; otherwise exit()
// lets ThreadSanitizer give a run with reports its failing status.
[[noreturn]] void EndChild() {
#if defined(__SANITIZE_ADDRESS__)
    _exit(__lsan_do_recoverable_leak_check() ? kLeakExitCode : 0);
#else
    std::exit(0);
#endif
}

// A run in a child process: what it left, and for a base run its call log.
struct ChildRun {
    bool timedOut = false;
    int status = 0;  // from waitpid
    RunOutcome outcome;
    std::vector<std::string> log;
};

std::string Serialize(const RunOutcome& outcome, const std::vector<std::string>& log) {
    std::ostringstream out;
    out << outcome.exitCode << ' ' << outcome.frames << ' ' << outcome.liveObjects << ' ' << outcome.liveBlocks << ' '
        << outcome.deviceOpen << ' ' << outcome.modeHeld << ' ' << outcome.calls.size() << '\n';
    for (const auto& [name, count] : outcome.calls) out << name << ' ' << count << '\n';
    for (const std::string& name : log) out << name << '\n';
    return out.str();
}

void Deserialize(const std::string& text, ChildRun* run) {
    std::istringstream in(text);
    RunOutcome& o = run->outcome;
    size_t names = 0;
    in >> o.exitCode >> o.frames >> o.liveObjects >> o.liveBlocks >> o.deviceOpen >> o.modeHeld >> names;
    for (size_t i = 0; i < names; i++) {
        std::string name;
        unsigned count = 0;
        in >> name >> count;
        o.calls[name] = count;
    }
    for (std::string name; in >> name;) run->log.push_back(name);
}

void WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

// The intro on `script`, ended by a quit at `quitFrame` if it has not ended by then.
ChildRun RunInChild(const RunScript& script, unsigned quitFrame, bool keepLog) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::abort();
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        PrepareRun(script);
        HeadlessRecord(keepLog);  // the ordered call log, for the base runs
        HeadlessInputAtFrame(quitFrame, WM_QUIT, kOverrunExitCode, 0);
        const int exitCode = RunScriptedIntro();
        WriteAll(pipeFds[1], Serialize(TakeOutcome(exitCode, false), keepLog ? HeadlessCalls() : std::vector<std::string>{}));
        close(pipeFds[1]);
        EndChild();
    }
    close(pipeFds[1]);
    ChildRun run;
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kCaseWallLimit;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{pipeFds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
            run.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    waitpid(child, &run.status, 0);
    Deserialize(text, &run);
    return run;
}

// A base run and the moments of it whose calls are refused.
struct Moment {
    const char* name;
    size_t first, last;  // positions in the base run's call log, both included
};

struct Base {
    const char* name;
    RunScript script;
    unsigned endFrame;  // of its last input
    std::vector<Moment> (*moments)(const std::vector<std::string>& log, unsigned endFrame);
};

size_t Nth(const std::vector<std::string>& log, const std::string& name, unsigned nth, size_t from = 0) {
    for (size_t i = from; i < log.size(); i++) {
        if (log[i] == name && --nth == 0) return i;
    }
    return log.size();
}

size_t NextFrameWait(const std::vector<std::string>& log, size_t from) { return Nth(log, "WaitForVerticalBlank", 1, from); }

// The first frame that locks the back buffer twice: a background change.
Moment BackgroundChange(const std::vector<std::string>& log) {
    size_t frameStart = NextFrameWait(log, 0) + 1;
    unsigned locks = 0;
    for (size_t i = frameStart; i < log.size(); i++) {
        if (log[i] == "Lock" && ++locks == 2) return {"the background change", frameStart, NextFrameWait(log, i)};
        if (log[i] == "WaitForVerticalBlank") {
            frameStart = i + 1;
            locks = 0;
        }
    }
    return {"the background change", log.size(), log.size()};
}

Moment Start(const std::vector<std::string>& log) { return {"the start", 0, NextFrameWait(log, 0)}; }

Moment MusicStart(const std::vector<std::string>& log) {
    const size_t open = Nth(log, "waveOutOpen", 1);
    return {"the music's start", open, NextFrameWait(log, open)};
}

Moment End(const std::vector<std::string>& log, unsigned endFrame) {
    return {"the end", Nth(log, "WaitForVerticalBlank", endFrame) + 1, log.size() - 1};
}

std::vector<Moment> ShowMoments(const std::vector<std::string>& log, unsigned endFrame) {
    return {Start(log), MusicStart(log),
            {"the first returned buffer", Nth(log, "waveOutUnprepareHeader", 1), Nth(log, "waveOutWrite", 3)},
            BackgroundChange(log), End(log, endFrame)};
}

std::vector<Moment> QuickMoments(const std::vector<std::string>& log, unsigned endFrame) { return {End(log, endFrame)}; }

std::vector<Moment> WholeRun(const std::vector<std::string>& log, unsigned) { return {{"the run", 0, log.size() - 1}}; }

// A refused write at the start: the report and the next start, which stops the drained device.
std::vector<Moment> RestartMoments(const std::vector<std::string>& log, unsigned) {
    const size_t secondOpen = Nth(log, "waveOutOpen", 2);
    return {{"the failed start and the next", Nth(log, "waveOutOpen", 1), NextFrameWait(log, secondOpen)}};
}

// The key at `frame`; kzr-run's closing F12 comes only after the quit that
// ends a run which did not end by itself.
RunScript EndingWith(unsigned frame, WPARAM key, std::vector<RunRefusal> refusals = {}) {
    RunScript script;
    script.keys = {{frame, key}};
    script.frames = frame + kEndSlack + 1;
    script.refusals = std::move(refusals);
    return script;
}

std::vector<Base> Bases() {
    return {
        {"show", EndingWith(kShowEnd, VK_ESCAPE), kShowEnd, ShowMoments},
        {"quick", EndingWith(kQuickEnd, VK_F12), kQuickEnd, QuickMoments},
        {"no display", EndingWith(kQuickEnd, VK_F12, {{"SetDisplayMode", 1, false}}), kQuickEnd, WholeRun},
        {"refused write", EndingWith(kQuickEnd, VK_F12, {{"waveOutWrite", 2, false}}), kQuickEnd, RestartMoments},
    };
}

struct SweepCase {
    RunScript script;
    unsigned endFrame;
    std::string where;
    RunRefusal refusal;
};

// The refusable calls of `family` at each of their occurrences in the base's moments.
void AddCases(const Base& base, const std::vector<std::string>& log, const std::string& family,
              std::vector<SweepCase>* cases) {
    std::set<std::pair<std::string, unsigned>> taken;
    for (const Moment& moment : base.moments(log, base.endFrame)) {
        ASSERT_LT(moment.first, log.size()) << base.name << ": " << moment.name << " not found";
        std::vector<std::pair<std::string, unsigned>> occurrences;
        std::map<std::string, unsigned> counts;
        for (size_t i = 0; i <= std::min(moment.last, log.size() - 1); i++) {
            const unsigned nth = ++counts[log[i]];
            const HeadlessCall* call = HeadlessFindCall(log[i]);
            if (i >= moment.first && call && call->refusable && call->family == family) occurrences.push_back({log[i], nth});
        }
        std::map<std::string, std::vector<unsigned>> byName;
        for (const auto& [name, nth] : occurrences) byName[name].push_back(nth);
        for (auto& [name, nths] : byName) {
            if (nths.size() > kMostOccurrences) nths.erase(nths.begin() + kSampledRepeats, nths.end() - kSampledRepeats);
            for (unsigned nth : nths) {
                if (!taken.insert({name, nth}).second) continue;
                for (bool onward : {false, true}) {
                    SweepCase sweepCase{base.script, base.endFrame,
                                        std::string(base.name) + " run, " + moment.name, {name, nth, onward}};
                    sweepCase.script.refusals.push_back(sweepCase.refusal);
                    cases->push_back(sweepCase);
                }
            }
        }
    }
}

// How many calls the case refused, from what its run made.
unsigned Refused(const SweepCase& sweepCase, const RunOutcome& outcome) {
    auto made = outcome.calls.find(sweepCase.refusal.name);
    const unsigned calls = made == outcome.calls.end() ? 0 : made->second;
    if (calls < sweepCase.refusal.nth) return 0;
    return sweepCase.refusal.onward ? calls - sweepCase.refusal.nth + 1 : 1;
}

// What a refusal may leave behind: a refused free keeps its block; a refused
// reset leaves the queued buffers on a device that then cannot be closed; a
// refused close leaves the device open.
void ExpectEndedCleanly(const SweepCase& sweepCase, const ChildRun& run) {
    const RunOutcome& o = run.outcome;
    SCOPED_TRACE("refused " + sweepCase.refusal.name + " #" + std::to_string(sweepCase.refusal.nth) +
                 (sweepCase.refusal.onward ? " and on" : " once") + " (" + sweepCase.where +
                 "); again: kzr-run " + ScriptArguments(sweepCase.script));
    ASSERT_FALSE(run.timedOut) << "hung: no end within " << kCaseWallLimit.count() << " s";
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
    ASSERT_EQ(WEXITSTATUS(run.status), 0) << "a sanitizer report (see above)";
    EXPECT_EQ(o.exitCode, 0) << (o.exitCode == kOverrunExitCode ? "did not end after its last input" : "");
    EXPECT_GT(Refused(sweepCase, o), 0u) << "the refusal was not met: the case list does not match the run";
    EXPECT_LE(o.frames, sweepCase.endFrame + kEndSlack);
    EXPECT_EQ(o.liveObjects, 0u);
    EXPECT_FALSE(o.modeHeld);
    const std::string& name = sweepCase.refusal.name;
    const unsigned refused = Refused(sweepCase, o);
    unsigned keptBlocks = 0;
    if (name == "GlobalFree") keptBlocks = refused;
    if (name == "waveOutReset") keptBlocks = refused * kKeptBuffersPerReset;
    EXPECT_LE(o.liveBlocks, keptBlocks);
    if (name != "waveOutReset" && name != "waveOutClose") {
        EXPECT_FALSE(o.deviceOpen);
    }
}

class Sweep : public testing::TestWithParam<const char*> {};

TEST_P(Sweep, EveryRefusalEndsCleanly) {
    const std::string family = GetParam();
    std::vector<SweepCase> cases;
    for (const Base& base : Bases()) {
        ChildRun run = RunInChild(base.script, base.endFrame + kEndSlack, true);
        ASSERT_FALSE(run.timedOut) << base.name;
        ASSERT_EQ(run.outcome.exitCode, 0) << base.name;
        AddCases(base, run.log, family, &cases);
    }
    ASSERT_FALSE(cases.empty()) << "no call of the family " << family << " in the base runs";
    for (const SweepCase& sweepCase : cases) {
        ChildRun run = RunInChild(sweepCase.script, sweepCase.endFrame + kEndSlack, false);
        ExpectEndedCleanly(sweepCase, run);
    }
    std::printf("%zu cases\n", cases.size());
}

INSTANTIATE_TEST_SUITE_P(Families, Sweep,
                         testing::Values("window", "desktop", "resources", "display", "memory", "sound"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Every call the base runs make is known to the stand-in's table, with its
// refusal or with the reason it has none: a new platform call cannot slip past the sweep.
TEST(SweepCalls, EveryCallMadeIsInTheTable) {
    for (const Base& base : Bases()) {
        ChildRun run = RunInChild(base.script, base.endFrame + kEndSlack, true);
        for (const std::string& name : std::set<std::string>(run.log.begin(), run.log.end()))
            EXPECT_NE(HeadlessFindCall(name), nullptr) << name << " in the " << base.name << " run";
    }
}

}  // namespace
