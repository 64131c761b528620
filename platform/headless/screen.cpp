// The headless screen: the virtual clock (one refresh per vertical-blank wait,
// no sleeping) and its rate, presents and palette uploads with their
// observers, the screen as it stands, and the display's accounting.
#include <algorithm>

#include "platform/core/core.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/host.h"

std::atomic<unsigned> headlessFrames;
unsigned headlessRefreshHz = kHeadlessRefreshHz;

namespace {

constexpr int kHeadlessScreenWidth = 640;  // as the platform reports for a 640x480 desktop
constexpr int kHeadlessScreenHeight = 480;

struct ScreenState {
    unsigned presents = 0;
    std::function<void(unsigned, const HeadlessScreen&)> observer;
    std::vector<HeadlessPaletteUpload> uploads;
    std::function<void(const HeadlessPaletteUpload&)> uploadObserver;
    HeadlessScreen copy;  // filled when someone looks
    bool cursorVisible = true;
};
ScreenState screen;

const HeadlessScreen& CopyScreen() {
    screen.copy.indices.assign(std::begin(standinScreen.pixels), std::end(standinScreen.pixels));
    screen.copy.palette.assign(std::begin(standinScreen.palette), std::end(standinScreen.palette));
    return screen.copy;
}

}  // namespace

void HostScreenSize(int* width, int* height) {
    *width = kHeadlessScreenWidth;
    *height = kHeadlessScreenHeight;
}

void HostShowCursor(bool visible) { screen.cursorVisible = visible; }

void HostPresent() {
    screen.presents++;
    if (screen.observer) screen.observer(screen.presents, CopyScreen());
}

void HostPaletteUpload(DWORD first, DWORD count, const PALETTEENTRY* entries, HRESULT result, bool) {
    HeadlessPaletteUpload upload{first, count, {}, result, headlessFrames.load()};
    if (entries) upload.entries.assign(entries, entries + count);
    screen.uploads.push_back(upload);
    if (screen.uploadObserver) screen.uploadObserver(upload);
}

void HostWaitVerticalBlank() {
    headlessFrames++;
    HeadlessAudioAdvance();
}

void HeadlessRefreshRate(unsigned hz) { headlessRefreshHz = hz; }

void HeadlessOnPresent(std::function<void(unsigned present, const HeadlessScreen& screen)> observer) {
    screen.observer = std::move(observer);
}

void HeadlessOnPaletteUpload(std::function<void(const HeadlessPaletteUpload& upload)> observer) {
    screen.uploadObserver = std::move(observer);
}

const HeadlessScreen& HeadlessLastScreen() { return CopyScreen(); }
unsigned HeadlessPresents() { return screen.presents; }
unsigned HeadlessFrames() { return headlessFrames.load(); }
const std::vector<HeadlessPaletteUpload>& HeadlessPaletteUploads() { return screen.uploads; }
bool HeadlessDisplayModeSet() { return StandinDisplayModeHeld(); }
unsigned HeadlessLiveDisplayObjects() { return StandinLiveDisplayObjects(); }
unsigned HeadlessReleases(const std::string& object) { return StandinDisplayReleases(object.c_str()); }
bool HeadlessWindowExists() { return StandinFirstWindow() != nullptr; }
bool HeadlessCursorHidden() { return !screen.cursorVisible; }
void HeadlessLoseSurfaces() { StandinLoseSurfaces(); }

void HeadlessResetScreen() {
    headlessFrames = 0;
    headlessRefreshHz = kHeadlessRefreshHz;
    screen = {};
}
