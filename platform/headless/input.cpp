// Scripted input: messages handed to the program at a given PeekMessageA call
// (a pass) or once the virtual clock has reached a given frame, the pass limit
// that ends a run which would never end, activation on show, and the time that
// passes while the program does not wait for the vertical blank.
#include <algorithm>

#include "platform/core/core.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/host.h"

namespace {

constexpr int kPassLimitExitCode = 1;
// Passes of the main loop without a vertical-blank wait that count as one
// refresh: far more than a short switch away takes, so that runs which keep
// drawing see no difference.
constexpr unsigned kPassesPerIdleRefresh = 1000;

struct ScriptedInput {
    bool byFrame;
    unsigned when;  // pass or frame
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct InputState {
    std::vector<ScriptedInput> pending;  // in the order given
    unsigned passes = 0;
    unsigned passLimit = 0;  // 0: none
    bool activateOnShow = true;
    unsigned clockSeen = 0;   // the virtual clock at the last pass
    unsigned idlePasses = 0;  // passes since it moved
};
InputState input;

bool Due(const ScriptedInput& scripted) {
    return scripted.when <= (scripted.byFrame ? headlessFrames.load() : input.passes);
}

void Deliver(const ScriptedInput& scripted) {
    if (scripted.message == WM_ACTIVATEAPP) {
        StandinActivate(static_cast<BOOL>(scripted.wParam), true);
    } else if (scripted.message == WM_QUIT) {
        StandinPostQuit(static_cast<int>(scripted.wParam));
    } else {
        StandinPost(StandinFirstWindow(), scripted.message, scripted.wParam, scripted.lParam);
    }
}

void DeliverDue() {
    std::vector<ScriptedInput> due;
    std::copy_if(input.pending.begin(), input.pending.end(), std::back_inserter(due), Due);
    std::erase_if(input.pending, Due);
    for (const ScriptedInput& scripted : due) Deliver(scripted);
}

// A program that draws nothing (inactive, never shown, ending) still sees
// time pass, so that input scripted by frame reaches it.
void PassTime() {
    if (headlessFrames.load() != input.clockSeen) {
        input.clockSeen = headlessFrames.load();
        input.idlePasses = 0;
    } else if (++input.idlePasses == kPassesPerIdleRefresh) {
        HostWaitVerticalBlank();
        input.clockSeen = headlessFrames.load();
        input.idlePasses = 0;
    }
}

}  // namespace

void HeadlessInputAtPass(unsigned pass, UINT message, WPARAM wParam, LPARAM lParam) {
    input.pending.push_back({false, pass, message, wParam, lParam});
}

void HeadlessInputAtFrame(unsigned frame, UINT message, WPARAM wParam, LPARAM lParam) {
    input.pending.push_back({true, frame, message, wParam, lParam});
}

void HeadlessActivateOnShow(bool activate) { input.activateOnShow = activate; }

void HeadlessPassLimit(unsigned passes) { input.passLimit = passes; }

void HostPumpEvents() {
    input.passes++;
    PassTime();
    DeliverDue();
    if (input.passLimit && input.passes == input.passLimit + 1) StandinPostQuit(kPassLimitExitCode);
}

// A program waiting in GetMessageA gets the next scripted input at once, as if
// it had waited for it; with nothing left to come, the run ends as at the pass limit.
void HostWaitEvents() {
    if (input.pending.empty()) {
        StandinPostQuit(kPassLimitExitCode);
        return;
    }
    auto next = std::min_element(input.pending.begin(), input.pending.end(),
                                 [](const ScriptedInput& a, const ScriptedInput& b) {
                                     return std::pair(a.byFrame, a.when) < std::pair(b.byFrame, b.when);
                                 });
    ScriptedInput scripted = *next;
    input.pending.erase(next);
    Deliver(scripted);
}

bool HostShowWindow(HWND, const char*, bool) { return input.activateOnShow; }

void HostDestroyWindow(HWND) {}

void HeadlessResetInput() { input = {}; }
