// The logo decoder: 8-bit single-plane run-length PCX with its 256-colour
// palette at the end, read in place from a raw-data resource.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The 128-byte file header as stored, little-endian. After a successful decode
// xMax holds the width and yMax the height.
struct PcxHeader {
    BYTE manufacturer;
    BYTE version;
    BYTE encoding;
    BYTE bitsPerPixel;
    int16_t xMin;
    int16_t yMin;
    int16_t xMax;
    int16_t yMax;
    int16_t hDpi;
    int16_t vDpi;
    BYTE colormap[48];
    BYTE reserved;
    BYTE nPlanes;
    int16_t bytesPerLine;
    int16_t paletteInfo;
    int16_t hScreenSize;
    int16_t vScreenSize;
    BYTE filler[54];
};
static_assert(sizeof(PcxHeader) == 128, "the PCX file header is 128 bytes");

constexpr int kPcxPaletteBytes = 768;  // 256 colours, red, green, blue
constexpr BYTE kPcxPaletteMarker = 12;

// Decodes the resource `resourceName` of `resourceSize` bytes. Returns a
// zero-filled buffer of width x height + 10 bytes holding the image, owned by
// the caller (free()), or null when the image is rejected.
BYTE* DecodePcx(int resourceSize, const char* resourceName, PcxHeader* header, BYTE* palette);

// The same decoding on bytes already in memory; DecodePcx finds the resource
// and hands its bytes here.
BYTE* DecodePcxImage(const BYTE* image, int resourceSize, PcxHeader* header, BYTE* palette);
