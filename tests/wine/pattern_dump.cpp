// kzr-pattern-dump OUT: writes what the display initialisation computes before
// the first picture, so that the two builds can be compared byte for byte:
// the hue wheel (entries 0..84 as red, green, blue), then the three background
// patterns as whole 640x480 index images, DrawSineGrid's, DrawHyperbolaWheel's
// and DrawRingWheel's, with the rows above the background left 0.
#include <cstdio>
#include <vector>

#include "display/display_state.h"
#include "display/screen.h"
#include "effects/palette.h"
#include "effects/patterns.h"

namespace {

// The carried logo is 245 rows high; the band starts 25 rows above its end.
constexpr int16_t kCarriedLogoHeight = 220;
constexpr size_t kImageBytes = static_cast<size_t>(kScreenWidth) * kScreenHeight;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kzr-pattern-dump OUT\n", stderr);
        return 2;
    }
    PALETTEENTRY wheel[kHueBuilderEntries]{};
    BuildHuePalette(wheel);
    logoHeight = kCarriedLogoHeight;
    std::vector<BYTE> out;
    for (int i = 0; i < kHueWheelEntries; ++i) out.insert(out.end(), {wheel[i].peRed, wheel[i].peGreen, wheel[i].peBlue});
    for (void (*draw)(BYTE*) : {DrawSineGrid, DrawHyperbolaWheel, DrawRingWheel}) {
        std::vector<BYTE> image(kImageBytes);
        draw(image.data());
        out.insert(out.end(), image.begin(), image.end());
    }
    FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
