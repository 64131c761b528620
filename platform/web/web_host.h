// What the web host's files share: the record in the program's memory that the
// page reads and writes, and the host's steps that other files call.
//
// The show runs in cooperative fibers on the browser's main thread
// (cooperative.cpp); while they yield, the page draws the screen at each
// animation frame, counts the vertical blanks, queues input events and moves
// the sound ring to its worklet. Every field the page writes or a thread waits
// on is 32-bit, so that it can serve as a futex word.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/core/core.h"

constexpr int kWebEventSlots = 256;         // a power of two
constexpr uint32_t kWebAudioRingFrames = 65536;  // a power of two, 1.486 s; see docs/design.md, "The sound's path"
constexpr int kWebAudioChannels = 2;

// Input from the page, in the order it came.
enum WebEventKind : int32_t {
    kWebKey = 1,       // a: virtual key, b: 1 when a repeat
    kWebButton = 2,    // a: 1 down, 0 up; b, c: the position on the 640x480 screen
    kWebMove = 3,      // the pointer moved over the picture
    kWebActivate = 4,  // a: 1 the page is shown, 0 hidden
};

struct WebEvent {
    int32_t kind;
    int32_t a;
    int32_t b;
    int32_t c;
};

struct WebShared {
    // Written by the page.
    std::atomic<int32_t> start{0};         // 1: the program may start
    std::atomic<int32_t> audioReady{0};    // 1: the worklet plays the ring, 0: the page has no sound
    std::atomic<int32_t> visible{1};       // the page is shown
    std::atomic<int32_t> virtualClock{0};  // 1: vertical blanks pass only as the page allows
    std::atomic<int32_t> vblanks{0};       // blanks so far, or with the virtual clock the blanks allowed
    std::atomic<int32_t> eventHead{0};     // events written
    std::atomic<int32_t> boxOpen{0};       // a message box waits for its OK
    std::atomic<int32_t> outputDrops{0};   // the stops the audio output has acted on
    // Read by the page.
    std::atomic<int32_t> eventTail{0};     // events taken
    std::atomic<int32_t> screenSequence{0};  // odd while the screen below is being written
    int32_t frame = -1;                    // the picture's frame number, -1 before the first
    PALETTEENTRY palette[kStandinPaletteEntries];  // the pixels are the primary surface's, standinScreen.pixels
    WebEvent events[kWebEventSlots];
    // The sound ring buffer (platform/core/sound_ring.h): the feeder is the producer,
    // the page the consumer. The counters start where the page
    // sets them and wrap: only differences count.
    std::atomic<uint32_t> ringWritten{0};  // frames written
    std::atomic<uint32_t> ringRead{0};     // frames the page has moved; the feeder's futex word
    std::atomic<int32_t> musicPlaying{0};  // 1 from the first frame written until the output stops
    int16_t ring[kWebAudioRingFrames * kWebAudioChannels];
};
extern WebShared webShared;

// Hands the page the record's addresses; then waits until the page lets the
// program start.
void WebAttachPage();
// Hands the page the keys it passes on (keys.h): each one's code, DOM key and virtual key.
void WebGivePageKeys();
void WebWaitForStart();
// Tells the page that the program ended, with its exit code.
void WebReportExit(int exitCode);
// Puts the screen's palette as it stands where the page draws from, and after
// a present (`presented`) the frame number.
void WebPublishScreen(bool presented);
// Shows a palette upload no present has shown yet.
void WebPublishPendingPalette();
// The window the page stands for, null while none is shown.
HWND WebShownWindow();
