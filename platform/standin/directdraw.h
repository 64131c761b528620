// DirectDraw's first interfaces, with exactly the operations the show uses.
#pragma once

#include "platform/standin/types.h"

// Declares the part of DirectDraw that the show draws through: plain records for palettes and
// surfaces, three abstract interfaces, and the result codes and flag bits they exchange.
// DirectDrawCreate hands out the device, which in turn makes surfaces and palettes; SetPalette
// then ties a palette to a surface. Pixels are reached between Lock, which describes the memory in
// a DDSURFACEDESC, and Unlock. Calls other than Release report through an HRESULT, negative on
// failure.
typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    // The picture code builds its colours from the three bytes above and does not read this one.
    BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

typedef struct _DDSCAPS {
    DWORD dwCaps;
} DDSCAPS, *LPDDSCAPS;

typedef struct _DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
} DDCOLORKEY;

typedef struct _DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
} DDPIXELFORMAT;

typedef struct _DDSURFACEDESC {
    DWORD dwSize;
    // DDSD_ bits combined here say which of the other fields carry a value.
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    // Bytes from one row to the next, which can exceed the row's visible bytes, so rows are
    // stepped by this and not by dwWidth.
    LONG lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    DWORD dwAlphaBitDepth;
    DWORD dwReserved;
    LPVOID lpSurface;
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
} DDSURFACEDESC, *LPDDSURFACEDESC;

// Stays incomplete in this header: the interfaces below do not derive from it, and it serves only
// as the type of the outer pointers.
struct IUnknown;
struct IDirectDrawPalette;
struct IDirectDrawSurface;

struct IDirectDrawPalette {
    virtual ULONG Release() = 0;
    virtual HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) = 0;

protected:
    // Protected and not virtual, so deleting through an interface pointer does not compile; a
    // holder lets go with Release.
    ~IDirectDrawPalette() = default;
};

struct IDirectDrawSurface {
    virtual ULONG Release() = 0;
    virtual HRESULT GetAttachedSurface(LPDDSCAPS caps, IDirectDrawSurface** attached) = 0;
    virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(LPVOID surface) = 0;
    virtual HRESULT BltFast(DWORD x, DWORD y, IDirectDrawSurface* source, LPRECT sourceRect, DWORD flags) = 0;
    virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;

protected:
    ~IDirectDrawSurface() = default;
};

struct IDirectDraw {
    virtual ULONG Release() = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) = 0;
    virtual HRESULT CreateSurface(LPDDSURFACEDESC desc, IDirectDrawSurface** surface, IUnknown* outer) = 0;
    virtual HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, IDirectDrawPalette** palette,
                                  IUnknown* outer) = 0;
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;

protected:
    ~IDirectDraw() = default;
};

typedef IDirectDraw* LPDIRECTDRAW;
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;

HRESULT WINAPI DirectDrawCreate(GUID* device, LPDIRECTDRAW* directDraw, IUnknown* outer);

#define DD_OK ((HRESULT)0)
// The base has the top bit set, so each code is negative as a 32-bit HRESULT and FAILED holds: 450
// gives 0x887601C2.
#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000u + (code)))
#define DDERR_GENERIC E_FAIL
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_UNSUPPORTED E_NOTIMPL
#define DDERR_INVALIDMODE MAKE_DDHRESULT(30)
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_NOEXCLUSIVEMODE MAKE_DDHRESULT(225)
#define DDERR_NOTFOUND MAKE_DDHRESULT(255)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)
#define DDERR_SURFACELOST MAKE_DDHRESULT(450)
#define DDERR_WASSTILLDRAWING MAKE_DDHRESULT(540)
#define DDERR_PRIMARYSURFACEALREADYEXISTS MAKE_DDHRESULT(564)
#define DDERR_EXCLUSIVEMODEALREADYSET MAKE_DDHRESULT(581)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)
#define DDERR_NODIRECTDRAWHW MAKE_DDHRESULT(585)

#define DDSCL_FULLSCREEN 0x00000001
#define DDSCL_NORMAL 0x00000008
#define DDSCL_EXCLUSIVE 0x00000010

// Single bits, joined with OR: caps with a back buffer count is 0x21.
#define DDSD_CAPS 0x00000001
#define DDSD_HEIGHT 0x00000002
#define DDSD_WIDTH 0x00000004
#define DDSD_PITCH 0x00000008
#define DDSD_BACKBUFFERCOUNT 0x00000020

#define DDSCAPS_BACKBUFFER 0x00000004
#define DDSCAPS_COMPLEX 0x00000008
#define DDSCAPS_FLIP 0x00000010
#define DDSCAPS_PRIMARYSURFACE 0x00000200

#define DDPCAPS_8BIT 0x00000004
#define DDPCAPS_ALLOW256 0x00000040  // entries 0 and 255 are the program's, not the system's black and white

#define DDLOCK_WAIT 0x00000001
#define DDWAITVB_BLOCKBEGIN 0x00000001
// Zero, so it cannot be tested for with a bitwise AND; it merely states the absence of a colour
// key.
#define DDBLTFAST_NOCOLORKEY 0x00000000
#define DDBLTFAST_WAIT 0x00000010
