// Bringing the show from nothing to its first picture, and the one teardown.
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "display/display_state.h"
#include "effects/patterns.h"
#include "player/mod_player.h"
#include "player/streaming.h"

namespace {

constexpr int kLogoResourceSize = 40470;
const char kLogoResource[] = "#101";
const char kClassName[] = "KZR";
const char kWindowTitle[] = "KZR 1998 - [Morvath Intro]";
const char kInitFailedFormat[] = "Direct Draw Init Failed (%08lx)\n";
const char kErrorCaption[] = "ERROR";
constexpr UINT kClassStyle = CS_VREDRAW | CS_HREDRAW | CS_BYTEALIGNCLIENT;
constexpr UINT kSimpleBeep = static_cast<UINT>(-1);
constexpr int kLogoRowsCovered = 25;  // the band and the background cover the logo's last 25 rows
constexpr int kFirstLogoEntry = 85;   // palette entries 85..255 take the logo's colours

void RegisterWindowClass(HINSTANCE instance) {
    WNDCLASSA windowClass{};
    windowClass.style = kClassStyle;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszMenuName = kClassName;
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);
}

// DirectDraw needs dwSize set and reads only the fields that dwFlags names. The back buffer is
// created along with the primary, as one complex surface, and GetBackBuffer then fetches it.
HRESULT CreatePrimaryWithBackBuffer() {
    std::memset(&surfaceDesc, 0, sizeof surfaceDesc);
    surfaceDesc.dwSize = sizeof surfaceDesc;
    surfaceDesc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    surfaceDesc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    surfaceDesc.dwBackBufferCount = 1;
    return directDraw->CreateSurface(&surfaceDesc, &primarySurface, nullptr);
}

HRESULT GetBackBuffer() {
    DDSCAPS caps{};
    caps.dwCaps = DDSCAPS_BACKBUFFER;
    return primarySurface->GetAttachedSurface(&caps, &backSurface);
}

// Takes the exclusive 640x480x8 mode with a primary surface and its back
// buffer, stopping at the first call that fails; returns that call's code.
HRESULT TakeDisplay() {
    // Whatever was created before a failing call stays in the globals, where Shutdown finds and
    // releases it. The exclusive level comes before the mode change, and it needs mainWindow to
    // exist.
    HRESULT result = DirectDrawCreate(nullptr, &directDraw, nullptr);
    if (result == DD_OK) result = directDraw->SetCooperativeLevel(mainWindow, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN);
    if (result == DD_OK) result = directDraw->SetDisplayMode(kScreenWidth, kScreenHeight, kScreenBits);
    if (result == DD_OK) result = CreatePrimaryWithBackBuffer();
    if (result == DD_OK) result = GetBackBuffer();
    return result;
}

// The logo's colours go in after BuildHuePalette so that they have the last word in livePalette.
// targetPalette keeps the hues alone.
void InstallPalette() {
    BuildHuePalette(livePalette);
    BuildHuePalette(targetPalette);
    for (int i = kFirstLogoEntry; i < kPaletteEntries; i++) {
        // Three bytes per colour: entry 85 takes bytes 255, 256 and 257.
        livePalette[i] = PALETTEENTRY{logoPalette[3 * i], logoPalette[3 * i + 1], logoPalette[3 * i + 2], 0};
    }
    directDraw->CreatePalette(DDPCAPS_8BIT, livePalette, &paletteObject, nullptr);
    if (paletteObject) primarySurface->SetPalette(paletteObject);
}

// The logo at the top of the back buffer, never more than the screen holds.
void CopyLogo(BYTE* screen) {
    // Copied as one run, so the logo's rows must be as wide as the screen's. At 640 by 245 that is
    // 156800 bytes, under the limit of 307200.
    long bytes = static_cast<long>(pcxHeader.xMax) * pcxHeader.yMax;
    if (bytes > kScreenWidth * kScreenHeight) bytes = kScreenWidth * kScreenHeight;
    std::memcpy(screen, logoPixels, bytes);
}

// Draws the opening screen and fills the three pattern buffers that SwitchBackground later copies
// from. Buffer 0 is the first one it takes, so the sine grid shown here is followed by the
// hyperbola wheel, the ring wheel and then the sine grid again.
void DrawFirstPicture() {
    // Clearing the descriptor leaves lpSurface null if the lock fails, which the tests of screen
    // below rely on.
    std::memset(&surfaceDesc, 0, sizeof surfaceDesc);
    surfaceDesc.dwSize = sizeof surfaceDesc;
    backSurface->Lock(nullptr, &surfaceDesc, DDLOCK_WAIT, nullptr);
    BYTE* screen = static_cast<BYTE*>(surfaceDesc.lpSurface);
    if (screen) CopyLogo(screen);
    // logoHeight is pcxHeader.yMax itself, so this must follow CopyLogo, which needs the full
    // height. A height of 245 becomes 220 for the band and the later frames.
    logoHeight = static_cast<int16_t>(logoHeight - kLogoRowsCovered);
    if (screen) DrawSineGrid(screen);
    DrawHyperbolaWheel(patternBuffers[0]);
    DrawSineGrid(patternBuffers[2]);
    DrawRingWheel(patternBuffers[1]);
    if (screen) backSurface->Unlock(screen);
}

// A copy rather than a flip: the back buffer keeps its picture, and RenderFrame can redraw just
// the band on top of it.
void ShowBackBuffer() {
    RECT whole{0, 0, kScreenWidth, kScreenHeight};
    primarySurface->BltFast(0, 0, backSurface, &whole, DDBLTFAST_WAIT);
}

// The message box is owned by mainWindow, so the window goes last, after Shutdown has let go of
// the display. The 0 is what InitDisplay returns to its caller.
int ReportFailure(HRESULT code) {
    MessageBeep(kSimpleBeep);
    char text[64];
    wsprintfA(text, kInitFailedFormat, code);
    MessageBoxA(mainWindow, text, kErrorCaption, MB_OK);
    Shutdown();
    DestroyWindow(mainWindow);
    return 0;
}

// Takes the pointer by reference so that the global itself becomes null; a second call, or an
// object never created, is then skipped.
template <typename T>
void ReleaseObject(T*& object) {
    if (!object) return;
    object->Release();
    object = nullptr;
}

}  // namespace

// Returns 1 with the first picture on the screen, or 0 after cleaning up. The logo is decoded
// first because its header and palette feed the later steps, but a failed decode is reported only
// once there is a window to own the message.
int InitDisplay(HINSTANCE instance, int showCommand) {
    logoPixels = DecodePcx(kLogoResourceSize, kLogoResource, &pcxHeader, logoPalette);
    RegisterWindowClass(instance);
    mainWindow = CreateWindowExA(WS_EX_TOPMOST, kClassName, kWindowTitle, WS_POPUP, 0, 0,
                                 GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                 instance, nullptr);
    if (!mainWindow) {
        Shutdown();  // only the logo is held yet
        return 0;
    }
    ShowWindow(mainWindow, showCommand);
    UpdateWindow(mainWindow);

    // A logo that does not decode ends the start like a display that cannot be taken.
    HRESULT result = logoPixels ? TakeDisplay() : DDERR_GENERIC;
    if (result != DD_OK) return ReportFailure(result);

    InstallPalette();
    DrawFirstPicture();
    ShowBackBuffer();
    return 1;
}

// Can follow a start that stopped at any step. The logo and the playback are dealt with before the
// directDraw test, since both can need it when no display was taken. The DirectDraw object is
// released last, after the surfaces and the palette made from it.
void Shutdown() {
    std::free(logoPixels);
    logoPixels = nullptr;
    StopPlayback(&modPlayer);
    if (!directDraw) return;
    ReleaseObject(backSurface);
    ReleaseObject(primarySurface);
    ReleaseObject(paletteObject);
    ReleaseObject(directDraw);
}
