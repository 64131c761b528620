// A message box is a modal dialog in the page, also written to its console;
// the caller blocks until its OK, as on Windows. The beep is a short tone. The
// web host keeps no call log and injects no faults.
#include <emscripten.h>
#include <emscripten/threading.h>  // the futex calls, which cooperative.cpp implements

#include "platform/host.h"
#include "platform/web/web_host.h"

namespace {
const char kDefaultCaption[] = "Error";  // Windows' caption when none is given
constexpr double kBoxWaitSliceMs = 100;
}

bool HostCallFails(const char*, int64_t*) { return false; }

void HostMessageBox(HWND, const char* text, const char* caption, UINT) {
    webShared.boxOpen.store(1);
    EM_ASM({ kzrHost.messageBox(UTF8ToString($0), UTF8ToString($1)); }, text, caption ? caption : kDefaultCaption);
    while (webShared.boxOpen.load()) emscripten_futex_wait(&webShared.boxOpen, 1, kBoxWaitSliceMs);
}

void HostBeep() { EM_ASM({ kzrHost.beep(); }); }
