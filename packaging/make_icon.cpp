// kzr-make-icon LOGO.pcx SIZE OUT.png: the program's icon, SIZE x SIZE pixels,
// made from the logo's first letter with its sparkle, on the logo's black.
// The letter is resampled by area (each icon pixel is the mean of the logo
// pixels it covers), so that it stays smooth from 256 down to 16 pixels.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/pcx.h"
#include "kzr_version.h"
#include "tools/common/made_file.h"
#include "tools/common/text.h"

namespace {

const Program kMaker = {"kzr-make-icon", KZR_VERSION,
                        "usage: kzr-make-icon LOGO.pcx SIZE OUT.png\n"
                        "Writes the icon made from the logo's first letter as a SIZE x SIZE RGB PNG\n"
                        "(SIZE from 16 to 1024).\n",
                        2};
constexpr unsigned kMinSize = 16;
constexpr unsigned kMaxSize = 1024;

// The letter in the logo: columns 8 to 145 (its shadow reaches the next
// letter there) and rows 6 to 217, centred in a square as wide as it is tall.
constexpr int kLetterLeft = 8;
constexpr int kLetterWidth = 138;
constexpr int kLetterTop = 6;
constexpr int kSquareSide = 212;
constexpr int kLetterOffset = (kSquareSide - kLetterWidth) / 2;  // columns of black left of the letter

struct Rgb {
    double red = 0, green = 0, blue = 0;
};

struct Logo {
    int width = 0;
    int height = 0;
    std::vector<BYTE> indices;
    BYTE palette[kPcxPaletteBytes] = {};
};

bool ReadLogo(const char* path, Logo* logo) {
    std::ifstream in(path, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in.good()) return false;
    PcxHeader header{};
    BYTE* pixels = DecodePcxImage(bytes.data(), static_cast<int>(bytes.size()), &header, logo->palette);
    if (!pixels) return false;
    logo->width = header.xMax;
    logo->height = header.yMax;
    logo->indices.assign(pixels, pixels + static_cast<size_t>(logo->width) * logo->height);
    std::free(pixels);
    return logo->width >= kLetterLeft + kLetterWidth && logo->height >= kLetterTop + kSquareSide;
}

// The square's pixel (x, y): the letter in the middle, black at its sides.
Rgb SquarePixel(const Logo& logo, int x, int y) {
    int column = x - kLetterOffset;
    if (column < 0 || column >= kLetterWidth) return {};
    BYTE index = logo.indices[static_cast<size_t>(kLetterTop + y) * logo.width + kLetterLeft + column];
    const BYTE* colour = logo.palette + 3 * index;
    return {double(colour[0]), double(colour[1]), double(colour[2])};
}

// How much of the square's pixel p lies within [from, to).
double Overlap(int p, double from, double to) {
    double low = std::max<double>(p, from);
    double high = std::min<double>(p + 1, to);
    return high > low ? high - low : 0;
}

std::vector<png_byte> Resample(const Logo& logo, int size) {
    std::vector<png_byte> rgb(static_cast<size_t>(size) * size * 3);
    double scale = double(kSquareSide) / size;  // square pixels per icon pixel
    for (int iy = 0; iy < size; iy++) {
        for (int ix = 0; ix < size; ix++) {
            double x0 = ix * scale, x1 = (ix + 1) * scale, y0 = iy * scale, y1 = (iy + 1) * scale;
            Rgb sum;
            double area = 0;
            for (int y = int(y0); y < y1 && y < kSquareSide; y++) {
                for (int x = int(x0); x < x1 && x < kSquareSide; x++) {
                    double weight = Overlap(x, x0, x1) * Overlap(y, y0, y1);
                    Rgb pixel = SquarePixel(logo, x, y);
                    sum.red += weight * pixel.red;
                    sum.green += weight * pixel.green;
                    sum.blue += weight * pixel.blue;
                    area += weight;
                }
            }
            png_byte* out = &rgb[(static_cast<size_t>(iy) * size + ix) * 3];
            out[0] = static_cast<png_byte>(sum.red / area + 0.5);
            out[1] = static_cast<png_byte>(sum.green / area + 0.5);
            out[2] = static_cast<png_byte>(sum.blue / area + 0.5);
        }
    }
    return rgb;
}

bool ParseSize(const std::string& text, unsigned* size) { return ParseWhole(text, kMaxSize, size) && *size >= kMinSize; }

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> operands;
    if (int code = TakeMakerOperands(kMaker, argc, argv, 3, "the logo, the size and the output file", &operands); code >= 0) return code;
    unsigned size = 0;
    if (!ParseSize(operands[1], &size))
        return UsageError(kMaker, "the size must be a whole number from " + std::to_string(kMinSize) + " to " +
                                      std::to_string(kMaxSize) + ", not '" + operands[1] + "'");
    Logo logo;
    if (!ReadLogo(operands[0].c_str(), &logo)) {
        std::fprintf(stderr, "kzr-make-icon: %s: not a logo this tool can read\n", operands[0].c_str());
        return 1;
    }
    std::vector<png_byte> rgb = Resample(logo, static_cast<int>(size));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t bytes = 0;
    std::vector<uint8_t> file;
    bool encoded = png_image_write_get_memory_size(image, bytes, 0, rgb.data(), size * 3, nullptr);
    if (encoded) {
        file.resize(bytes);
        encoded = png_image_write_to_memory(&image, file.data(), &bytes, 0, rgb.data(), size * 3, nullptr);
        file.resize(bytes);
    }
    if (!encoded) {
        std::fprintf(stderr, "kzr-make-icon: %s: %s\n", operands[2].c_str(), image.message);
        return 1;
    }
    return WriteMadeFile(kMaker.name, operands[2], file) ? 0 : 1;
}
