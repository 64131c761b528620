// The call log and fault injection. The player's thread makes calls too, so
// both are behind one lock.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/host.h"

namespace {

struct Fault {
    std::string name;
    unsigned nth;  // 0: every call
    bool onward;   // and every call after the nth
    int64_t result;
};

struct CallLog {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::unordered_map<std::string, unsigned> counts;
    std::vector<Fault> faults;
};
CallLog& callLog = *new CallLog;  // lives on after main returns, for threads still ending

bool Matches(const Fault& fault, const char* name, unsigned nth) {
    if (fault.name != name) return false;
    return fault.nth == 0 || fault.nth == nth || (fault.onward && nth > fault.nth);
}

// Every call the stand-in logs, with what the platform answers when it
// refuses it. Calls that have no failure of their own are listed with
// `refusable` false: a FALSE from PeekMessageA or IsWindow is an answer, not
// a failure, and Release, DispatchMessageA, DefWindowProcA, TranslateMessage,
// SendMessageA, SetCursor and PostQuitMessage cannot fail.
const HeadlessCall kCalls[] = {
    // windows and messages
    {"RegisterClassA", "window", true, 0},
    {"CreateWindowExA", "window", true, 0},
    {"ShowWindow", "window", true, FALSE},  // the window stays hidden
    {"UpdateWindow", "window", true, FALSE},
    {"DestroyWindow", "window", true, FALSE},
    {"PostMessageA", "window", true, FALSE},
    {"GetMessageA", "window", true, -1},
    {"IsWindow", "window", false, 0},
    {"PeekMessageA", "window", false, 0},
    {"TranslateMessage", "window", false, 0},
    {"DispatchMessageA", "window", false, 0},
    {"DefWindowProcA", "window", false, 0},
    {"SendMessageA", "window", false, 0},
    {"PostQuitMessage", "window", false, 0},
    // the desktop
    {"GetModuleHandleA", "desktop", true, 0},
    {"LoadIconA", "desktop", true, 0},
    {"LoadCursorA", "desktop", true, 0},
    {"GetSystemMetrics", "desktop", true, 0},
    {"SetCursor", "desktop", false, 0},
    {"MessageBoxA", "desktop", true, 0},
    {"MessageBeep", "desktop", true, FALSE},
    {"wsprintfA", "desktop", true, 0},
    // resources
    {"FindResourceA", "resources", true, 0},
    {"LoadResource", "resources", true, 0},
    {"LockResource", "resources", true, 0},
    {"SizeofResource", "resources", true, 0},
    // the display
    {"DirectDrawCreate", "display", true, DDERR_NODIRECTDRAWHW},
    {"SetCooperativeLevel", "display", true, DDERR_EXCLUSIVEMODEALREADYSET},
    {"SetDisplayMode", "display", true, DDERR_INVALIDMODE},
    {"CreateSurface", "display", true, DDERR_OUTOFMEMORY},
    {"GetAttachedSurface", "display", true, DDERR_NOTFOUND},
    {"CreatePalette", "display", true, DDERR_OUTOFMEMORY},
    {"SetPalette", "display", true, DDERR_SURFACELOST},
    {"SetEntries", "display", true, DDERR_GENERIC},
    {"Lock", "display", true, DDERR_SURFACELOST},
    {"Unlock", "display", true, DDERR_SURFACELOST},
    {"BltFast", "display", true, DDERR_SURFACELOST},
    {"WaitForVerticalBlank", "display", true, DDERR_UNSUPPORTED},
    {"Release", "display", false, 0},
    // global memory
    {"GlobalAlloc", "memory", true, 0},
    {"GlobalLock", "memory", true, 0},
    {"GlobalUnlock", "memory", true, FALSE},  // the block stays locked
    {"GlobalFree", "memory", true, 0},        // the block stays allocated
    // the sound device
    {"waveOutOpen", "sound", true, MMSYSERR_NODRIVER},
    {"waveOutPrepareHeader", "sound", true, MMSYSERR_NOMEM},
    {"waveOutWrite", "sound", true, MMSYSERR_NOMEM},
    {"waveOutUnprepareHeader", "sound", true, WAVERR_STILLPLAYING},
    {"waveOutReset", "sound", true, MMSYSERR_NOMEM},
    {"waveOutClose", "sound", true, MMSYSERR_NOMEM},
    // notes for a developer
    {"OutputDebugStringA", "desktop", false, 0},
};

}  // namespace

std::atomic<bool> headlessRecording{false};

void HeadlessRecord(bool record) { headlessRecording = record; }

void HeadlessRequireRecording(const char* record) {
    if (headlessRecording) return;
    std::fprintf(stderr, "%s read from a run that was not recorded: call HeadlessRecord(true) first\n", record);
    std::abort();
}

bool HostCallFails(const char* name, int64_t* result) {
    bool refused = false;
    {
        std::lock_guard<std::mutex> lock(callLog.mutex);
        if (headlessRecording) callLog.calls.emplace_back(name);
        const unsigned nth = ++callLog.counts[name];
        for (const Fault& fault : callLog.faults) {
            if (Matches(fault, name, nth)) {
                *result = fault.result;
                refused = true;
                break;
            }
        }
    }
    // A refused wait returns at once, but the display's refresh still comes:
    // the clock counts it, so that input scripted by frame still arrives.
    if (refused && std::strcmp(name, "WaitForVerticalBlank") == 0) HostWaitVerticalBlank();
    return refused;
}

void HeadlessFailCall(const std::string& name, unsigned nth, int64_t result) {
    std::lock_guard<std::mutex> lock(callLog.mutex);
    callLog.faults.push_back({name, nth, false, result});
}

void HeadlessFailCallsFrom(const std::string& name, unsigned nth, int64_t result) {
    std::lock_guard<std::mutex> lock(callLog.mutex);
    callLog.faults.push_back({name, nth, true, result});
}

const std::vector<HeadlessCall>& HeadlessCallTable() {
    static const std::vector<HeadlessCall> table(std::begin(kCalls), std::end(kCalls));
    return table;
}

const HeadlessCall* HeadlessFindCall(const std::string& name) {
    for (const HeadlessCall& call : HeadlessCallTable()) {
        if (name == call.name) return &call;
    }
    return nullptr;
}

const std::vector<std::string>& HeadlessCalls() {
    HeadlessRequireRecording("HeadlessCalls");
    return callLog.calls;
}

unsigned HeadlessCallCount(const std::string& name) {
    std::lock_guard<std::mutex> lock(callLog.mutex);
    auto found = callLog.counts.find(name);
    return found == callLog.counts.end() ? 0 : found->second;
}

void HeadlessResetCalls() {
    std::lock_guard<std::mutex> lock(callLog.mutex);
    headlessRecording = false;
    callLog.calls.clear();
    callLog.counts.clear();
    callLog.faults.clear();
}
