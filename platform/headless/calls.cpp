// The call log and fault injection. The player's thread makes calls too, so
// both are behind one lock.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/host.h"

namespace {

struct Fault {
    std::string name;
    unsigned nth;  // 0: every call
    int64_t result;
};

struct CallLog {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::unordered_map<std::string, unsigned> counts;
    std::vector<Fault> faults;
};
CallLog& callLog = *new CallLog;  // lives on after main returns, for threads still ending

}  // namespace

std::atomic<bool> headlessRecording{false};

void HeadlessRecord(bool record) { headlessRecording = record; }

void HeadlessRequireRecording(const char* record) {
    if (headlessRecording) return;
    std::fprintf(stderr, "%s read from a run that was not recorded: call HeadlessRecord(true) first\n", record);
    std::abort();
}

bool HostCallFails(const char* name, int64_t* result) {
    std::lock_guard<std::mutex> lock(callLog.mutex);
    if (headlessRecording) callLog.calls.emplace_back(name);
    const unsigned nth = ++callLog.counts[name];
    for (const Fault& fault : callLog.faults) {
        if (fault.name == name && (fault.nth == 0 || fault.nth == nth)) {
            *result = fault.result;
            return true;
        }
    }
    return false;
}

void HeadlessFailCall(const std::string& name, unsigned nth, int64_t result) {
    std::lock_guard<std::mutex> lock(callLog.mutex);
    callLog.faults.push_back({name, nth, result});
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
