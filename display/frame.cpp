// One frame of the show: the scroller band under the logo, the palette's
// cycling or fading, the background switch at the dark point, and the present.
#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "display/display_state.h"
#include "display/frame.h"
#include "effects/palette.h"
#include "effects/scroller.h"

int frameCounter;
int fadeActive;
int fadeStep;
int backgroundIndex;
RECT presentRect;

namespace {

constexpr int kCyclingFrames = 500;   // frames of colour cycling before each fade
constexpr int kBackgroundOffset = 9;  // backgrounds start this many rows below the band's first row

// The back buffer's pixels, or null when it cannot be locked: a failed lock
// must not leave us writing through an absent or stale pointer.
BYTE* LockBackBuffer() {
    if (backSurface->Lock(nullptr, &surfaceDesc, DDLOCK_WAIT, nullptr) != DD_OK) return nullptr;
    return static_cast<BYTE*>(surfaceDesc.lpSurface);
}

// Copies rows `first`..479 of `source` to the same rows of `screen`, keeping inside the buffers.
void CopyRowsToEnd(BYTE* screen, const BYTE* source, int first) {
    first = std::max(first, 0);
    if (first >= kScreenHeight) return;
    std::memcpy(screen + first * kScreenWidth, source + first * kScreenWidth,
                static_cast<size_t>(kScreenHeight - first) * kScreenWidth);
}

void CopyBand(BYTE* screen) {
    for (int n = 0; n < kBandRows; n++) {
        int row = logoHeight + n;
        if (row < 0 || row >= kScreenHeight) continue;
        std::memcpy(screen + row * kScreenWidth, scrollBand + n * kScreenWidth, kScreenWidth);
    }
}

void AdvanceTimeline() {
    if (frameCounter == kCyclingFrames) fadeActive = 1;
    else if (!fadeActive) frameCounter++;
}

// At the dark point of a fade the next pattern is copied in.
void SwitchBackground() {
    fadeStep = -fadeStep;
    if (BYTE* screen = LockBackBuffer()) {
        CopyRowsToEnd(screen, patternBuffers[backgroundIndex], logoHeight + kBackgroundOffset);
        backSurface->Unlock(screen);
    }
    backgroundIndex = (backgroundIndex + 1) % kPatternCount;
}

void EndFade() {
    fadeActive = 0;
    frameCounter = 0;
    fadeStep = -fadeStep;
}

}  // namespace

void RenderFrame() {
    if (!appActive) return;
    std::memset(&surfaceDesc, 0, sizeof surfaceDesc);
    surfaceDesc.dwSize = sizeof surfaceDesc;
    ScrollStep(scrollBand);
    if (BYTE* screen = LockBackBuffer()) {
        CopyBand(screen);
        backSurface->Unlock(screen);
    }
    AdvanceTimeline();
    int result = UpdatePalette(fadeActive, fadeStep);
    if (result == kFadeOutDone) SwitchBackground();
    else if (result == kFadeInDone) EndFade();
    directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    primarySurface->BltFast(0, 0, backSurface, &presentRect, DDBLTFAST_WAIT);
}
