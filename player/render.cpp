/*
 * Turns the playing song into half-second PCM blocks: the tick walk fills two 32-bit accumulators,
 * the cross-delay adds older values of each side to the other and clips to 16 bits, and the output
 * device takes the block. A tick cut off by the end of a buffer resumes in the next one through
 * tickSamplesLeft, and the end of each mix carries over as a tail. ResetSong has to run first,
 * because without tails RenderBuffer returns 0.
 */
#include "player/render.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/mixer.h"
#include "player/mixer_kernels.h"
#include "player/output_block.h"
#include "player/sequencer.h"

namespace {

constexpr int32_t kStartSpeed = 6;
constexpr int32_t kStartTempo = 125;
constexpr int32_t kFrames = kOutputFrames;
constexpr int32_t kTailStart = kFrames - kTailLength;  // 21 048: the accumulator entries kept as tails
constexpr int32_t kTempoTicksNumerator = 2;            // ticks per second = tempo * 2 / 5
constexpr int32_t kTempoTicksDenominator = 5;

int16_t Clip(int32_t sum) { return static_cast<int16_t>(std::clamp<int32_t>(sum, INT16_MIN, INT16_MAX)); }

void ZeroTail(int32_t** tail) {
    if (*tail) std::memset(*tail, 0, kTailLength * sizeof(int32_t));
    else *tail = static_cast<int32_t*>(std::calloc(kTailLength, sizeof(int32_t)));
}

// Ticks need not line up with the buffer. Starting on a fresh tick, tempo 125 gives 882 samples a
// tick and 25 ticks fill it exactly; tempo 130 gives 848, so a 27th tick gets the last 2 frames
// and leaves 846 for the next call.
void MixTicks(ModPlayer* player, int32_t* left, int32_t* right, int32_t samplesPerTick) {
    SliceTicks(
        player, samplesPerTick, kFrames, [](int32_t) { return true; },
        [&](int32_t done, int32_t n) { MixChannels(left + done, right + done, n, player); });
}

// Frame i is left[i] + right[i - 1002] and right[i] + left[i - 1002], the
// delayed values of the first 1002 frames coming from the previous buffer.
void CrossFeed(const ModPlayer* player, const int32_t* left, const int32_t* right, int16_t* pcm) {
    activeKernels.crossFeed(pcm, left, player->tailRight, right, player->tailLeft, kTailLength);
    activeKernels.crossFeed(pcm + 2 * kTailLength, left + kTailLength, right, right + kTailLength, left,
                            kFrames - kTailLength);
}

void SaveTails(ModPlayer* player, const int32_t* left, const int32_t* right) {
    std::memcpy(player->tailLeft, left + kTailStart, kTailLength * sizeof(int32_t));
    std::memcpy(player->tailRight, right + kTailStart, kTailLength * sizeof(int32_t));
}

}  // namespace

void CrossFeedScalar(int16_t* pcm, const int32_t* left, const int32_t* delayedRight, const int32_t* right,
                     const int32_t* delayedLeft, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        pcm[2 * i] = Clip(left[i] + delayedRight[i]);
        pcm[2 * i + 1] = Clip(right[i] + delayedLeft[i]);
    }
}

int32_t SamplesPerTick(int32_t tempo) {
    return kOutputRate / ((tempo * kTempoTicksNumerator) / kTempoTicksDenominator);
}

void ResetSong(ModPlayer* player) {
    std::fill_n(player->channels, player->channelCount, ModChannel{});
    player->speed = kStartSpeed;
    player->tempo = kStartTempo;
    player->tickSamplesLeft = 0;
    player->orderPos = 0;
    player->row = 0;
    player->tick = 0;
    ZeroTail(&player->tailLeft);
    ZeroTail(&player->tailRight);
}

int RenderBuffer(ModPlayer* player) {
    // Fixed for the whole buffer: a tempo set by a row in it changes tick lengths from the next
    // buffer on.
    int32_t samplesPerTick = SamplesPerTick(player->tempo);
    // Not zero-filled: MixChannels overwrites every entry of each slice.
    auto* left = static_cast<int32_t*>(std::malloc(kFrames * sizeof(int32_t)));
    auto* right = static_cast<int32_t*>(std::malloc(kFrames * sizeof(int32_t)));
    // Obtained before any tick is taken, so a failure here leaves the song position untouched.
    // After mixing, the song has moved on even if submit returns 0.
    WaveBlock* block = left && right && player->tailLeft && player->tailRight ? outputDevice.obtain(player) : nullptr;
    int queued = 0;
    if (block) {
        MixTicks(player, left, right, samplesPerTick);
        CrossFeed(player, left, right, reinterpret_cast<int16_t*>(OutputPcm(block)));
        // Has to follow CrossFeed, which still reads the previous buffer's tails.
        SaveTails(player, left, right);
        queued = outputDevice.submit(block);
    }
    std::free(left);
    std::free(right);
    return queued;
}
