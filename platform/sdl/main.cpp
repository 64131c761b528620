// The native program's entry. The Windows build takes no command line; the
// native one catches the signals that end it and sets the environment it
// passes on before any thread starts, refuses a bad KZR_MIXER on stderr, takes
// a few options, refuses to run where there is no display to show on, and then
// runs the show's WinMain with an empty command line.
#include <cstdio>
#include <cstring>

#include "kzr_version.h"
#include "platform/platform.h"
#include "player/mixer.h"
#include "platform/sdl/sdl_host.h"

namespace {

constexpr int kBadUsage = 2;

const char kUsage[] =
    "usage: kzr [--window]\n"
    "The MORVATH intro by KZR: the whole screen in 640x480 with 256 colours, and its music.\n"
    "Escape or a left click fades it out and quits; F12 quits at once.\n"
    "\n"
    "  --window   show it in a resizable window, not on the whole screen\n"
    "  --help     print this and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
    SdlCatchSignals();
    SdlChooseSoundQueue();
    if (const char* refusal; !ChooseMixerFromEnvironment(&refusal)) {
        std::fprintf(stderr, "%s\n", refusal);
        return kBadUsage;
    }
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        if (std::strcmp(option, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(option, "--version") == 0) {
            std::printf("kzr %s\n", KZR_VERSION);
            return 0;
        }
        if (std::strcmp(option, "--window") == 0) {
            SdlUseWindow();
            continue;
        }
        std::fprintf(stderr, "kzr: unknown option '%s' (try kzr --help)\n", option);
        return kBadUsage;
    }
    if (!SdlVideoReady()) return kExitNoDisplay;
    char noCommandLine[] = "";
    return SdlExitStatus(WinMain(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOWDEFAULT));
}
