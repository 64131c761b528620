// The web program's entry, on the main thread: tells the page where the
// shared record is, starts once the page allows (when sound may play, or after
// the click that allows it), and reports the exit code.
#include "platform/platform.h"
#include "platform/web/web_host.h"

int main() {
    WebAttachPage();
    WebWaitForStart();
    char commandLine[] = "";
    const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWDEFAULT);
    WebReportExit(exitCode);
    return exitCode;
}
