// The headless sound output: each refresh of the virtual clock plays its share
// of the queued buffers (735 frames at 60 Hz) and keeps what it played. A
// refresh that returns a buffer ends only once the program has written one for
// each buffer returned, or the sound's threads are idle (workers.cpp), so the
// calls fall at the same point of the run under any load. See docs/design.md,
// "The sound's path". A refresh that finds less queued plays short.
#include <chrono>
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

struct AudioState {
    std::vector<int16_t> played;  // everything played, in a recorded run; else the last refresh's
    std::function<void(const int16_t*, size_t)> observer;
    std::function<void(unsigned)> writeObserver;
    std::atomic<int> firstWriteFrame{-1};
    std::mutex mutex;  // guards the rest
    std::condition_variable written;
    unsigned writes = 0;  // buffers accepted by waveOutWrite
    std::atomic<bool> devicePresent{true};
};
AudioState& audio = *new AudioState;

// Frames played by the end of refresh `refresh`.
uint64_t FramesThrough(unsigned refresh) { return refresh * kOutputRate / headlessRefreshHz; }

unsigned Writes() {
    std::lock_guard<std::mutex> lock(audio.mutex);
    return audio.writes;
}

// Until `returned` buffers have been written after the `writesBefore`-th, or
// the workers are idle: then nothing more is written before the clock moves on.
void AwaitAnswers(unsigned writesBefore, unsigned returned) {
    std::unique_lock<std::mutex> lock(audio.mutex);
    StandinAwaitDoneOrIdle(audio.written, lock, [&] { return audio.writes - writesBefore >= returned; },
                           "headless host: a returned sound buffer has had no answer");
}

}  // namespace

bool HostAudioStart() { return audio.devicePresent.load(); }
void HostAudioStop() {}

void HostAudioWritten() {
    int none = -1;
    audio.firstWriteFrame.compare_exchange_strong(none, static_cast<int>(headlessFrames.load()));
    unsigned writes;
    {
        std::lock_guard<std::mutex> lock(audio.mutex);
        writes = ++audio.writes;
    }
    audio.written.notify_all();
    if (audio.writeObserver) audio.writeObserver(writes);
}

void HeadlessAudioAdvance() {
    const unsigned refresh = headlessFrames.load();
    const size_t wanted = (FramesThrough(refresh) - FramesThrough(refresh - 1)) * kChannels * sizeof(int16_t);
    if (!headlessRecording) audio.played.clear();
    const size_t start = audio.played.size();
    audio.played.resize(start + wanted / sizeof(int16_t));
    auto* out = reinterpret_cast<BYTE*>(audio.played.data() + start);
    const unsigned writesBefore = Writes();
    const unsigned playedBefore = StandinAudioBuffersPlayed();
    const size_t got = StandinAudioPull(out, wanted);
    audio.played.resize(start + got / sizeof(int16_t));
    if (audio.observer) audio.observer(audio.played.data() + start, got / sizeof(int16_t));
    if (unsigned returned = StandinAudioBuffersPlayed() - playedBefore) AwaitAnswers(writesBefore, returned);
}

const std::vector<int16_t>& HeadlessAudioPlayed() {
    HeadlessRequireRecording("HeadlessAudioPlayed");
    return audio.played;
}

void HeadlessOnAudioPlayed(std::function<void(const int16_t* samples, size_t count)> observer) {
    audio.observer = std::move(observer);
}
void HeadlessOnAudioWritten(std::function<void(unsigned writes)> observer) { audio.writeObserver = std::move(observer); }
unsigned HeadlessAudioQueued() { return StandinAudioQueued(); }
bool HeadlessAudioOpen() { return StandinAudioOpen(); }
int HeadlessAudioFirstWriteFrame() { return audio.firstWriteFrame.load(); }
void HeadlessAudioSettle() { StandinAudioSettle(kSettleLimit); }
bool HeadlessWorkersIdle() { return StandinWorkersIdle(); }
void HeadlessLookLimit(unsigned looks) { StandinLookLimit(looks); }

HeadlessBoundedWaits HeadlessWaitsSoFar() {
    const StandinBoundedWaits waits = StandinWaitsSoFar();
    return {waits.made, waits.ranOut, waits.microseconds};
}

void HeadlessSoundDevice(bool present) { audio.devicePresent = present; }
void HeadlessAudioKeepBuffers(bool keep) { StandinAudioKeepBuffers(keep); }

void HeadlessResetAudio() {
    audio.devicePresent = true;
    audio.played.clear();
    audio.observer = nullptr;
    audio.writeObserver = nullptr;
    audio.firstWriteFrame = -1;
    std::lock_guard<std::mutex> lock(audio.mutex);
    audio.writes = 0;
}
