// kzr-shot: runs the intro on the headless host's virtual clock and writes
// what the screen shows after frame N, as an RGB PNG or as palette indices.
//   kzr-shot FRAME OUT.png
//   kzr-shot --indices FRAME OUT.pgm
//   kzr-shot --help | --version
// FRAME 0 is the first picture; FRAME n the screen after the n-th frame.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "kzr_version.h"
#include "display/screen.h"
#include "platform/headless/headless.h"
#include "tools/common/mixer_refusal.h"
#include "tools/common/text.h"

namespace {

// Turns one presented frame of the intro into an image file. The command line is parsed into a
// single global request, then the intro's own WinMain runs with TakeShot hooked to every present.
// At the wanted present the hook writes the file and posts WM_CLOSE, which asks the intro to end.
// The hook returns nothing, so it leaves its result in two flags that main turns into the exit
// status once WinMain is back.
const char kProgram[] = "kzr-shot";
const char kUsage[] =
    "usage: kzr-shot FRAME OUT.png\n"
    "       kzr-shot --indices FRAME OUT.pgm\n"
    "       kzr-shot --help | --version\n"
    "\n"
    "Runs the intro on a virtual clock (60 refreshes a second, one frame each) and\n"
    "writes the screen after frame FRAME (0 = the first picture, at most 10000000)\n"
    "as a 640x480 RGB PNG, or with --indices as a binary PGM of the palette indices.\n"
    "\n"
    "  --indices   write the palette indices (0..255) instead of the colours\n"
    "  --help      print this help\n"
    "  --version   print the version\n"
    "\n"
    "Exit status: 0 written, 1 failed, 2 bad usage.\n";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// The bound also keeps the frame + 1 in TakeShot far from unsigned wraparound.
constexpr unsigned kMaxFrame = 10000000;  // about 46 hours of show at 60 Hz

struct ShotRequest {
    bool indices = false;
    unsigned frame = 0;
    std::string out;
};

int Usage(const std::string& problem) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", kProgram, problem.c_str(), kProgram);
    return kExitUsage;
}

// Returns -1 when the shot may be taken, else the exit code after the help,
// the version or the message.
int ParseArguments(int argc, char** argv, ShotRequest* request) {
    std::vector<std::string> positional;
    // Options may stand before, between or after the two positional arguments. The first --help,
    // --version or unknown option ends the scan, so what follows it is not checked.
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("%s %s\n", kProgram, KZR_VERSION);
            return 0;
        }
        // A lone "-" or an empty argument counts as positional, while "-5" is reported as an
        // unknown option.
        if (arg == "--indices") request->indices = true;
        else if (arg.size() > 1 && arg[0] == '-') return Usage("unknown option '" + arg + "'");
        else positional.push_back(arg);
    }
    if (positional.size() != 2) return Usage("give a frame number and an output file");
    if (!ParseWhole(positional[0], kMaxFrame, &request->frame))
        return Usage("the frame must be a whole number from 0 to " + std::to_string(kMaxFrame) + ", not '" +
                     positional[0] + "'");
    if (positional[1].empty()) return Usage("the output file has no name");
    request->out = positional[1];
    return -1;
}

bool WritePgm(const std::string& path, const HeadlessScreen& screen) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // The maximum value 255 makes each PGM sample one byte, so the indices can follow the header
    // unconverted.
    std::fprintf(file, "P5\n%d %d\n255\n", kScreenWidth, kScreenHeight);
    bool written = std::fwrite(screen.indices.data(), 1, screen.indices.size(), file) == screen.indices.size();
    // fclose stands first so that it runs even after a short write. It also flushes buffered
    // bytes, so a full disk may show up only here.
    return std::fclose(file) == 0 && written;
}

bool WritePng(const std::string& path, const HeadlessScreen& screen) {
    // Three bytes a pixel, row after row without padding: 640 * 480 * 3 = 921600 bytes.
    std::vector<png_byte> rgb(static_cast<size_t>(kScreenWidth) * kScreenHeight * 3);
    for (size_t i = 0; i < screen.indices.size(); i++) {
        const PALETTEENTRY& colour = screen.palette[screen.indices[i]];
        rgb[3 * i] = colour.peRed;
        rgb[3 * i + 1] = colour.peGreen;
        rgb[3 * i + 2] = colour.peBlue;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = PNG_FORMAT_RGB;
    // The 0 turns off conversion to 8 bits, since the samples are 8-bit already; the stride is one
    // row's 640 * 3 = 1920 components.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), kScreenWidth * 3, nullptr) != 0;
}

ShotRequest request;
bool shotTaken = false;
bool shotWritten = false;

// Presents count from 1 (the first picture), so frame N is present N + 1.
void TakeShot(unsigned present, const HeadlessScreen& screen) {
    if (shotTaken || present != request.frame + 1) return;
    // Set before writing, so that main can tell a failed write from a frame that never came.
    shotTaken = true;
    shotWritten = request.indices ? WritePgm(request.out, screen) : WritePng(request.out, screen);
    // Posted after a failed write too, or the intro would run on with nothing left to capture.
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (!ToolMixerChosen()) return kExitUsage;
    // Help and version return 0 and must stop here as well; only -1 goes on to the run.
    if (int code = ParseArguments(argc, argv, &request); code >= 0) return code;
    HeadlessReset();
    // The hook has to be in place before WinMain starts, because frame 0 is the very first
    // present.
    HeadlessOnPresent(TakeShot);
    int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
    if (!shotTaken) {
        std::fprintf(stderr, "%s: the intro ended (exit code %d) before frame %u\n", kProgram, exitCode, request.frame);
        return kExitFailure;
    }
    if (!shotWritten) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, request.out.c_str(), std::strerror(errno));
        return kExitFailure;
    }
    return 0;
}
