// The headless screen: the virtual clock (one refresh per vertical-blank wait,
// and the time palette uploads take, no sleeping) and its rate, presents,
// refreshes and palette uploads with their observers, the screen as it stands,
// and the display's accounting.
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
// The clock within a refresh, in millionths of a refresh: a microsecond is
// headlessRefreshHz of them.
constexpr uint64_t kRefreshParts = 1000000;
static_assert(kHeadlessPaletteUploadMicroseconds == kPaletteUploadTime.count());

struct ScreenState {
    unsigned presents = 0;
    std::function<void(unsigned, const HeadlessScreen&)> observer;
    std::vector<HeadlessPaletteUpload> uploads;
    std::function<void(const HeadlessPaletteUpload&)> uploadObserver;
    std::function<void(unsigned, const HeadlessScreen&)> refreshObserver;
    uint64_t sinceRefresh = 0;  // time since the present refresh began, in kRefreshParts
    HeadlessScreen copy;  // filled when someone looks
    bool cursorVisible = true;
};
ScreenState screen;

const HeadlessScreen& CopyScreen() {
    screen.copy.indices.assign(std::begin(standinScreen.pixels), std::end(standinScreen.pixels));
    screen.copy.palette.assign(std::begin(standinScreen.palette), std::end(standinScreen.palette));
    return screen.copy;
}

void BeginRefresh() {
    headlessFrames++;
    HeadlessAudioAdvance();
    if (screen.refreshObserver) screen.refreshObserver(headlessFrames.load(), CopyScreen());
}

// Uploads to the screen's palette take time; each refresh they run past shows
// the screen as it stands then.
void PassTime(uint64_t microseconds) {
    screen.sinceRefresh += microseconds * headlessRefreshHz;
    for (; screen.sinceRefresh >= kRefreshParts; screen.sinceRefresh -= kRefreshParts) BeginRefresh();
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

void HostPaletteUpload(DWORD first, DWORD count, const PALETTEENTRY* entries, HRESULT result, bool onScreen) {
    HeadlessPaletteUpload upload{first, count, {}, result, headlessFrames.load()};
    if (entries) upload.entries.assign(entries, entries + count);
    if (headlessRecording) screen.uploads.push_back(upload);
    if (screen.uploadObserver) screen.uploadObserver(upload);
    if (onScreen && SUCCEEDED(result)) PassTime(kHeadlessPaletteUploadMicroseconds);
}

void HostWaitVerticalBlank() {
    screen.sinceRefresh = 0;
    BeginRefresh();
}

void HeadlessRefreshRate(unsigned hz) { headlessRefreshHz = hz; }

void HeadlessOnPresent(std::function<void(unsigned present, const HeadlessScreen& screen)> observer) {
    screen.observer = std::move(observer);
}

void HeadlessOnPaletteUpload(std::function<void(const HeadlessPaletteUpload& upload)> observer) {
    screen.uploadObserver = std::move(observer);
}

void HeadlessOnRefresh(std::function<void(unsigned refresh, const HeadlessScreen& screen)> observer) {
    screen.refreshObserver = std::move(observer);
}

uint64_t HeadlessMicroseconds() {
    return (uint64_t(headlessFrames.load()) * kRefreshParts + screen.sinceRefresh) / headlessRefreshHz;
}

const HeadlessScreen& HeadlessLastScreen() { return CopyScreen(); }
unsigned HeadlessPresents() { return screen.presents; }
unsigned HeadlessFrames() { return headlessFrames.load(); }
const std::vector<HeadlessPaletteUpload>& HeadlessPaletteUploads() {
    HeadlessRequireRecording("HeadlessPaletteUploads");
    return screen.uploads;
}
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
