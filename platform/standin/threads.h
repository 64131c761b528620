// What the show's worker thread tells the platform, and the show's bounded
// waits: the stand-in's own additions, for hosts that run the program on a
// virtual clock. The Windows build has plain equivalents (platform/windows/threads.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// The player's thread, which answers the device's returned buffers, is busy
// (false) or idle (waiting with nothing to do, or not running). Called whenever
// that changes, under the lock that guards its work, and in the WOM_DONE
// callback that gives it work. From each WOM_DONE the program counts as busy
// until it says otherwise; a host on a virtual clock waits while it is busy.
void PlatformWorkerIdle(bool idle);

// As changed.wait_for(lock, limit, done). On a virtual clock it times out at once
// when the sound's threads are idle and `done` is not met: only the waiting
// thread could move the program on then.
bool PlatformWaitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                     std::chrono::milliseconds limit, const std::function<bool()>& done);
