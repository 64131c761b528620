// kzr-shot: runs the intro on the headless host's virtual clock and writes
// what the screen shows after frame N, as an RGB PNG or as palette indices.
//   kzr-shot FRAME OUT.png
//   kzr-shot --indices FRAME OUT.pgm
// FRAME 0 is the first picture; FRAME n the screen after the n-th frame.
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "display/screen.h"
#include "platform/headless/headless.h"

namespace {

const char kUsage[] =
    "usage: kzr-shot FRAME OUT.png\n"
    "       kzr-shot --indices FRAME OUT.pgm\n"
    "Runs the intro on a virtual clock and writes the screen after frame FRAME\n"
    "(0 = the first picture) as an RGB PNG, or with --indices as a binary PGM of\n"
    "palette indices.\n";
constexpr unsigned kMaxFrame = 10000000;  // about 46 hours of show at 60 Hz

struct ShotRequest {
    bool indices = false;
    unsigned frame = 0;
    std::string out;
};

bool ParseFrame(const char* text, unsigned* frame) {
    if (!*text || *text == '-' || *text == '+') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (errno || *end || value > kMaxFrame) return false;
    *frame = static_cast<unsigned>(value);
    return true;
}

bool ParseArguments(int argc, char** argv, ShotRequest* request) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--indices") request->indices = true;
        else if (arg.size() > 1 && arg[0] == '-' && arg != "-") return false;
        else positional.push_back(arg);
    }
    if (positional.size() != 2 || !ParseFrame(positional[0].c_str(), &request->frame) || positional[1].empty())
        return false;
    request->out = positional[1];
    return true;
}

bool WritePgm(const std::string& path, const HeadlessScreen& screen) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P5\n%d %d\n255\n", kScreenWidth, kScreenHeight);
    bool written = std::fwrite(screen.indices.data(), 1, screen.indices.size(), file) == screen.indices.size();
    return std::fclose(file) == 0 && written;
}

bool WritePng(const std::string& path, const HeadlessScreen& screen) {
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
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), kScreenWidth * 3, nullptr) != 0;
}

ShotRequest request;
bool shotTaken = false;
bool shotWritten = false;

// Presents count from 1 (the first picture), so frame N is present N + 1.
void TakeShot(unsigned present, const HeadlessScreen& screen) {
    if (shotTaken || present != request.frame + 1) return;
    shotTaken = true;
    shotWritten = request.indices ? WritePgm(request.out, screen) : WritePng(request.out, screen);
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (!ParseArguments(argc, argv, &request)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    HeadlessReset();
    HeadlessOnPresent(TakeShot);
    int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
    if (!shotTaken) {
        std::fprintf(stderr, "kzr-shot: the intro ended (exit code %d) before frame %u\n", exitCode, request.frame);
        return 1;
    }
    if (!shotWritten) {
        std::fprintf(stderr, "kzr-shot: cannot write %s: %s\n", request.out.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
