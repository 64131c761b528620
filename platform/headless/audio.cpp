// The headless sound output: each refresh of the virtual clock plays its share
// of the queued buffers (735 frames at 60 Hz) and keeps what it played. Only
// buffer data is kept: a refresh that finds nothing queued plays nothing, so
// what is kept does not depend on how fast the player's thread refills. For
// captures a refresh can instead wait for the next buffer, so that what is
// kept also keeps time with the clock.
#include <condition_variable>
#include <mutex>

#include "platform/core/core.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/host.h"

namespace {

constexpr uint64_t kOutputRate = 44100;
constexpr unsigned kChannels = 2;
constexpr auto kSettleLimit = std::chrono::seconds(5);
// Far longer than the player takes to render a buffer, even under a sanitizer.
constexpr auto kBufferWaitLimit = std::chrono::seconds(5);

struct AudioState {
    std::vector<int16_t> played;  // everything played, in a recorded run; else the last refresh's
    std::function<void(const int16_t*, size_t)> observer;
    std::atomic<int> firstWriteFrame{-1};
    std::mutex mutex;  // guards the rest
    std::condition_variable written;
    unsigned writes = 0;         // buffers accepted by waveOutWrite
    bool waitForBuffers = false;
    bool waitRanOut = false;     // since the last write
    std::atomic<bool> devicePresent{true};
};
AudioState& audio = *new AudioState;

// Frames played by the end of refresh `refresh`.
uint64_t FramesThrough(unsigned refresh) { return refresh * kOutputRate / headlessRefreshHz; }

unsigned Writes() {
    std::lock_guard<std::mutex> lock(audio.mutex);
    return audio.writes;
}

// In capture mode, with a device open: waits until a buffer is written after
// the `seen`-th. False when not waiting or when none came in time.
bool WaitForWrite(unsigned seen) {
    if (!StandinAudioOpen()) return false;
    std::unique_lock<std::mutex> lock(audio.mutex);
    if (!audio.waitForBuffers || audio.waitRanOut) return false;
    if (audio.written.wait_for(lock, kBufferWaitLimit, [&] { return audio.writes != seen; })) return true;
    audio.waitRanOut = true;
    return false;
}

}  // namespace

bool HostAudioStart() { return audio.devicePresent.load(); }
void HostAudioStop() {}

void HostAudioWritten() {
    int none = -1;
    audio.firstWriteFrame.compare_exchange_strong(none, static_cast<int>(headlessFrames.load()));
    {
        std::lock_guard<std::mutex> lock(audio.mutex);
        audio.writes++;
        audio.waitRanOut = false;
    }
    audio.written.notify_all();
}

void HeadlessAudioAdvance() {
    const unsigned refresh = headlessFrames.load();
    const size_t wanted = (FramesThrough(refresh) - FramesThrough(refresh - 1)) * kChannels * sizeof(int16_t);
    if (!headlessRecording) audio.played.clear();
    const size_t start = audio.played.size();
    audio.played.resize(start + wanted / sizeof(int16_t));
    auto* out = reinterpret_cast<BYTE*>(audio.played.data() + start);
    size_t got = 0;
    for (;;) {
        const unsigned seen = Writes();
        got += StandinAudioPull(out + got, wanted - got);
        if (got == wanted || !WaitForWrite(seen)) break;
    }
    audio.played.resize(start + got / sizeof(int16_t));
    if (audio.observer) audio.observer(audio.played.data() + start, got / sizeof(int16_t));
}

const std::vector<int16_t>& HeadlessAudioPlayed() {
    HeadlessRequireRecording("HeadlessAudioPlayed");
    return audio.played;
}

void HeadlessOnAudioPlayed(std::function<void(const int16_t* samples, size_t count)> observer) {
    audio.observer = std::move(observer);
}
unsigned HeadlessAudioQueued() { return StandinAudioQueued(); }
bool HeadlessAudioOpen() { return StandinAudioOpen(); }
int HeadlessAudioFirstWriteFrame() { return audio.firstWriteFrame.load(); }
void HeadlessAudioSettle() { StandinAudioSettle(kSettleLimit); }

void HeadlessAudioWaitForBuffers(bool wait) {
    std::lock_guard<std::mutex> lock(audio.mutex);
    audio.waitForBuffers = wait;
}

void HeadlessSoundDevice(bool present) { audio.devicePresent = present; }
void HeadlessAudioKeepBuffers(bool keep) { StandinAudioKeepBuffers(keep); }

void HeadlessResetAudio() {
    audio.devicePresent = true;
    audio.played.clear();
    audio.observer = nullptr;
    audio.firstWriteFrame = -1;
    std::lock_guard<std::mutex> lock(audio.mutex);
    audio.writes = 0;
    audio.waitForBuffers = false;
    audio.waitRanOut = false;
}
