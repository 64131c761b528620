// The platform's side of what the show's worker thread tells it and of the
// show's bounded waits (platform/standin/threads.h): on Windows nothing is
// told and a wait is a plain wait on the wall clock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

inline void PlatformWorkerIdle(bool) {}

template <typename Done>
bool PlatformWaitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                     std::chrono::milliseconds limit, Done done) {
    return changed.wait_for(lock, limit, done);
}
