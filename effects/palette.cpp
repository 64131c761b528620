// The hue wheel in palette entries 0..84, its rotation and its fades, and the
// fade of the whole palette to black when the show is left.
#include "effects/palette.h"

#include "app/app.h"
#include "display/display_state.h"

namespace {

constexpr int kRampSteps = 16;   // a = 0..15 within each ramp
constexpr int kRampStride = 15;  // neighbouring ramps share one entry
constexpr int kRamps = 6;
constexpr float kRampScale = 17.066668f;  // a 32-bit float: exactly 17.066667556762695
constexpr int kFull = 255;
constexpr UINT kSimpleBeep = static_cast<UINT>(-1);

// The rising and falling channel values of step a, the product in double.
int Rising(int a) {
    int value = static_cast<int>(a * static_cast<double>(kRampScale));
    return value > kFull ? kFull : value;
}

int Falling(int a) {
    int value = static_cast<int>(kFull - a * static_cast<double>(kRampScale));
    return value < 0 ? 0 : value;
}

void SetColour(PALETTEENTRY& entry, int red, int green, int blue) {
    entry.peRed = static_cast<BYTE>(red);
    entry.peGreen = static_cast<BYTE>(green);
    entry.peBlue = static_cast<BYTE>(blue);
}

// Uploads entries 0..count-1 of livePalette; a failed upload (or no palette
// object to upload to) gives the simple beep and nothing else.
void UploadPalette(int count) {
    if (!paletteObject || paletteObject->SetEntries(0, 0, count, livePalette) != DD_OK) MessageBeep(kSimpleBeep);
}

// Entry 0 stays; entries 1..84 move one place toward lower indices, entry 1 to 84.
void RotateHueWheel() {
    PALETTEENTRY first = livePalette[1];
    for (int j = 1; j < kHueWheelEntries - 1; j++) livePalette[j] = livePalette[j + 1];
    livePalette[kHueWheelEntries - 1] = first;
}

BYTE FadeOutChannel(BYTE value, int step) {
    int faded = value - step;
    return static_cast<BYTE>(faded < 0 ? 0 : faded);
}

BYTE FadeInChannel(BYTE value, int step, BYTE target) {
    int faded = value - step;
    return static_cast<BYTE>(faded < target ? faded : target);
}

bool IsBlack(const PALETTEENTRY& entry) {
    return entry.peRed == 0 && entry.peGreen == 0 && entry.peBlue == 0;
}

bool SameColour(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
}

// One fade step over entries 0..84; true when every entry has arrived.
bool FadeHueWheel(int step) {
    bool done = true;
    for (int i = 0; i < kHueWheelEntries; i++) {
        PALETTEENTRY& entry = livePalette[i];
        if (step > 0) {
            entry.peRed = FadeOutChannel(entry.peRed, step);
            entry.peGreen = FadeOutChannel(entry.peGreen, step);
            entry.peBlue = FadeOutChannel(entry.peBlue, step);
            if (!IsBlack(entry)) done = false;
        } else {
            const PALETTEENTRY& target = targetPalette[i];
            entry.peRed = FadeInChannel(entry.peRed, step, target.peRed);
            entry.peGreen = FadeInChannel(entry.peGreen, step, target.peGreen);
            entry.peBlue = FadeInChannel(entry.peBlue, step, target.peBlue);
            if (!SameColour(entry, target)) done = false;
        }
    }
    return done;
}

BYTE Darken(BYTE value) {
    return value ? static_cast<BYTE>(value - 1) : value;
}

// One pass of the exit fade over all 256 entries; true when all are black.
bool DarkenPalette() {
    bool allBlack = true;
    for (PALETTEENTRY& entry : livePalette) {
        entry.peRed = Darken(entry.peRed);
        entry.peGreen = Darken(entry.peGreen);
        entry.peBlue = Darken(entry.peBlue);
        if (!IsBlack(entry)) allBlack = false;
    }
    return allBlack;
}

}  // namespace

void BuildHuePalette(PALETTEENTRY* palette) {
    for (int a = 0; a < kRampSteps; a++) {
        int up = Rising(a);
        int down = Falling(a);
        // red -> yellow -> green -> cyan -> blue -> magenta -> red
        const int ramps[kRamps][3] = {
            {kFull, up, 0}, {down, kFull, 0}, {0, kFull, up}, {0, down, kFull}, {up, 0, kFull}, {kFull, 0, down},
        };
        for (int k = 0; k < kRamps; k++) {
            SetColour(palette[kRampStride * k + a], ramps[k][0], ramps[k][1], ramps[k][2]);
        }
    }
}

int UpdatePalette(int fading, int step) {
    if (!fading) {
        RotateHueWheel();
        UploadPalette(kHueWheelEntries);
        return kPaletteBusy;
    }
    if (FadeHueWheel(step)) return step >= 0 ? kFadeOutDone : kFadeInDone;
    UploadPalette(kHueWheelEntries);
    return kPaletteBusy;
}

void ExitFade(HWND window) {
    appActive = 0;
    bool allBlack;
    do {
        allBlack = DarkenPalette();
        UploadPalette(kPaletteEntries);
    } while (!allBlack);
    RequestClose(window);
}
