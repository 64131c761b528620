// The logo decoder: finds the raw-data resource, checks the two bytes that
// mark a usable image, hands out the header and the palette, and expands the
// run-length stream into a freshly allocated buffer of palette indices.
#include "effects/pcx.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kHeaderBytes = sizeof(PcxHeader);       // 128
constexpr BYTE kVersion = 5;                          // the only version accepted
constexpr int kMarkerFromEnd = kPcxPaletteBytes + 1;  // the marker sits just before the palette
constexpr int kSmallestImage = kHeaderBytes + kMarkerFromEnd;
constexpr int kSlackBytes = 10;        // zero bytes kept behind the image
constexpr BYTE kRunFlags = 0xC0;       // both top bits set: a count byte
constexpr BYTE kRunLengthMask = 0x3F;  // ... and the low six its run length

// Expands the stream `data`..`end` into `pixels` until `count` pixels are
// written or the stream runs out; a count byte without its value byte ends it.
void DecodeRuns(const BYTE* data, const BYTE* end, BYTE* pixels, int count) {
    int i = 0;
    while (i < count && data < end) {
        BYTE b = *data++;
        int run = 1;
        if ((b & kRunFlags) == kRunFlags) {
            if (data == end) return;
            run = b & kRunLengthMask;
            b = *data++;
        }
        for (; run > 0 && i < count; run--) pixels[i++] = b;
    }
}

}  // namespace

BYTE* DecodePcx(int resourceSize, const char* resourceName, PcxHeader* header, BYTE* palette) {
    HRSRC resource = FindResourceA(nullptr, resourceName, RT_RCDATA);
    if (!resource) return nullptr;
    HGLOBAL loaded = LoadResource(nullptr, resource);
    if (!loaded) return nullptr;
    const BYTE* image = static_cast<const BYTE*>(LockResource(loaded));
    // The palette is found from the size the caller gives; a resource shorter
    // than that is not read past its end.
    if (!image || static_cast<DWORD>(resourceSize) > SizeofResource(nullptr, resource)) return nullptr;
    return DecodePcxImage(image, resourceSize, header, palette);
}

BYTE* DecodePcxImage(const BYTE* image, int resourceSize, PcxHeader* header, BYTE* palette) {
    if (resourceSize < kSmallestImage) return nullptr;
    std::memcpy(header, image, kHeaderBytes);
    if (header->version != kVersion) return nullptr;
    const BYTE* marker = image + resourceSize - kMarkerFromEnd;
    if (*marker != kPcxPaletteMarker) return nullptr;
    std::memcpy(palette, marker + 1, kPcxPaletteBytes);

    header->xMax = static_cast<int16_t>(header->xMax + 1);
    header->yMax = static_cast<int16_t>(header->yMax + 1);
    int width = header->xMax;
    int height = header->yMax;
    if (width <= 0 || height <= 0) return nullptr;
    int count = width * height;

    BYTE* pixels = static_cast<BYTE*>(std::calloc(count + kSlackBytes, 1));
    if (!pixels) return nullptr;
    DecodeRuns(image + kHeaderBytes, marker, pixels, count);
    return pixels;
}
