// What each host gives the stand-in's shared core: the call log, events, the
// window on the screen, presenting, the vertical blank, dialogs, the cursor and
// the sound output. The headless host and the SDL host each define all of it;
// the core is linked into both.
#pragma once

#include <chrono>

#include "platform/platform.h"

// Every stand-in call passes its name here first, so that the host can log it.
// True when the host injects `*result` for the call instead of letting it work.
bool HostCallFails(const char* name, int64_t* result);

// PeekMessageA: turn the host's pending events into messages.
void HostPumpEvents();
// GetMessageA on an empty queue: wait until the host has an event and turn it
// into a message.
void HostWaitEvents();

// The window appears (visible) or disappears. True when showing it activates
// the application.
bool HostShowWindow(HWND window, const char* title, bool visible);
void HostDestroyWindow(HWND window);
void HostScreenSize(int* width, int* height);
void HostShowCursor(bool visible);
void HostMessageBox(HWND owner, const char* text, const char* caption, UINT type);
void HostBeep();

// The screen (StandinScreen in core.h): a picture arrived on the primary
// surface; a palette was uploaded (`onScreen` when it is the one the screen
// shows through); a wait for the next vertical blank.
void HostPresent();
void HostPaletteUpload(DWORD first, DWORD count, const PALETTEENTRY* entries, HRESULT result, bool onScreen);
// What an upload to the screen's palette costs the host: the screen takes it at
// once, so uploads with no wait between them (the exit fade's passes) go at
// this pace, and each refresh shows the palette as it stands then.
constexpr std::chrono::microseconds kPaletteUploadTime{2000};
void HostWaitVerticalBlank();

// Sound: start the host's output pulling from the core's device
// (StandinAudioPull); false when the host has no output. After HostAudioStop
// returns no pull runs. HostAudioWritten follows every accepted waveOutWrite.
bool HostAudioStart();
void HostAudioStop();
void HostAudioWritten();
