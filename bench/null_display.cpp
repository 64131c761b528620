/*
 * Puts static stub objects behind the display's global pointers, so the frame code runs unchanged
 * while its DirectDraw calls succeed at once. Locks hand out a plain byte array and palette
 * uploads land in another array; the remaining calls touch nothing. UseNullDisplay must run before
 * RenderFrame, which reaches the stubs only through those globals.
 */
#include "bench/null_display.h"

#include <algorithm>
#include <cstring>

#include "app/app.h"
#include "display/display_state.h"
#include "display/frame.h"
#include "effects/palette.h"

namespace {

constexpr int kEmbeddedLogoHeight = 245;
constexpr int kLogoRowsCovered = 25;  // logoHeight is the logo's height less these
constexpr int kFadeStep = 10;

class NullPalette final : public IDirectDrawPalette {
public:
    ULONG Release() override { return 0; }
    // Copies without a bounds check, so first + count must stay within kPaletteEntries; 85 entries
    // from 0 fill 0..84.
    HRESULT SetEntries(DWORD, DWORD first, DWORD count, LPPALETTEENTRY newEntries) override {
        std::copy_n(newEntries, count, entries + first);
        return DD_OK;
    }

private:
    PALETTEENTRY entries[kPaletteEntries];
};

class NullSurface final : public IDirectDrawSurface {
public:
    ULONG Release() override { return 0; }
    HRESULT GetAttachedSurface(LPDDSCAPS, IDirectDrawSurface**) override { return DD_OK; }
    // Fills in only the pitch and the pointer. Rows are packed without padding, as CopyBand's row
    // * kScreenWidth offsets require.
    HRESULT Lock(LPRECT, LPDDSURFACEDESC desc, DWORD, HANDLE) override {
        desc->lPitch = kScreenWidth;
        desc->lpSurface = pixels;
        return DD_OK;
    }
    HRESULT Unlock(LPVOID) override { return DD_OK; }
    HRESULT BltFast(DWORD, DWORD, IDirectDrawSurface*, LPRECT, DWORD) override { return DD_OK; }
    HRESULT SetPalette(IDirectDrawPalette*) override { return DD_OK; }

private:
    BYTE pixels[kScreenWidth * kScreenHeight];
};

class NullDirectDraw final : public IDirectDraw {
public:
    ULONG Release() override { return 0; }
    HRESULT SetCooperativeLevel(HWND, DWORD) override { return DD_OK; }
    HRESULT SetDisplayMode(DWORD, DWORD, DWORD) override { return DD_OK; }
    HRESULT CreateSurface(LPDDSURFACEDESC, IDirectDrawSurface**, IUnknown*) override { return DD_OK; }
    HRESULT CreatePalette(DWORD, LPPALETTEENTRY, IDirectDrawPalette**, IUnknown*) override { return DD_OK; }
    HRESULT WaitForVerticalBlank(DWORD, HANDLE) override { return DD_OK; }
};

NullDirectDraw nullDirectDraw;
NullSurface nullPrimary;
NullSurface nullBack;
NullPalette nullPalette;

}  // namespace

void UseNullDisplay() {
    directDraw = &nullDirectDraw;
    primarySurface = &nullPrimary;
    backSurface = &nullBack;
    paletteObject = &nullPalette;
    BuildHuePalette(livePalette);
    BuildHuePalette(targetPalette);
    // 245 - 25 = 220, so the scroller band starts at row 220.
    logoHeight = kEmbeddedLogoHeight - kLogoRowsCovered;
    // RenderFrame changes these as it runs, fadeStep's sign included; resetting them starts the
    // caller at the beginning of a cycle.
    frameCounter = 0;
    fadeActive = 0;
    fadeStep = kFadeStep;
    backgroundIndex = 0;
    presentRect = RECT{0, 0, kScreenWidth, kScreenHeight};
    // RenderFrame returns at once while this is 0.
    appActive = 1;
}
