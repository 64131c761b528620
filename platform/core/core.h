// What the stand-in's shared core offers its hosts: the screen it shows, the
// application's activation, the accounting that the headless host reports, the
// sound device's data and a return to the start state.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/platform.h"

constexpr int kStandinScreenWidth = 640;
constexpr int kStandinScreenHeight = 480;
constexpr int kStandinScreenBits = 8;
constexpr int kStandinPaletteEntries = 256;

// The visible screen: the primary surface's pixels and the palette it shows
// through. It keeps the last picture after the display objects are released.
struct StandinScreen {
    BYTE pixels[kStandinScreenWidth * kStandinScreenHeight];
    PALETTEENTRY palette[kStandinPaletteEntries];
};
extern StandinScreen standinScreen;

// Windows, messages and activation, as the core does them for itself and
// for the hosts: none of these is logged as a call of the program's.
LRESULT StandinSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL StandinPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void StandinPostQuit(int exitCode);
BOOL StandinDestroy(HWND window);
bool StandinIsWindow(HWND window);
void StandinDropMessages(HWND window);  // a destroyed window's messages leave the queue
HWND StandinFirstWindow();  // the oldest live window, null when there is none
bool StandinApplicationActive();
// Sends WM_ACTIVATEAPP with `active` to every window when the application's
// activation changes, or always when `evenIfUnchanged`.
void StandinActivate(BOOL active, bool evenIfUnchanged = false);

// Display accounting.
bool StandinDisplayModeHeld();
unsigned StandinLiveDisplayObjects();
unsigned StandinDisplayReleases(const char* kind);  // "DirectDraw", "Primary", "Back", "Palette"
// The primary surface and its back buffer are lost, as when another program
// takes the screen; they are never restored.
void StandinLoseSurfaces();

// Resources: replace resource `id` with a copy of `data`, or with data null remove it.
void StandinSetResource(int id, const void* data, DWORD size);

// Global memory blocks allocated since the last reset and not yet freed.
unsigned StandinLiveGlobalBlocks();

// Sound device: copies up to `bytes` of the queued buffers, in the order
// written, and returns how many it copied; each buffer played to its end goes
// to the device's notification thread, which returns it through WOM_DONE.
size_t StandinAudioPull(BYTE* out, size_t bytes);
bool StandinAudioOpen();
unsigned StandinAudioQueued();  // written and not yet handed to WOM_DONE
unsigned StandinAudioBuffersPlayed();  // played to their end since the reset, on every device
// The device keeps every buffer written to it, as a broken driver does: it
// plays none and a reset returns none.
void StandinAudioKeepBuffers(bool keep);
// Waits, at most `limit`, until every played buffer's WOM_DONE has returned.
void StandinAudioSettle(std::chrono::milliseconds limit);
// Every device's notification thread has nothing to do: no buffer waits for
// its WOM_DONE and no callback runs.
bool StandinAudioNotifiersIdle();

// The threads that work for the sound (workers.cpp): every device's
// notification thread and the program's worker (PlatformWorkerIdle) idle.
bool StandinWorkersIdle();
// Waits on `changed` under `lock` until `done()` (true) or until the workers
// are idle (false), looking again at least every millisecond. Past a bounded
// number of looks with a worker still busy it says so, naming `what`, and aborts.
// The number is 60 000 after a reset (a minute and more), or `looks`.
void StandinLookLimit(unsigned looks);
bool StandinAwaitDoneOrIdle(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                            const std::function<bool()>& done, const char* what);
// The program's bounded waits (PlatformWaitFor) on a virtual clock, for a host
// that runs one; on the wall clock otherwise, as after the start of a process.
void StandinWaitOnVirtualClock(bool virtualClock);
// On a virtual clock: the waits made, those that ran out, and the time their
// limits took on that clock.
struct StandinBoundedWaits {
    unsigned made;
    unsigned ranOut;
    uint64_t microseconds;
};
StandinBoundedWaits StandinWaitsSoFar();

// Back to the start state of a process, one concern at a time.
void StandinResetWindows();
void StandinResetMessages();
void StandinResetDesktop();
void StandinResetDisplay();
void StandinResetMemory();
void StandinResetResources();
void StandinResetAudio();
void StandinResetWorkers();  // the worker idle, the look limit, no bounded waits counted
