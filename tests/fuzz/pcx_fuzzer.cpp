// The logo decoder on arbitrary bytes given as the whole resource, its size
// argument being the number of bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "effects/pcx.h"
#include "tests/fuzz/require.h"

namespace {

constexpr BYTE kUntouched = 0xA5;  // the palette area's content before the call
constexpr int kHeaderBytes = sizeof(PcxHeader);
// The marker byte stands directly before the palette, so it is 768 + 1 = 769 bytes from the end of
// the image.
constexpr int kMarkerFromEnd = kPcxPaletteBytes + 1;
constexpr BYTE kVersion = 5;
constexpr int kSlackBytes = 10;

// Copies the two bytes out because `data + offset` need not be aligned for an int16_t. It does no
// bounds check, so the caller must know that a whole header is there.
int16_t FieldAt(const uint8_t* data, int offset) {
    int16_t value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

void CheckDecoded(const uint8_t* data, int size, const PcxHeader& header, const BYTE* palette, const BYTE* pixels) {
    // Has to come first: the checks below index from both ends of `data`, which a shorter image
    // would not cover.
    Require(size >= kHeaderBytes + kMarkerFromEnd, "an image holds a header, a marker and a palette");
    Require(data[1] == kVersion && data[size - kMarkerFromEnd] == kPcxPaletteMarker, "version 5 and the marker");
    Require(std::memcmp(palette, data + size - kPcxPaletteBytes, kPcxPaletteBytes) == 0, "the file's last 768 bytes");
    // The sum is made as an int and narrowed back to the field's 16 bits before the comparison. A
    // stored Xmax of 639 must come back as 640.
    Require(header.xMax == static_cast<int16_t>(FieldAt(data, offsetof(PcxHeader, xMax)) + 1), "width Xmax + 1");
    Require(header.yMax == static_cast<int16_t>(FieldAt(data, offsetof(PcxHeader, yMax)) + 1), "height Ymax + 1");
    size_t count = static_cast<size_t>(header.xMax) * static_cast<size_t>(header.yMax);
    for (int k = 0; k < kSlackBytes; k++) Require(pixels[count + k] == 0, "the bytes behind the image stay zero");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t bytes) {
    int size = static_cast<int>(bytes);
    PcxHeader header;
    BYTE palette[kPcxPaletteBytes];
    std::memset(palette, kUntouched, sizeof palette);
    BYTE* pixels = DecodePcxImage(data, size, &header, palette);
    if (pixels) {
        CheckDecoded(data, size, header, palette, pixels);
        std::free(pixels);
    } else if (size < kHeaderBytes + kMarkerFromEnd || data[1] != kVersion ||
               data[size - kMarkerFromEnd] != kPcxPaletteMarker) {
        // Reached only when size, version or marker explains the refusal. A null result for
        // another reason passes without a look at the palette, which may be filled by then.
        for (BYTE b : palette) Require(b == kUntouched, "a rejected image leaves the palette area untouched");
    }
    return 0;
}
