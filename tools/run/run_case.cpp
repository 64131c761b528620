/*
 * Converts between command-line text, a RunScript and the headless host's settings, and turns what
 * a run leaves behind into JSON. Text goes through ParseScriptArguments and TakeScript into a
 * RunScript; PrepareRun loads that into the host, RunScriptedIntro runs the program, and
 * TakeOutcome reads the host's counters. The host's state is global, and so is the copy of the
 * script kept here for the present callback, so one run must be prepared, run and read before the
 * next is prepared.
 */
#include "tools/run/run_case.h"

#include <algorithm>

#include "platform/headless/headless.h"
#include "tools/common/json.h"
#include "tools/common/text.h"

namespace {

// Also keeps parsed sums small: FRAME plus FRAMES of --inactive reaches at most 20000000, well
// within unsigned, and one frame number fits an int.
constexpr unsigned kMaxFrame = 10000000;  // about 46 hours of show at 60 Hz
constexpr unsigned kMaxVirtualKey = 0xFF;

struct NamedKey {
    const char* name;
    WPARAM key;
};
// Read in both directions, by ParseKey and KeyName, so a name added here can be parsed and is also
// written back.
const NamedKey kNamedKeys[] = {{"Escape", VK_ESCAPE}, {"F12", VK_F12}};

// The present callback receives no user pointer, so the script it needs is kept here; PrepareRun
// sets it before registering the callback.
RunScript prepared;

void LoseSurfacesAfterFrame(unsigned present, const HeadlessScreen&) {
    // Present 1 is the first picture, so frame n is shown by present n + 1.
    if (static_cast<int>(present) == prepared.loseSurfacesAfter + 1) HeadlessLoseSurfaces();
}

std::string KeyName(WPARAM key) {
    for (const NamedKey& named : kNamedKeys) {
        if (named.key == key) return named.name;
    }
    // A decimal number is a form ParseKey takes, so a key without a name survives the trip through
    // ScriptArguments: 65 becomes "65".
    return std::to_string(key);
}

const char* Bool(bool value) { return value ? "true" : "false"; }

// "A:B" into its two halves.
bool Split(const std::string& text, std::string* first, std::string* second) {
    // Splits at the first colon, so "a:b:c" gives "a" and "b:c". An empty half is let through for
    // the caller's own parsing to judge.
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    *first = text.substr(0, colon);
    *second = text.substr(colon + 1);
    return true;
}

bool ParseKey(const std::string& text, WPARAM* key) {
    for (const NamedKey& named : kNamedKeys) {
        if (text == named.name) {
            *key = named.key;
            return true;
        }
    }
    unsigned number = 0;
    // The size test leaves a bare "0x" to the decimal parse. "0x1B" is cut to "1B" and read in
    // base 16 as 27, the code of VK_ESCAPE, which KeyName later writes as "Escape".
    bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!ParseWhole(hex ? text.substr(2) : text, kMaxVirtualKey, &number, hex ? 16 : 10)) return false;
    *key = number;
    return true;
}

std::string ParseRefusal(const std::string& value, RunScript* script) {
    std::string name, occurrence;
    if (!Split(value, &name, &occurrence)) return "--fail takes NAME:N or NAME:N+, not '" + value + "'";
    // Checked here because PrepareRun looks the name up again and uses the result without a null
    // test.
    const HeadlessCall* call = HeadlessFindCall(name);
    if (!call || !call->refusable) return "'" + name + "' is not a call the stand-in can refuse (see --list-calls)";
    // For "NAME:3+" the plus sets onward and is then removed, leaving "3" for ParseWhole; without
    // the removal the number would carry a trailing sign.
    RunRefusal refusal{name, 0, !occurrence.empty() && occurrence.back() == '+'};
    if (refusal.onward) occurrence.pop_back();
    if (!ParseWhole(occurrence, kMaxFrame, &refusal.nth) || refusal.nth == 0)
        return "--fail takes an occurrence from 1, not '" + value + "'";
    script->refusals.push_back(refusal);
    return "";
}

// One option with its value; an empty result when it is fine.
std::string TakeOption(const std::string& option, const std::string& value, RunScript* script) {
    // Options that fill a list add to it each time they are given, while --frames and
    // --lose-surfaces overwrite, so the last one counts. After a problem, what earlier options
    // stored stays in the script.
    std::string first, second;
    if (option == "--frames") {
        if (!ParseWhole(value, kMaxFrame, &script->frames)) return "--frames takes a number of frames, not '" + value + "'";
    } else if (option == "--key") {
        RunKey key{};
        if (!Split(value, &first, &second) || !ParseWhole(first, kMaxFrame, &key.frame) || !ParseKey(second, &key.key))
            return "--key takes FRAME:KEY with KEY Escape, F12 or a virtual-key number, not '" + value + "'";
        script->keys.push_back(key);
    } else if (option == "--click") {
        unsigned frame = 0;
        if (!ParseWhole(value, kMaxFrame, &frame)) return "--click takes a frame, not '" + value + "'";
        script->clicks.push_back(frame);
    } else if (option == "--inactive") {
        RunInactive inactive{};
        if (!Split(value, &first, &second) || !ParseWhole(first, kMaxFrame, &inactive.frame) ||
            !ParseWhole(second, kMaxFrame, &inactive.frames))
            return "--inactive takes FRAME:FRAMES, not '" + value + "'";
        script->inactive.push_back(inactive);
    } else if (option == "--fail") {
        return ParseRefusal(value, script);
    } else if (option == "--lose-surfaces") {
        unsigned frame = 0;
        if (!ParseWhole(value, kMaxFrame, &frame)) return "--lose-surfaces takes a frame, not '" + value + "'";
        script->loseSurfacesAfter = static_cast<int>(frame);
    } else {
        return "unknown option '" + option + "'";
    }
    return "";
}

}  // namespace

void PrepareRun(const RunScript& script) {
    // The reset comes first, so that the settings below are made on a fresh host.
    HeadlessReset();
    prepared = script;
    for (const RunRefusal& refusal : script.refusals) {
        // Each name must be in the host's call table, also in a script built without ParseRefusal.
        // The table supplies the error result that the refused call returns.
        const int64_t result = HeadlessFindCall(refusal.name)->result;
        if (refusal.onward) HeadlessFailCallsFrom(refusal.name, refusal.nth, result);
        else HeadlessFailCall(refusal.name, refusal.nth, result);
    }
    for (const RunKey& key : script.keys) HeadlessInputAtFrame(key.frame, WM_KEYDOWN, key.key, 0);
    for (unsigned frame : script.clicks) {
        HeadlessInputAtFrame(frame, WM_LBUTTONDOWN, 0, 0);
        HeadlessInputAtFrame(frame, WM_LBUTTONUP, 0, 0);
    }
    // The third argument is the message's wParam: 0 for losing activation, 1 for gaining it. With
    // 100:50 they arrive at frames 100 and 150.
    for (const RunInactive& inactive : script.inactive) {
        HeadlessInputAtFrame(inactive.frame, WM_ACTIVATEAPP, 0, 0);
        HeadlessInputAtFrame(inactive.frame + inactive.frames, WM_ACTIVATEAPP, 1, 0);
    }
    // Goes in for every script, even one with no other input, which is why LastInputFrame starts
    // from this frame.
    HeadlessInputAtFrame(script.frames, WM_KEYDOWN, VK_F12, 0);
    HeadlessSoundDevice(!script.noSoundDevice);
    if (script.loseSurfacesAfter >= 0) HeadlessOnPresent(LoseSurfacesAfterFrame);
}

// Call PrepareRun first. The null second argument is what Win32 itself passes for the previous
// instance.
int RunScriptedIntro() { return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT); }

unsigned LastInputFrame(const RunScript& script) {
    unsigned last = script.frames;
    for (const RunKey& key : script.keys) last = std::max(last, key.frame);
    for (unsigned frame : script.clicks) last = std::max(last, frame);
    // An inactive span counts by its end, when activation returns: with frames 3000 and a span of
    // 2990:20, the result is 3010.
    for (const RunInactive& inactive : script.inactive) last = std::max(last, inactive.frame + inactive.frames);
    return last;
}

// Per call name, from the host's counts.
std::map<std::string, unsigned> CallCounts() {
    std::map<std::string, unsigned> counts;
    for (const HeadlessCall& call : HeadlessCallTable()) {
        // Calls that were not made get no entry, so a missing name means a count of zero.
        if (unsigned count = HeadlessCallCount(call.name)) counts[call.name] = count;
    }
    return counts;
}

// The exit code and the hang are the caller's findings; the rest is the host's state at this
// moment, so take it before another PrepareRun resets it.
RunOutcome TakeOutcome(int exitCode, bool hung) {
    RunOutcome outcome;
    outcome.exitCode = exitCode;
    outcome.frames = HeadlessFrames();
    outcome.hung = hung;
    outcome.boxes = HeadlessMessageBoxTexts();
    outcome.beeps = HeadlessBeeps();
    outcome.calls = CallCounts();
    outcome.liveObjects = HeadlessLiveDisplayObjects();
    outcome.liveBlocks = HeadlessLiveGlobalBlocks();
    outcome.deviceOpen = HeadlessAudioOpen();
    outcome.modeHeld = HeadlessDisplayModeSet();
    return outcome;
}

std::string OutcomeJson(const RunOutcome& outcome) {
    std::string json = "{\"exitCode\":" + std::to_string(outcome.exitCode) +
                       ",\"frames\":" + std::to_string(outcome.frames) + ",\"hung\":" + Bool(outcome.hung) +
                       ",\"boxes\":[";
    for (size_t i = 0; i < outcome.boxes.size(); i++) {
        if (i) json += ',';
        json += JsonString(outcome.boxes[i]);
    }
    json += "],\"beeps\":" + std::to_string(outcome.beeps) + ",\"calls\":{";
    bool first = true;
    // The map iterates in name order, so equal counts always give the same text.
    for (const auto& [name, count] : outcome.calls) {
        if (!first) json += ',';
        first = false;
        json += JsonString(name);
        json += ':' + std::to_string(count);
    }
    json += "},\"liveObjects\":" + std::to_string(outcome.liveObjects) +
            ",\"liveBlocks\":" + std::to_string(outcome.liveBlocks) + ",\"deviceOpen\":" + Bool(outcome.deviceOpen) +
            ",\"modeHeld\":" + Bool(outcome.modeHeld) + "}";
    return json;
}

std::string ScriptArguments(const RunScript& script) {
    std::string arguments = "--frames " + std::to_string(script.frames);
    for (const RunKey& key : script.keys) arguments += " --key " + std::to_string(key.frame) + ":" + KeyName(key.key);
    for (unsigned frame : script.clicks) arguments += " --click " + std::to_string(frame);
    for (const RunInactive& inactive : script.inactive)
        arguments += " --inactive " + std::to_string(inactive.frame) + ":" + std::to_string(inactive.frames);
    for (const RunRefusal& refusal : script.refusals)
        arguments += " --fail " + refusal.name + ":" + std::to_string(refusal.nth) + (refusal.onward ? "+" : "");
    if (script.noSoundDevice) arguments += " --no-sound-device";
    // Frame 0 is a valid choice and only negative values mean never, hence the comparison with
    // zero.
    if (script.loseSurfacesAfter >= 0) arguments += " --lose-surfaces " + std::to_string(script.loseSurfacesAfter);
    return arguments;
}

// The flag tells whether an option takes a value. A new option needs an entry here and a branch in
// TakeOption or TakeScript, or it ends as unknown. The list is static, so the returned reference
// stays valid.
const std::vector<KnownOption>& ScriptOptions() {
    static const std::vector<KnownOption> options = {
        {"--frames", true}, {"--key", true},  {"--click", true}, {"--inactive", true}, {"--fail", true},
        {"--lose-surfaces", true}, {"--no-sound-device", false}, {"--list-calls", false}};
    return options;
}

std::string TakeScript(const CommandLine& line, RunScript* script) {
    if (!line.operands.empty()) return "unexpected argument '" + line.operands[0] + "'";
    for (const GivenOption& option : line.options) {
        // Options without a value are dealt with here, before TakeOption, which expects one.
        if (option.name == "--no-sound-device") script->noSoundDevice = true;
        else if (option.name == "--list-calls") return "--list-calls goes alone";
        else if (std::string problem = TakeOption(option.name, option.value, script); !problem.empty()) return problem;
    }
    return "";
}

// The script is not cleared first: its defaults or earlier contents remain wherever no option
// replaces them, and it is untouched if ParseCommandLine reports a problem.
std::string ParseScriptArguments(const std::vector<std::string>& arguments, RunScript* script) {
    CommandLine line;
    if (std::string problem = ParseCommandLine(arguments, ScriptOptions(), &line); !problem.empty()) return problem;
    return TakeScript(line, script);
}
