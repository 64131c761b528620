/*
 * Turns the song into half-second buffers of interleaved 16-bit stereo. The sequencer and mixer
 * fill two 32-bit accumulators slice by slice, then each side gets the other side's sum from 1002
 * samples earlier. The last 1002 sums stay in the player for the next buffer, so buffers must be
 * rendered in song order, after a ResetSong that provides the tails.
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

// Saturates instead of wrapping: a sum of 40000 becomes 32767, where a bare cast would give
// -25536.
int16_t Clip(int32_t sum) { return static_cast<int16_t>(std::clamp<int32_t>(sum, INT16_MIN, INT16_MAX)); }

// A failed allocation leaves the pointer null, and TakeAccumulators then refuses to render.
void ZeroTail(int32_t** tail) {
    if (*tail) std::memset(*tail, 0, kTailLength * sizeof(int32_t));
    else *tail = static_cast<int32_t*>(std::calloc(kTailLength, sizeof(int32_t)));
}

// A tick may straddle two buffers: at 848 samples per tick, 26 ticks fill 22048 entries, the next
// gives 2 samples here and tickSamplesLeft carries the other 846 over.
void MixTicks(ModPlayer* player, int32_t* left, int32_t* right, int32_t samplesPerTick) {
    SliceTicks(
        player, samplesPerTick, kFrames, [](int32_t) { return true; },
        [&](int32_t done, int32_t n) { MixChannels(left + done, right + done, n, player); });
}

// Frame i is left[i] + right[i - 1002] and right[i] + left[i - 1002], the
// delayed values of the first 1002 frames coming from the previous buffer.
void CrossFeed(const ModPlayer* player, const int32_t* left, const int32_t* right, int16_t* pcm) {
    activeKernels.crossFeed(pcm, left, player->tailRight, right, player->tailLeft, kTailLength);
    // From here the delayed values lie in this buffer: frame 1002 pairs left[1002] with right[0].
    activeKernels.crossFeed(pcm + 2 * kTailLength, left + kTailLength, right, right + kTailLength, left,
                            kFrames - kTailLength);
}

void SaveTails(ModPlayer* player, const int32_t* left, const int32_t* right) {
    std::memcpy(player->tailLeft, left + kTailStart, kTailLength * sizeof(int32_t));
    std::memcpy(player->tailRight, right + kTailStart, kTailLength * sizeof(int32_t));
}

// The working memory of one rendering: a left and a right accumulator.
struct Accumulators {
    int32_t* left;
    int32_t* right;
};

// Both accumulators, or neither (left null) when memory or a tail is missing.
// Not zero-filled: MixChannels overwrites every entry of each slice.
Accumulators TakeAccumulators(const ModPlayer* player) {
    Accumulators sums = {static_cast<int32_t*>(std::malloc(kFrames * sizeof(int32_t))),
                         static_cast<int32_t*>(std::malloc(kFrames * sizeof(int32_t)))};
    if (sums.left && sums.right && player->tailLeft && player->tailRight) return sums;
    std::free(sums.left);
    std::free(sums.right);
    return {nullptr, nullptr};
}

void FreeAccumulators(Accumulators sums) {
    std::free(sums.left);
    std::free(sums.right);
}

// The sequencer, the mixer and the cross-feed for one buffer, into `pcm`.
void RenderInto(ModPlayer* player, Accumulators sums, int16_t* pcm) {
    // The tick length is fixed for the whole buffer; a tempo changed during the mixing counts from
    // the next one.
    MixTicks(player, sums.left, sums.right, SamplesPerTick(player->tempo));
    CrossFeed(player, sums.left, sums.right, pcm);
    // Must follow CrossFeed, which still reads the previous tails that this overwrites.
    SaveTails(player, sums.left, sums.right);
}

}  // namespace

void CrossFeedScalar(int16_t* pcm, const int32_t* left, const int32_t* delayedRight, const int32_t* right,
                     const int32_t* delayedLeft, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        pcm[2 * i] = Clip(left[i] + delayedRight[i]);
        pcm[2 * i + 1] = Clip(right[i] + delayedLeft[i]);
    }
}

// Both divisions truncate: tempo 125 gives 50 ticks a second and 882 samples, and so does 126. A
// tempo below 3 would make the divisor 0.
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

int RenderFrames(ModPlayer* player, int16_t* pcm) {
    Accumulators sums = TakeAccumulators(player);
    if (sums.left) RenderInto(player, sums, pcm);
    FreeAccumulators(sums);
    return sums.left != nullptr;
}

int RenderBuffer(ModPlayer* player) {
    Accumulators sums = TakeAccumulators(player);
    // Obtained before the sequencer moves, so that a failure skips no part of the song.
    WaveBlock* block = sums.left ? ObtainDeviceBlock(player) : nullptr;
    if (block) RenderInto(player, sums, reinterpret_cast<int16_t*>(OutputPcm(block)));
    FreeAccumulators(sums);
    return block ? SubmitToDevice(block) : 0;
}
