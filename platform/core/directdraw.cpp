// DirectDraw: the exclusive 640x480x8 mode, a primary surface with one back
// buffer, 8-bit palettes and the vertical-blank wait. The primary surface's
// pixels are the visible screen (StandinScreen); a BltFast onto it is a
// present, and an upload into the palette it shows through changes the screen
// at once. A palette made without DDPCAPS_ALLOW256 keeps its first and last
// entries for the system, black and white, whatever the program gives them.
// Each object is counted while it holds references, so that what the program
// forgot to release shows. The primary surface and its back buffer can be
// lost, as when another program takes the screen: from then on they refuse to
// be locked, drawn or given a palette, and are only released.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/calls.h"
#include "platform/core/core.h"

StandinScreen standinScreen;

namespace {

enum Kind { kDirectDraw, kPrimary, kBack, kPalette, kKinds };
const char* const kKindNames[kKinds] = {"DirectDraw", "Primary", "Back", "Palette"};

constexpr DWORD kScreenPixels = kStandinScreenWidth * kStandinScreenHeight;
constexpr DWORD kPrimaryFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
constexpr DWORD kPrimaryCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
constexpr DWORD kBackBuffers = 1;

struct Accounting {
    unsigned live[kKinds];
    unsigned releases[kKinds];
    unsigned generation;  // objects made before the last reset are not counted
};
Accounting accounting;

// References of one object; it is counted as live while it has any.
struct Counted {
    Kind kind;
    ULONG refs = 0;
    unsigned generation = accounting.generation;
};

void Acquire(Counted& object) {
    if (object.refs++ == 0 && object.generation == accounting.generation) accounting.live[object.kind]++;
}

ULONG Drop(Counted& object) {
    if (--object.refs == 0 && object.generation == accounting.generation) {
        accounting.live[object.kind]--;
        accounting.releases[object.kind]++;
    }
    return object.refs;
}

class DirectDraw;
class Surface;
class Palette;

struct DisplayState {
    const DirectDraw* exclusiveOwner;
    bool modeHeld;
    Surface* primary;
    const Palette* screenPalette;  // the palette set on the primary surface
};
DisplayState display;

constexpr PALETTEENTRY kSystemBlack = {0, 0, 0, 0};         // entry 0 of a palette without DDPCAPS_ALLOW256
constexpr PALETTEENTRY kSystemWhite = {255, 255, 255, 0};   // its entry 255
constexpr DWORD kLastEntry = kStandinPaletteEntries - 1;

bool ValidEntries(DWORD first, DWORD count, const PALETTEENTRY* entries) {
    return entries && first < kStandinPaletteEntries && count <= kStandinPaletteEntries - first;
}

class Palette final : public IDirectDrawPalette {
public:
    Palette(DWORD caps, const PALETTEENTRY* initial) : allEntries((caps & DDPCAPS_ALLOW256) != 0) {
        std::copy_n(initial, kStandinPaletteEntries, entries);
        KeepSystemEntries();
        Acquire(counted);
    }

    ULONG Release() override {
        ULONG result = 0;
        if (Injected("Release", &result)) return result;
        if (ULONG left = Drop(counted)) return left;
        if (display.screenPalette == this) display.screenPalette = nullptr;
        delete this;
        return 0;
    }

    // Every upload, also a refused one, is reported to the host with its result.
    HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY newEntries) override {
        const bool valid = flags == 0 && ValidEntries(first, count, newEntries);
        const bool onScreen = display.screenPalette == this;
        HRESULT result = DD_OK;
        if (!Injected("SetEntries", &result)) result = valid ? Upload(first, count, newEntries, onScreen) : DDERR_INVALIDPARAMS;
        HostPaletteUpload(first, count, valid ? newEntries : nullptr, result, onScreen);
        return result;
    }

    PALETTEENTRY entries[kStandinPaletteEntries];

private:
    HRESULT Upload(DWORD first, DWORD count, const PALETTEENTRY* newEntries, bool onScreen) {
        std::copy_n(newEntries, count, entries + first);
        KeepSystemEntries();
        if (onScreen) std::copy_n(entries + first, count, standinScreen.palette + first);
        return DD_OK;
    }

    void KeepSystemEntries() {
        if (allEntries) return;
        entries[0] = kSystemBlack;
        entries[kLastEntry] = kSystemWhite;
    }

    bool allEntries;  // DDPCAPS_ALLOW256: the program sets entries 0 and 255 too

    Counted counted{kPalette};
};

class Surface final : public IDirectDrawSurface {
public:
    // The primary surface shows the screen's pixels and owns its back buffer.
    static Surface* CreatePrimary() {
        std::memset(standinScreen.pixels, 0, sizeof standinScreen.pixels);
        auto* primary = new Surface(kPrimary, standinScreen.pixels);
        primary->back = new Surface(kBack, nullptr);
        primary->back->front = primary;
        Acquire(primary->counted);
        return primary;
    }

    ULONG Release() override {
        ULONG result = 0;
        if (Injected("Release", &result)) return result;
        if (ULONG left = Drop(counted)) return left;
        if (counted.kind == kPrimary) {
            if (display.primary == this) display = {display.exclusiveOwner, display.modeHeld, nullptr, nullptr};
            if (back->counted.refs == 0) {
                delete back;
            } else {
                back->front = nullptr;  // the back buffer goes when its last reference does
            }
            delete this;
        } else if (!front) {
            delete this;
        }
        return 0;
    }

    // Loses this primary surface and its back buffer.
    void Lose() {
        lost = true;
        if (back) back->lost = true;
    }

    HRESULT GetAttachedSurface(LPDDSCAPS caps, IDirectDrawSurface** attached) override {
        HRESULT result = DD_OK;
        if (attached) *attached = nullptr;
        if (Injected("GetAttachedSurface", &result)) return result;
        if (!caps || !attached) return DDERR_INVALIDPARAMS;
        if (!(caps->dwCaps & DDSCAPS_BACKBUFFER) || !back) return DDERR_NOTFOUND;
        Acquire(back->counted);
        *attached = back;
        return DD_OK;
    }

    // Whole-surface locks only: rect must be null.
    HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD, HANDLE) override {
        HRESULT result = DD_OK;
        if (desc) desc->lpSurface = nullptr;
        if (Injected("Lock", &result)) return result;
        if (rect || !desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
        if (lost) return DDERR_SURFACELOST;
        if (locked) return DDERR_SURFACEBUSY;
        locked = true;
        *desc = {};
        desc->dwSize = sizeof(DDSURFACEDESC);
        desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH;
        desc->dwWidth = kStandinScreenWidth;
        desc->dwHeight = kStandinScreenHeight;
        desc->lPitch = kStandinScreenWidth;
        desc->lpSurface = pixels;
        desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
        desc->ddpfPixelFormat.dwRGBBitCount = kStandinScreenBits;
        desc->ddsCaps.dwCaps = counted.kind == kPrimary ? kPrimaryCaps : DDSCAPS_BACKBUFFER;
        return DD_OK;
    }

    HRESULT Unlock(LPVOID) override {
        HRESULT result = DD_OK;
        if (Injected("Unlock", &result)) return result;
        if (lost) {
            locked = false;  // the lock went with the surface's memory
            return DDERR_SURFACELOST;
        }
        if (!locked) return DDERR_NOTLOCKED;
        locked = false;
        return DD_OK;
    }

    HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* sourceInterface, LPRECT sourceRect, DWORD) override {
        HRESULT result = DD_OK;
        if (Injected("BltFast", &result)) return result;
        auto* source = static_cast<Surface*>(sourceInterface);
        if (!source) return DDERR_INVALIDPARAMS;
        const RECT whole = {0, 0, kStandinScreenWidth, kStandinScreenHeight};
        const RECT r = sourceRect ? *sourceRect : whole;
        if (r.left < 0 || r.top < 0 || r.right > whole.right || r.bottom > whole.bottom || r.left >= r.right ||
            r.top >= r.bottom || x + (r.right - r.left) > DWORD(whole.right) ||
            y + (r.bottom - r.top) > DWORD(whole.bottom)) {
            return DDERR_INVALIDRECT;
        }
        if (lost || source->lost) return DDERR_SURFACELOST;
        if (locked || source->locked) return DDERR_SURFACEBUSY;
        for (LONG row = r.top; row < r.bottom; ++row) {
            std::memmove(pixels + (y + row - r.top) * kStandinScreenWidth + x,
                         source->pixels + row * kStandinScreenWidth + r.left, r.right - r.left);
        }
        if (display.primary == this) HostPresent();
        return DD_OK;
    }

    HRESULT SetPalette(IDirectDrawPalette* paletteInterface) override {
        HRESULT result = DD_OK;
        if (Injected("SetPalette", &result)) return result;
        if (lost) return DDERR_SURFACELOST;
        if (display.primary != this) return DD_OK;  // only the screen's palette is shown
        const auto* palette = static_cast<const Palette*>(paletteInterface);
        display.screenPalette = palette;
        if (palette) std::copy_n(palette->entries, kStandinPaletteEntries, standinScreen.palette);
        return DD_OK;
    }

private:
    Surface(Kind kind, BYTE* shown) : pixels(shown), counted{kind} {
        if (!pixels) {
            ownPixels.assign(kScreenPixels, 0);
            pixels = ownPixels.data();
        }
    }

    std::vector<BYTE> ownPixels;
    BYTE* pixels;
    bool locked = false;
    bool lost = false;
    Surface* back = nullptr;   // the primary's back buffer
    Surface* front = nullptr;  // the back buffer's primary, while it lives
    Counted counted;
};

class DirectDraw final : public IDirectDraw {
public:
    DirectDraw() { Acquire(counted); }

    ULONG Release() override {
        ULONG result = 0;
        if (Injected("Release", &result)) return result;
        if (ULONG left = Drop(counted)) return left;
        if (display.exclusiveOwner == this) {
            display.exclusiveOwner = nullptr;
            display.modeHeld = false;  // the desktop gets its screen back
        }
        delete this;
        return 0;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        HRESULT result = DD_OK;
        if (Injected("SetCooperativeLevel", &result)) return result;
        if (flags & DDSCL_EXCLUSIVE) {
            if (!(flags & DDSCL_FULLSCREEN) || !StandinIsWindow(window)) return DDERR_INVALIDPARAMS;
            if (display.exclusiveOwner && display.exclusiveOwner != this) return DDERR_EXCLUSIVEMODEALREADYSET;
            display.exclusiveOwner = this;
            return DD_OK;
        }
        if (!(flags & DDSCL_NORMAL)) return DDERR_INVALIDPARAMS;
        if (display.exclusiveOwner == this) display = {nullptr, false, display.primary, display.screenPalette};
        return DD_OK;
    }

    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) override {
        HRESULT result = DD_OK;
        if (Injected("SetDisplayMode", &result)) return result;
        if (display.exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
        if (width != kStandinScreenWidth || height != kStandinScreenHeight || bitsPerPixel != kStandinScreenBits) {
            return DDERR_INVALIDMODE;
        }
        display.modeHeld = true;
        return DD_OK;
    }

    // Only the one surface the program makes: a primary surface with one back buffer.
    HRESULT CreateSurface(LPDDSURFACEDESC desc, IDirectDrawSurface** surface, IUnknown*) override {
        HRESULT result = DD_OK;
        if (surface) *surface = nullptr;
        if (Injected("CreateSurface", &result)) return result;
        if (!surface || !desc || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
        if ((desc->dwFlags & kPrimaryFlags) != kPrimaryFlags || desc->ddsCaps.dwCaps != kPrimaryCaps ||
            desc->dwBackBufferCount != kBackBuffers) {
            return DDERR_INVALIDPARAMS;
        }
        if (display.exclusiveOwner != this) return DDERR_NOEXCLUSIVEMODE;
        if (display.primary) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        Surface* primary = Surface::CreatePrimary();
        display.primary = primary;
        *surface = primary;
        return DD_OK;
    }

    HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, IDirectDrawPalette** palette, IUnknown*) override {
        HRESULT result = DD_OK;
        if (palette) *palette = nullptr;
        if (Injected("CreatePalette", &result)) return result;
        if (!palette || !entries || !(flags & DDPCAPS_8BIT)) return DDERR_INVALIDPARAMS;
        *palette = new Palette(flags, entries);
        return DD_OK;
    }

    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE) override {
        HRESULT result = DD_OK;
        if (Injected("WaitForVerticalBlank", &result)) return result;
        if (flags != DDWAITVB_BLOCKBEGIN) return DDERR_INVALIDPARAMS;
        HostWaitVerticalBlank();
        return DD_OK;
    }

private:
    Counted counted{kDirectDraw};
};

}  // namespace

bool StandinDisplayModeHeld() { return display.modeHeld; }

void StandinLoseSurfaces() {
    if (display.primary) display.primary->Lose();
}

unsigned StandinLiveDisplayObjects() {
    unsigned live = 0;
    for (unsigned count : accounting.live) live += count;
    return live;
}

unsigned StandinDisplayReleases(const char* kind) {
    for (int k = 0; k < kKinds; ++k) {
        if (std::strcmp(kKindNames[k], kind) == 0) return accounting.releases[k];
    }
    return 0;
}

void StandinResetDisplay() {
    accounting = {{}, {}, accounting.generation + 1};
    display = {};
    standinScreen = {};
}

HRESULT WINAPI DirectDrawCreate(GUID*, LPDIRECTDRAW* directDraw, IUnknown*) {
    HRESULT result = DD_OK;
    if (directDraw) *directDraw = nullptr;
    if (Injected("DirectDrawCreate", &result)) return result;
    if (!directDraw) return DDERR_INVALIDPARAMS;
    *directDraw = new DirectDraw;
    return DD_OK;
}
