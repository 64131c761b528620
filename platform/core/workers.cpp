// Whether the sound's threads are idle, for a host on a virtual clock: each
// device's notification thread (no finished buffer, no callback running) and
// the program's worker, which reports itself (PlatformWorkerIdle). Nothing else
// is read about the process's threads. A busy thread is waited for a bounded
// number of looks, not of seconds, so a run paused in a debugger goes on.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/core/core.h"

namespace {

// The look limit is far more than any answer takes, even under a sanitizer on a
// loaded machine: a thread busy that long spins or is stuck, and the run aborts.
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
