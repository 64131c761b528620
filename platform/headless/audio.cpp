// The headless sound output: each refresh of the virtual clock plays 735
// frames (44100 / 60) of the queued buffers and keeps what it played. Only
// buffer data is kept: a refresh that finds nothing queued plays nothing, so
// what is kept does not depend on how fast the player's thread refills.
#include <mutex>

#include "platform/core/core.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"
#include "platform/host.h"

namespace {

constexpr unsigned kOutputRate = 44100;
constexpr unsigned kFrameBytes = 4;  // two 16-bit samples
constexpr unsigned kBytesPerRefresh = kOutputRate / kHeadlessRefreshHz * kFrameBytes;
constexpr auto kSettleLimit = std::chrono::seconds(5);

struct AudioState {
    std::vector<int16_t> played;
    std::atomic<int> firstWriteFrame{-1};
};
AudioState& audio = *new AudioState;

}  // namespace

bool HostAudioStart() { return true; }
void HostAudioStop() {}

void HostAudioWritten() {
    int none = -1;
    audio.firstWriteFrame.compare_exchange_strong(none, static_cast<int>(headlessFrames.load()));
}

void HeadlessAudioAdvance() {
    BYTE bytes[kBytesPerRefresh];
    const size_t got = StandinAudioPull(bytes, sizeof bytes);
    const auto* samples = reinterpret_cast<const int16_t*>(bytes);
    audio.played.insert(audio.played.end(), samples, samples + got / sizeof(int16_t));
}

const std::vector<int16_t>& HeadlessAudioPlayed() { return audio.played; }
unsigned HeadlessAudioQueued() { return StandinAudioQueued(); }
bool HeadlessAudioOpen() { return StandinAudioOpen(); }
int HeadlessAudioFirstWriteFrame() { return audio.firstWriteFrame.load(); }
void HeadlessAudioSettle() { StandinAudioSettle(kSettleLimit); }

void HeadlessResetAudio() {
    audio.played.clear();
    audio.firstWriteFrame = -1;
}
