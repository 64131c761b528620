// The record the page shares with the program, the start handshake and the
// report of the exit.
#include <emscripten.h>
#include <emscripten/threading.h>  // the futex calls, which cooperative.cpp implements

#include <iterator>

#include "platform/web/web_host.h"

WebShared webShared;

namespace {

constexpr double kStartWaitSliceMs = 100;

int32_t Address(const void* field) { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(field)); }

}  // namespace

// The fields the page uses, by name, in the order of kFieldNames in the page's attach.
void WebAttachPage() {
    WebShared& s = webShared;
    static const int32_t kLayout[] = {
        Address(&s.start),       Address(&s.audioReady),     Address(&s.visible),
        Address(&s.virtualClock), Address(&s.vblanks),       Address(&s.eventHead),
        Address(&s.boxOpen),     Address(&s.eventTail),      Address(&s.screenSequence),
        Address(&s.frame),       Address(standinScreen.pixels), Address(s.palette),
        Address(s.events),       kWebEventSlots,             Address(&s.ringWritten),
        Address(&s.ringRead),    Address(&s.musicPlaying),   Address(s.ring),
        static_cast<int32_t>(kWebAudioRingFrames), Address(&s.outputDrops),
    };
    WebGivePageKeys();
    EM_ASM({ kzrHost.attach(HEAPU8.buffer, HEAP32.subarray($0 >> 2, ($0 >> 2) + $1)); }, kLayout,
           static_cast<int>(std::size(kLayout)));
}

void WebWaitForStart() {
    while (webShared.start.load() == 0) emscripten_futex_wait(&webShared.start, 0, kStartWaitSliceMs);
}

void WebReportExit(int exitCode) {
    WebPublishPendingPalette();
    EM_ASM({ kzrHost.exited($0); }, exitCode);
}
