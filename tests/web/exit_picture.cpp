// kzr-web-exit-picture FRAME OUT.rgba: the browser tests' reference for the end
// of the exit fade. Runs the intro on the headless host's virtual clock, presses
// Escape once frame FRAME is on the screen, and writes the screen as the fade
// leaves it (640x480, four bytes a pixel: red, green, blue, 255), through the
// stand-in's palette as it then stands.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless.h"

namespace {

constexpr unsigned kMaxFrame = 1000000;
constexpr unsigned char kOpaque = 255;

bool WriteRgba(const char* path, const HeadlessScreen& screen) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool written = true;
    for (BYTE index : screen.indices) {
        const PALETTEENTRY& colour = screen.palette[index];
        const unsigned char pixel[4] = {colour.peRed, colour.peGreen, colour.peBlue, kOpaque};
        written = written && std::fwrite(pixel, 1, sizeof pixel, file) == sizeof pixel;
    }
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    char* end = nullptr;
    const unsigned long frame = argc == 3 ? std::strtoul(argv[1], &end, 10) : 0;
    if (argc != 3 || !*argv[1] || *end || frame > kMaxFrame) {
        std::fputs("usage: kzr-web-exit-picture FRAME OUT.rgba\n", stderr);
        return 2;
    }
    HeadlessReset();
    // Frame FRAME is presented after FRAME refreshes; the next pass takes the key.
    HeadlessInputAtFrame(static_cast<unsigned>(frame), WM_KEYDOWN, VK_ESCAPE, 0);
    const int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
    if (exitCode != 0 || HeadlessPresents() != frame + 1) {
        std::fprintf(stderr, "kzr-web-exit-picture: the intro ended after %u pictures (exit code %d)\n",
                     HeadlessPresents(), exitCode);
        return 1;
    }
    if (!WriteRgba(argv[2], HeadlessLastScreen())) {
        std::fprintf(stderr, "kzr-web-exit-picture: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
