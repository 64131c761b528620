// The three background patterns. Each pixel is a palette index in the cycling
// range 1..84, computed once in double precision; all motion comes later from
// the palette. Rows logoHeight + 9 to 479 are written, nothing else.
#include "effects/patterns.h"

#include <algorithm>
#include <cmath>

#include "display/display_state.h"
#include "display/screen.h"

namespace {

constexpr double kPi = 3.1415926535;                // the system's own value of pi
constexpr double kInversePi = 0.31830988619288864;  // 1 / kPi, not 1 / pi
constexpr double kHyperbolaScale = 0.0005890486225312501;
constexpr double kHyperbolaWave = 0.03333333333333333;  // 1/30
constexpr double kRingWave = 0.05;
constexpr double kRingRipples = 40;
constexpr double kGridAmplitude = 42;
constexpr double kGridPeriods = 15;

constexpr int kCyclingColours = 84;   // indices 1..84 rotate
constexpr BYTE kCentreIndex = 0;      // the one entry that never rotates
constexpr int kBackgroundOffset = 9;  // the first row written lies this far below logoHeight
constexpr int kCentreColumn = kScreenWidth / 2;
constexpr int kSquaredWidth = kScreenWidth * kScreenWidth;           // 409600
constexpr int kRowsBelowOffset = kScreenHeight - kBackgroundOffset;  // 471: the area has 471 - logoHeight rows
constexpr int kCentreRowBase = kScreenHeight + kBackgroundOffset;    // 489

// The first row written: logoHeight + 9, but never above the image.
int FirstRow() {
    return std::max(logoHeight + kBackgroundOffset, 0);
}

// The centre row of the wheels: nine rows above the middle of the area.
int CentreRow() {
    int logo = logoHeight;
    return (kCentreRowBase - logo) / 2 + logo - kBackgroundOffset;
}

BYTE PatternIndex(double v) {
    return static_cast<BYTE>(static_cast<int>(std::floor(v)) % kCyclingColours + 1);
}

// Calls pixel(x, y) for every pixel of the area, x and y relative to the
// wheels' centre, which itself gets the index that never rotates.
template <typename Pixel>
void DrawWheel(BYTE* target, Pixel pixel) {
    int cy = CentreRow();
    for (int i = FirstRow(); i < kScreenHeight; i++) {
        BYTE* row = target + i * kScreenWidth;
        int y = i - cy;
        for (int j = 0; j < kScreenWidth; j++) {
            int x = j - kCentreColumn;
            row[j] = (x == 0 && y == 0) ? kCentreIndex : pixel(x, y);
        }
    }
}

}  // namespace

// A colour wheel around the centre with circular ripples whose spacing shrinks outward.
void DrawRingWheel(BYTE* target) {
    int rows = kRowsBelowOffset - logoHeight;
    int d = (rows * rows + kSquaredWidth) / 4;
    DrawWheel(target, [d](int x, int y) {
        int r2 = x * x + y * y;
        double ring = (std::cos(((r2 * kPi) / d) * kRingRipples) + 1) * kRingWave;
        double sweep = (std::atan2(y, x) * kInversePi + 1) * 0.5;
        double v = (ring + sweep) * kCyclingColours;
        return PatternIndex(v);
    });
}

// The product of two sine waves: a grid of round blobs.
void DrawSineGrid(BYTE* target) {
    double s = kGridPeriods / (logoHeight + kRowsBelowOffset);
    for (int i = FirstRow(); i < kScreenHeight; i++) {
        BYTE* row = target + i * kScreenWidth;
        double c = std::sin((i * s) * kPi);
        for (int j = 0; j < kScreenWidth; j++) {
            double v = (std::sin((j * s) * kPi) * c + 1) * kGridAmplitude;
            row[j] = PatternIndex(v);
        }
    }
}

// A colour wheel around the centre with ripples along hyperbolas; its angle is
// measured from the downward vertical.
void DrawHyperbolaWheel(BYTE* target) {
    DrawWheel(target, [](int x, int y) {
        int q = x * x - y * y;
        double wave = (std::sin(q * kHyperbolaScale) + 1) * kHyperbolaWave;
        double sweep = (std::atan2(x, y) * kInversePi + 1) * 0.5;
        double v = (wave + sweep) * kCyclingColours;
        return PatternIndex(v);
    });
}
