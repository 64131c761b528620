// What the headless host's files share: the virtual clock and its rate, the audio
// device's step per refresh, and each file's return to the start state.
#pragma once

#include <atomic>

extern std::atomic<unsigned> headlessFrames;  // refreshes since the reset
extern unsigned headlessRefreshHz;              // refreshes per second of the virtual clock

void HeadlessAudioAdvance();  // plays one refresh's worth of the queued audio

extern std::atomic<bool> headlessRecording;  // HeadlessRecord
// Aborts with a message when a record is read from a run that was not recorded.
void HeadlessRequireRecording(const char* record);

void HeadlessResetCalls();
void HeadlessResetInput();
void HeadlessResetScreen();
void HeadlessResetDialogs();
void HeadlessResetAudio();
