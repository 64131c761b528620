// The native program's entry: before any thread starts, the signal handlers
// and the sound server's latency (setenv is not thread-safe); then KZR_MIXER,
// the options and the display are checked, and the show's WinMain runs with an
// empty command line, as on Windows.
#include <cstdio>

#include "kzr_version.h"
#include "platform/platform.h"
#include "player/mixer.h"
#include "platform/sdl/sdl_host.h"
#include "tools/common/options.h"

namespace {

constexpr int kBadUsage = 2;

const char kUsage[] =
    "usage: kzr [--window]\n"
    "The MORVATH intro by KZR: the whole screen in 640x480 with 256 colours, and its music.\n"
    "Escape or a left click fades it out and quits; F12 quits at once.\n"
    "\n"
    "Options:\n"
    "  --window       show it in a resizable window, not on the whole screen\n"
    "  -h, --help     print this and exit\n"
    "  -V, --version  print the version and exit\n";
const Program kKzr = {"kzr", KZR_VERSION, kUsage, kBadUsage};

}  // namespace

int main(int argc, char** argv) {
    SdlCatchSignals();
    SdlChooseSoundQueue();
    if (const char* refusal; !ChooseMixerFromEnvironment(&refusal)) {
        std::fprintf(stderr, "%s\n", refusal);
        return kBadUsage;
    }
    CommandLine line;
    if (int code = TakeCommandLine(kKzr, argc, argv, {{"--window", false}}, &line); code >= 0) return code;
    if (!line.operands.empty()) return UsageError(kKzr, "unexpected argument '" + line.operands[0] + "'");
    if (!line.options.empty()) SdlUseWindow();
    if (!SdlVideoReady()) return kExitNoDisplay;
    char noCommandLine[] = "";
    return SdlExitStatus(WinMain(GetModuleHandleA(nullptr), nullptr, noCommandLine, SW_SHOWDEFAULT));
}
