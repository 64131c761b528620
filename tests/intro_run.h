// Running the whole intro on the headless host from a test.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/headless/headless.h"

// Enough passes for every scripted run; a run that never ends fails instead of hanging.
constexpr unsigned kTestPassLimit = 200000;

inline int RunIntro() {
    HeadlessPassLimit(kTestPassLimit);
    return WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
}

// Palette uploads to the screen each take kHeadlessPaletteUploadMicroseconds
// of the virtual clock: the refreshes `uploads` of them run past at `hz`.
constexpr unsigned UploadRefreshes(unsigned uploads, unsigned hz = 60) {
    return static_cast<unsigned>(uint64_t(uploads) * kHeadlessPaletteUploadMicroseconds * hz / 1000000);
}

// The exit fade from the show's palette: 255 passes and the one that finds it black.
constexpr unsigned kExitFadeUploads = 256;
constexpr unsigned ExitFadeRefreshes(unsigned hz = 60) { return UploadRefreshes(kExitFadeUploads, hz); }

inline void PressKeyAtFrame(unsigned frame, WPARAM key) { HeadlessInputAtFrame(frame, WM_KEYDOWN, key, 0); }

// How many calls named `counted` were made before the first call named `marker`.
inline unsigned CallsBefore(const std::string& marker, const std::string& counted) {
    const auto& calls = HeadlessCalls();
    auto end = std::find(calls.begin(), calls.end(), marker);
    return static_cast<unsigned>(std::count(calls.begin(), end, counted));
}

inline unsigned FullPaletteUploads() {
    const auto& uploads = HeadlessPaletteUploads();
    return static_cast<unsigned>(
        std::count_if(uploads.begin(), uploads.end(), [](const HeadlessPaletteUpload& u) { return u.count == 256; }));
}
