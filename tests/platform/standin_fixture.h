// What the stand-in's tests share: a window whose procedure records what it
// receives, and the display the program sets up (exclusive 640x480x8 mode,
// primary surface with its back buffer, a palette on the primary).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/headless/headless.h"

struct ReceivedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    bool windowExisted;  // IsWindow during the call
};

inline std::vector<ReceivedMessage> received;

// Records every message and leaves what it does not handle to DefWindowProcA.
inline LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    received.push_back({window, message, wParam, IsWindow(window) != FALSE});
    return DefWindowProcA(window, message, wParam, lParam);
}

inline const char kTestClass[] = "KZR";

inline HWND CreateTestWindow() {
    WNDCLASSA wndClass{};
    wndClass.lpfnWndProc = RecordingProc;
    wndClass.lpszClassName = kTestClass;
    RegisterClassA(&wndClass);
    return CreateWindowExA(WS_EX_TOPMOST, kTestClass, "test", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

inline std::vector<UINT> ReceivedMessages() {
    std::vector<UINT> messages;
    for (const ReceivedMessage& r : received) messages.push_back(r.message);
    return messages;
}

class StandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);  // these tests look at the calls, uploads and sound recorded
        received.clear();
    }
};

inline DDSURFACEDESC PrimaryDescription() {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    return desc;
}

// The display as the program takes it, released in the program's order.
class DisplayTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        window = CreateTestWindow();
        ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
        ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 8), DD_OK);
        DDSURFACEDESC desc = PrimaryDescription();
        ASSERT_EQ(directDraw->CreateSurface(&desc, &primary, nullptr), DD_OK);
        DDSCAPS caps{DDSCAPS_BACKBUFFER};
        ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
        ASSERT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT, colours.data(), &palette, nullptr), DD_OK);
        ASSERT_EQ(primary->SetPalette(palette), DD_OK);
    }

    void ReleaseAll() {
        for (IDirectDrawSurface** surface : {&back, &primary}) {
            if (*surface) (*surface)->Release();
            *surface = nullptr;
        }
        if (palette) palette->Release();
        palette = nullptr;
        if (directDraw) directDraw->Release();
        directDraw = nullptr;
    }

    void TearDown() override { ReleaseAll(); }

    // Locks the back buffer, hands its pixels to `draw` and unlocks it.
    template <typename Draw>
    void DrawBack(Draw draw) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
        draw(static_cast<BYTE*>(desc.lpSurface));
        ASSERT_EQ(back->Unlock(desc.lpSurface), DD_OK);
    }

    HRESULT Present() {
        RECT whole{0, 0, 640, 480};
        return primary->BltFast(0, 0, back, &whole, DDBLTFAST_WAIT);
    }

    HWND window = nullptr;
    IDirectDraw* directDraw = nullptr;
    IDirectDrawSurface* primary = nullptr;
    IDirectDrawSurface* back = nullptr;
    IDirectDrawPalette* palette = nullptr;
    std::vector<PALETTEENTRY> colours = std::vector<PALETTEENTRY>(256, PALETTEENTRY{1, 2, 3, 0});
};

// A buffer of `frames` stereo frames whose samples count up from `first`.
struct Buffer {
    Buffer(unsigned frames, int16_t first) : samples(frames * 2) {
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(first + i);
        header.lpData = reinterpret_cast<LPSTR>(samples.data());
        header.dwBufferLength = static_cast<DWORD>(samples.size() * sizeof(int16_t));
    }
    std::vector<int16_t> samples;
    WAVEHDR header{};
};
