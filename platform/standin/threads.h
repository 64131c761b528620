// What the show's worker thread tells the platform, and the show's bounded
// waits: the stand-in's own additions, for hosts that run the program on a
// virtual clock. The Windows build has plain equivalents (platform/windows/threads.h).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

// The thread that answers the sound device's returned buffers (the player's)
// has work in hand (false) or has none: it waits with nothing to do, or is not
// running. Called whenever that changes, under the lock that guards its work,
// and in the device's callback that gives it work. From each WOM_DONE on the
// program counts as having work in hand until it says otherwise, so a program
// whose callback answers nothing says so there. A host on a virtual clock
// waits for the worker's answers while it has work in hand.
void PlatformWorkerIdle(bool idle);

// As changed.wait_for(lock, limit, done). On a virtual clock the limit runs out
// at once when the sound device's threads and the worker are idle and `done`
// is not met: nothing but the waiting thread can move the program on then.
bool PlatformWaitFor(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                     std::chrono::milliseconds limit, const std::function<bool()>& done);
