// The web program's entry, on the page's thread: the page is told where the
// screen, the input and the sound ring are, the show starts once the page lets
// it (when sound may play, or after the click that allows it), and the page
// learns the exit code.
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
