// kzr-run: runs the intro, unchanged, on the headless host's virtual clock
// with scripted input and refused platform calls, and prints what happened and
// what the run left behind as one JSON object.
//   kzr-run [--frames N] [--key FRAME:KEY]... [--click FRAME]... [--inactive FRAME:FRAMES]...
//           [--fail NAME:N[+]]... [--no-sound-device] [--lose-surfaces FRAME]
//   kzr-run --list-calls
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kzr_version.h"
#include "platform/headless/headless.h"
#include "tools/common/mixer_refusal.h"
#include "tools/run/run_case.h"

namespace {

constexpr int kExitEnded = 0;
constexpr int kExitUsage = 1;
constexpr int kExitHung = 3;
constexpr int kNoExitCode = -1;  // in the JSON of a run that did not end
// Wall-clock time the program has to end after its last input (or to move on
// towards it) before it counts as hung.
constexpr auto kWatchdog = std::chrono::seconds(20);
constexpr auto kWatchdogPoll = std::chrono::milliseconds(50);

const char kProgram[] = "kzr-run";
const char kHelp[] =
    "usage: kzr-run [--frames N] [--key FRAME:KEY]... [--click FRAME]... [--inactive FRAME:FRAMES]...\n"
    "               [--fail NAME:N[+]]... [--no-sound-device] [--lose-surfaces FRAME]\n"
    "       kzr-run --list-calls\n"
    "       kzr-run --help | --version\n"
    "\n"
    "Runs the intro on the headless host's virtual clock (one frame a refresh) and\n"
    "prints one JSON object: exitCode, frames, hung, boxes, beeps, calls (count per\n"
    "platform call), and what was left after the end: liveObjects, liveBlocks,\n"
    "deviceOpen, modeHeld.\n"
    "\n"
    "  --frames N            press F12 when the clock reaches frame N (default 3000)\n"
    "  --key FRAME:KEY       press KEY (Escape, F12 or a virtual-key number) at FRAME\n"
    "  --click FRAME         press and release the left button at FRAME\n"
    "  --inactive FRAME:FRAMES  the application is inactive from FRAME for FRAMES refreshes\n"
    "  --fail NAME:N         refuse the N-th call of NAME with the platform's error code\n"
    "  --fail NAME:N+        refuse it from the N-th call on\n"
    "  --no-sound-device     there is no sound device to open\n"
    "  --lose-surfaces FRAME the screen's surfaces are lost once FRAME is shown\n"
    "  --list-calls          print every call name that can be refused\n"
    "  -h, --help            print this help\n"
    "  -V, --version         print the version\n"
    "\n"
    "Exit status: 0 when the intro ended by itself, 3 when it did not end within\n"
    "20 s of wall-clock time after its last input (kzr-run then ends it), 1 on bad usage.\n";

std::mutex printing;
bool printed = false;

void PrintOnce(const RunOutcome& outcome) {
    std::lock_guard<std::mutex> lock(printing);
    if (printed) return;
    printed = true;
    std::printf("%s\n", OutcomeJson(outcome).c_str());
    std::fflush(stdout);
}

// Ends the process with `hung` set when the program stops moving towards its
// last input, or has not ended kWatchdog after it.
class Watchdog {
public:
    explicit Watchdog(unsigned lastInputFrame) : lastInput(lastInputFrame), thread([this] { Watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        wake.notify_all();
        thread.join();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex);
        unsigned seen = HeadlessFrames();
        auto since = std::chrono::steady_clock::now();
        while (!wake.wait_for(lock, kWatchdogPoll, [this] { return ended; })) {
            const unsigned frames = HeadlessFrames();
            if (frames != seen && seen < lastInput) since = std::chrono::steady_clock::now();
            seen = frames;
            if (std::chrono::steady_clock::now() - since < kWatchdog) continue;
            PrintOnce(TakeOutcome(kNoExitCode, true));
            _exit(kExitHung);
        }
    }

    const unsigned lastInput;
    std::mutex mutex;
    std::condition_variable wake;
    bool ended = false;
    std::thread thread;
};

const Program kRun = {kProgram, KZR_VERSION, kHelp, kExitUsage};

void ListCalls() {
    for (const HeadlessCall& call : HeadlessCallTable()) {
        if (call.refusable) std::printf("%s\n", call.name);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!ToolMixerChosen()) return kExitUsage;
    CommandLine line;
    if (int code = TakeCommandLine(kRun, argc, argv, ScriptOptions(), &line); code >= 0) return code;
    if (line.options.size() == 1 && line.operands.empty() && line.options[0].name == "--list-calls") {
        ListCalls();
        return 0;
    }
    RunScript script;
    if (std::string problem = TakeScript(line, &script); !problem.empty()) return UsageError(kRun, problem);

    PrepareRun(script);
    int exitCode = 0;
    {
        Watchdog watchdog(LastInputFrame(script));
        exitCode = RunScriptedIntro();
    }
    PrintOnce(TakeOutcome(exitCode, false));
    return kExitEnded;
}
