// One run of the intro, unchanged, on the headless host's virtual clock, as
// kzr-run and the fault sweep describe it: input scripted by frame, platform
// calls refused with the platform's own error codes, and what the run left
// behind.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/common/options.h"

constexpr unsigned kDefaultRunFrames = 3000;

struct RunKey {
    unsigned frame;
    WPARAM key;  // a virtual-key code
};

struct RunInactive {
    unsigned frame;   // the application loses its activation when the clock reaches this frame
    unsigned frames;  // and gets it back this many refreshes later
};

struct RunRefusal {
    std::string name;  // a refusable call of HeadlessCallTable()
    unsigned nth;      // its occurrence, from 1
    bool onward;       // and every later one
};

struct RunScript {
    unsigned frames = kDefaultRunFrames;  // F12 when the clock reaches this frame
    std::vector<RunKey> keys;
    std::vector<unsigned> clicks;  // a left button press and release
    std::vector<RunInactive> inactive;
    std::vector<RunRefusal> refusals;
    bool noSoundDevice = false;
    int loseSurfacesAfter = -1;  // the surfaces are lost once this frame is shown; -1: never
};

struct RunOutcome {
    int exitCode = 0;  // what WinMain returned
    unsigned frames = 0;
    bool hung = false;
    std::vector<std::string> boxes;  // message box texts
    unsigned beeps = 0;
    std::map<std::string, unsigned> calls;  // count per platform call name
    unsigned liveObjects = 0;               // display objects not released
    unsigned liveBlocks = 0;                // global memory blocks not freed
    bool deviceOpen = false;
    bool modeHeld = false;
};

// A fresh host with `script`'s input, refusals and device.
void PrepareRun(const RunScript& script);
// WinMain as the platform calls it.
int RunScriptedIntro();
// The frame of the script's last input.
unsigned LastInputFrame(const RunScript& script);
// What the run left behind. It may be taken while the program still runs.
RunOutcome TakeOutcome(int exitCode, bool hung);
std::map<std::string, unsigned> CallCounts();

// The outcome as one JSON object on one line.
std::string OutcomeJson(const RunOutcome& outcome);
// The arguments of kzr-run that give `script`.
std::string ScriptArguments(const RunScript& script);
// kzr-run's options, --list-calls among them.
const std::vector<KnownOption>& ScriptOptions();
// The script of a parsed command line (without --list-calls); returns an
// empty text, or what is wrong.
std::string TakeScript(const CommandLine& line, RunScript* script);
// Parses kzr-run's arguments (without the program name) into `script`;
// returns an empty text, or what is wrong.
std::string ParseScriptArguments(const std::vector<std::string>& arguments, RunScript* script);
