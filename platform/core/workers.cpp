// The threads that work for the program's sound, as a host on a virtual clock
// sees them: each sound device's notification thread (idle with no finished
// buffer and no callback running) and the program's worker, the thread that
// answers returned buffers, which says itself whether it has work in hand
// (PlatformWorkerIdle). Such a host looks at nothing else: no thread list, no
// scheduler state. A program handed a buffer counts as busy until it says
// otherwise, so a host that cannot tell waits; it waits a bounded number of
// looks, not of seconds, so that a run paused in a debugger goes on where it
// stopped.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/core/core.h"

namespace {

// How often a wait for the workers looks again when nothing woke it, and how
// many looks find a thread with work in hand before the run is given up: far
// more than any answer takes, even under a sanitizer on a loaded machine. A
// thread busy for that long spins or is stuck, and the run is no simulation.
constexpr auto kLookInterval = std::chrono::milliseconds(1);
constexpr unsigned kLookLimit = 60000;

std::atomic<unsigned> lookLimit{kLookLimit};
std::atomic<bool> workerIdle{true};
std::atomic<bool> virtualWaits{false};
std::atomic<unsigned> waitsMade;
std::atomic<unsigned> waitsRanOut;
std::atomic<uint64_t> waitedMicroseconds;

}  // namespace

void PlatformWorkerIdle(bool idle) { workerIdle = idle; }

// The device's threads first: they hand their work to the worker, which says
// it is busy before the callback that handed it returns.
bool StandinWorkersIdle() { return StandinAudioNotifiersIdle() && workerIdle.load(); }

bool StandinAwaitDoneOrIdle(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                            const std::function<bool()>& done, const char* what) {
    for (unsigned look = 0;; look++) {
        if (done()) return true;
        if (StandinWorkersIdle()) return false;
        if (look == lookLimit) {
            std::fprintf(stderr, "%s, and a thread has had work in hand for %u looks: giving up\n", what, look);
            std::abort();
        }
        changed.wait_for(lock, kLookInterval);
    }
}

bool PlatformWaitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                     std::chrono::milliseconds limit, const std::function<bool()>& done) {
    if (!virtualWaits) return changed.wait_for(lock, limit, done);
    waitsMade++;
    if (StandinAwaitDoneOrIdle(changed, lock, done, "stand-in: a bounded wait is not over")) return true;
    waitsRanOut++;
    waitedMicroseconds += std::chrono::microseconds(limit).count();
    return false;
}

void StandinWaitOnVirtualClock(bool virtualClock) { virtualWaits = virtualClock; }

void StandinLookLimit(unsigned looks) { lookLimit = looks; }

StandinBoundedWaits StandinWaitsSoFar() { return {waitsMade.load(), waitsRanOut.load(), waitedMicroseconds.load()}; }

void StandinResetWorkers() {
    lookLimit = kLookLimit;
    workerIdle = true;
    waitsMade = 0;
    waitsRanOut = 0;
    waitedMicroseconds = 0;
}
