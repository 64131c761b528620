// The headless host: no window and no device, a virtual clock, scripted input,
// injected faults and captures of everything the program showed and played.
// Tests and tools drive the intro through it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

// Virtual clock: one refresh per WaitForVerticalBlank (a refused one too: the
// refresh comes although the program did not wait for it), and one per 1000
// passes of the main loop that make no wait (the program is inactive or
// draws nothing), so that time passes for a program that does not draw. A
// palette upload to the palette the screen shows through takes
// kHeadlessPaletteUploadMicroseconds of it, so uploads that follow each other
// with no wait (the exit fade) run past refreshes of their own; each such
// refresh shows the screen as it stands then.
constexpr unsigned kHeadlessRefreshHz = 60;
constexpr unsigned kHeadlessPaletteUploadMicroseconds = 2000;
// The clock's rate in refreshes per second, kHeadlessRefreshHz after a reset;
// set it before the run. It sets how much sound each refresh plays.
void HeadlessRefreshRate(unsigned hz);

// Back to the state of a fresh process: no windows, empty queues, no faults,
// no captures, the clock at 0, the built-in resources, the audio device idle.
void HeadlessReset();

// Scripted input. A message is handed to the program when the main loop's
// PeekMessageA call number `pass` (1-based) runs, or when the virtual clock
// reaches `frame` refreshes (delivered at the next PeekMessageA after it).
// WM_ACTIVATEAPP is sent to the window procedure directly, as the platform
// does during a peek; every other message is posted to the window's queue.
void HeadlessInputAtPass(unsigned pass, UINT message, WPARAM wParam, LPARAM lParam);
void HeadlessInputAtFrame(unsigned frame, UINT message, WPARAM wParam, LPARAM lParam);
// Showing the window activates the application (WM_ACTIVATEAPP 1), as on the
// platform; a test that wants to start inactive turns this off first.
void HeadlessActivateOnShow(bool activate);
// A safety net for tests: after this many PeekMessageA calls the host posts
// WM_QUIT (exit code 1) so that a run that never ends fails instead of hanging.
void HeadlessPassLimit(unsigned passes);
// The looks a refresh (or a bounded wait) makes, a millisecond apart at least,
// for a program that has work in hand before it gives the run up with a
// message and aborts: 60 000 after a reset.
void HeadlessLookLimit(unsigned looks);

// Fault injection: the nth call (1-based) of the named platform call returns
// `result` instead of doing its work; nth 0 fails every call. Names are the
// platform's ("SetDisplayMode", "Lock", "waveOutOpen", "waveOutWrite",
// "GlobalAlloc", "FindResourceA", ...).
void HeadlessFailCall(const std::string& name, unsigned nth, int64_t result);
// The same from the nth call on: that call and every later one.
void HeadlessFailCallsFrom(const std::string& name, unsigned nth, int64_t result);

// Every call name the stand-in logs, by family ("window", "desktop",
// "resources", "display", "memory", "sound"), with the result the platform
// gives when it refuses the call; `refusable` is false for calls that have no
// failure of their own.
struct HeadlessCall {
    const char* name;
    const char* family;
    bool refusable;
    int64_t result;
};
const std::vector<HeadlessCall>& HeadlessCallTable();
const HeadlessCall* HeadlessFindCall(const std::string& name);  // null for a name the stand-in does not log

// The records that grow with the run: the ordered call log, the sound played
// and the palette uploads. They are kept only while recording is on, so that
// a long run (a capture) stays in constant memory; reading one while it is
// off is a mistake and aborts. Off after a reset; call counts are always kept.
void HeadlessRecord(bool record);

// Every stand-in call, by name, in the order made (recorded runs only).
const std::vector<std::string>& HeadlessCalls();
unsigned HeadlessCallCount(const std::string& name);

// Captures.
struct HeadlessPaletteUpload {
    DWORD first;
    DWORD count;
    std::vector<PALETTEENTRY> entries;  // `count` entries from `first`
    HRESULT result;                     // what SetEntries returned
    unsigned frame;                     // virtual clock when uploaded
};
const std::vector<HeadlessPaletteUpload>& HeadlessPaletteUploads();  // recorded runs only
// Called after every palette upload, once it is recorded and, when it went to
// the palette the screen shows through, visible in the screen.
void HeadlessOnPaletteUpload(std::function<void(const HeadlessPaletteUpload& upload)> observer);

struct HeadlessMessageBox {
    HWND owner;
    std::string text;
    std::string caption;  // empty when none was given
    UINT type;
};
const std::vector<HeadlessMessageBox>& HeadlessMessageBoxes();
// The texts of the boxes shown so far, safe to take while the program runs on.
std::vector<std::string> HeadlessMessageBoxTexts();
// Runs `observer` while each later box is up, before it is dismissed (nullptr: none).
void HeadlessOnMessageBox(std::function<void()> observer);
unsigned HeadlessBeeps();

// The visible screen: 640x480 palette indices and the palette it shows through.
struct HeadlessScreen {
    std::vector<BYTE> indices;
    std::vector<PALETTEENTRY> palette;  // 256 entries
};
// Called after every present (each BltFast onto the primary surface), with the
// number of presents so far (1 for the first picture) and the screen.
void HeadlessOnPresent(std::function<void(unsigned present, const HeadlessScreen& screen)> observer);
// Called as each refresh begins (in a WaitForVerticalBlank or during an
// upload's time), with the refresh's number (HeadlessFrames) and the screen.
void HeadlessOnRefresh(std::function<void(unsigned refresh, const HeadlessScreen& screen)> observer);
const HeadlessScreen& HeadlessLastScreen();
unsigned HeadlessPresents();

// Refreshes so far: one per WaitForVerticalBlank and one for each refresh that
// palette uploads ran past.
unsigned HeadlessFrames();
// The virtual clock in microseconds: refreshes so far and the time since the last began.
uint64_t HeadlessMicroseconds();
bool HeadlessDisplayModeSet();  // the exclusive 640x480x8 mode is held
unsigned HeadlessLiveDisplayObjects();  // DirectDraw objects, surfaces and palettes not yet released
unsigned HeadlessReleases(const std::string& object);  // "DirectDraw", "Primary", "Back", "Palette"
bool HeadlessWindowExists();
bool HeadlessCursorHidden();
// The primary surface and its back buffer are lost from now on, as when
// another program takes the screen: locks, copies and palette settings on
// them fail with DDERR_SURFACELOST. They are never restored.
void HeadlessLoseSurfaces();

// Resources: replace (or with data null, remove) resource `id` for this run.
void HeadlessSetResource(int id, const void* data, DWORD size);

// Memory: global blocks allocated and not yet freed.
unsigned HeadlessLiveGlobalBlocks();

// Audio: the device plays queued buffers on the virtual clock, one refresh's
// worth of frames per refresh (refresh n ends at frame n * 44100 / rate,
// rounded down: 735 at 60 Hz), and returns each through WOM_DONE on its
// notification thread once its last byte has played. The refresh that returns
// a buffer ends only once the program has written one in its place or the
// sound's threads are idle (StandinWorkersIdle), so the same script makes the
// same calls in the same order on any machine; see docs/design.md, "The
// sound's path". A recorded run keeps everything played, as interleaved 16-bit
// samples; the observer sees each refresh's share as it plays.
const std::vector<int16_t>& HeadlessAudioPlayed();  // recorded runs only
void HeadlessOnAudioPlayed(std::function<void(const int16_t* samples, size_t count)> observer);
// Called on the writing thread after each buffer the device accepts, with the
// number accepted since the reset.
void HeadlessOnAudioWritten(std::function<void(unsigned writes)> observer);
unsigned HeadlessAudioQueued();  // buffers written and not yet returned
bool HeadlessAudioOpen();
// Virtual-clock frame at which the first buffer was written; -1 if none was.
int HeadlessAudioFirstWriteFrame();
// True when the device's notification threads and the program's worker are
// idle: nothing of the program's sound moves until the caller does.
bool HeadlessWorkersIdle();
// The program's bounded waits (PlatformWaitFor: a stop's wait for the device's
// buffers) run on the virtual clock after a reset: one not met once the
// workers are idle times out at once, since only the waiting thread, which
// drives the clock, could meet it; its limit passes with no refresh. Counted
// since the reset: the waits made, those that timed out, their virtual time.
struct HeadlessBoundedWaits {
    unsigned made;
    unsigned ranOut;
    uint64_t microseconds;
};
HeadlessBoundedWaits HeadlessWaitsSoFar();
// Waits (in real time, bounded) until every returned buffer's WOM_DONE
// callback has finished, so that tests see a settled device.
void HeadlessAudioSettle();
// Without a sound device waveOutOpen fails (MMSYSERR_NODRIVER). There is one
// after a reset.
void HeadlessSoundDevice(bool present);
// The device keeps every buffer written to it, as a broken driver does: it
// plays none and a reset returns none. Off after a reset.
void HeadlessAudioKeepBuffers(bool keep);
