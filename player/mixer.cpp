#include "player/mixer.h"

#include <algorithm>

#include "player/mixer_kernels.h"

namespace {

constexpr int32_t kOne = 1 << kPositionFractionBits;
constexpr int32_t kFractionMask = kOne - 1;
constexpr float kStepPerHz = static_cast<float>(kOne) / static_cast<float>(kOutputRate);  // 0.023219954
constexpr int32_t kMinLoopEnd = 2;  // a loop end of 2 bytes or less: the sample plays once
constexpr int kSidePattern = 4;     // channels 0 and 3 left, 1 and 2 right, repeated

bool IsLeftChannel(int32_t channel) {
    int32_t place = channel % kSidePattern;
    return place == 0 || place == kSidePattern - 1;
}

// Number of steps from pos that still lie below limit (pos < limit, step > 0).
int32_t StepsBelow(int32_t limit, int32_t pos, int32_t step) { return (limit - pos - 1) / step + 1; }

// The per-sample loop. The caller has made sure that every byte pair read lies
// within the sample's data, so there is no bounds test here. Unrolled four
// times: the samples are independent but for the position, and the loop's own
// count and branch are a good part of the work otherwise.
int32_t MixRun(int32_t* __restrict out, int32_t n, int32_t pos, int32_t step, const int8_t* __restrict data,
               const int32_t* __restrict volumeRow) {
#pragma GCC unroll 4
    for (int32_t k = 0; k < n; ++k) {
        int32_t i = pos >> kPositionFractionBits;
        int32_t frac = pos & kFractionMask;
        int32_t a = volumeRow[static_cast<uint8_t>(data[i])];
        int32_t b = volumeRow[static_cast<uint8_t>(data[i + 1])];
        // (a * (1024 - frac) + b * frac) >> 10, with one multiplication: a * 1024
        // is a whole multiple of 1024, so it passes the shift unchanged.
        out[k] += a + (((b - a) * frac) >> kPositionFractionBits);
        pos += step;
    }
    return pos;
}

// The bytes of a sample the mixer reads: data[0 .. readable - 1], looked up in
// the volume row, and the kernel that puts a run into the slice.
struct SampleBytes {
    const int8_t* data;
    int32_t readable;
    const int32_t* volumeRow;
    MixRunKernel run;
};

int32_t MixSampleRun(int32_t* out, int32_t n, int32_t pos, int32_t step, const SampleBytes& bytes) {
    return bytes.run(out, n, pos, step, bytes.data, bytes.readable, bytes.volumeRow);
}

// A sample that plays once up to `end`: whatever is left of the slice gets
// nothing. Returns the number of samples mixed.
int32_t MixOnce(int32_t* out, int32_t count, int32_t* pos, int32_t step, int32_t end, const SampleBytes& bytes) {
    if (*pos >= end) return 0;
    int32_t n = std::min(StepsBelow(end, *pos, step), count);
    *pos = MixSampleRun(out, n, *pos, step, bytes);
    return n;
}

// A looping sample, chunk by chunk up to each loop end. The loop length is at
// most the loop end and above 0, so a wrap never leaves the data and every
// chunk mixes at least one sample.
int32_t MixLooping(int32_t* out, int32_t count, int32_t pos, int32_t step, int32_t loopEndFx, int32_t loopLenFx,
                   const SampleBytes& bytes) {
    int32_t remaining = count;
    while (remaining > 0) {
        if (pos >= loopEndFx) {
            pos -= loopLenFx;
            // Only when the step is longer than the loop, or the position was set far past it.
            if (pos >= loopEndFx) pos = loopEndFx - loopLenFx + (pos - loopEndFx) % loopLenFx;
        }
        int32_t n = std::min(StepsBelow(loopEndFx, pos, step), remaining);
        pos = MixSampleRun(out, n, pos, step, bytes);
        out += n;
        remaining -= n;
    }
    return pos;
}

// Returns how many entries from the start of the slice the channel produced:
// all of them while it loops, up to the end of a sample that plays once.
int32_t MixChannel(int32_t* out, int32_t count, ModChannel* ch, const ModSample& sample, const int32_t* volumeRow,
                   MixRunKernel run) {
    int32_t step = ChannelStep(*ch);
    // Below about 43 Hz the position would not move: such a channel stays silent where it is.
    if (step <= 0 || count == 0) return 0;
    SampleBytes bytes{sample.data, sample.length + 1, volumeRow, run};  // the data has one byte past the length
    int32_t loopLength = std::min(sample.loopLength, sample.loopEnd);
    if (sample.loopEnd > kMinLoopEnd && loopLength > 0) {
        ch->position =
            MixLooping(out, count, ch->position, step, sample.loopEnd * kOne, loopLength * kOne, bytes);
        return count;
    }
    // An empty loop ends the sample at its loop end.
    int32_t end = sample.loopEnd > kMinLoopEnd ? sample.loopEnd : sample.length;
    return MixOnce(out, count, &ch->position, step, end * kOne, bytes);
}

// One side's slice while the channels are mixed into it. On the scalar path
// it is cleared first and every channel adds to it; a vector path lets the
// first channel store its samples and clears only what that one left out.
struct Side {
    int32_t* out;
    bool started;
};

void MixInto(Side* side, int32_t count, ModChannel* ch, const ModSample& sample, const int32_t* volumeRow) {
    if (side->started) {
        MixChannel(side->out, count, ch, sample, volumeRow, activeKernels.mixRun);
        return;
    }
    int32_t written = MixChannel(side->out, count, ch, sample, volumeRow, activeKernels.storeRun);
    std::fill(side->out + written, side->out + count, 0);
    side->started = true;
}

}  // namespace

int32_t MixRunScalar(int32_t* out, int32_t n, int32_t pos, int32_t step, const int8_t* data, int32_t /*readable*/,
                     const int32_t* volumeRow) {
    return MixRun(out, n, pos, step, data, volumeRow);
}

int32_t ChannelStep(const ModChannel& channel) {
    return static_cast<int32_t>(static_cast<double>(channel.frequency) * static_cast<double>(kStepPerHz));
}

void MixChannels(int32_t* left, int32_t* right, int32_t count, ModPlayer* player) {
    EnsureMixerChosen();
    bool cleared = !activeKernels.storeRun;
    if (cleared) {
        std::fill(left, left + count, 0);
        std::fill(right, right + count, 0);
    }
    Side sides[] = {{left, cleared}, {right, cleared}};
    for (int32_t j = 0; j < player->channelCount; ++j) {
        ModChannel* ch = &player->channels[j];
        if (ch->sample <= 0 || !player->samples[ch->sample].data) continue;
        MixInto(&sides[IsLeftChannel(j) ? 0 : 1], count, ch, player->samples[ch->sample],
                player->volumeTable[ch->outVolume]);
    }
    for (const Side& side : sides)
        if (!side.started) std::fill(side.out, side.out + count, 0);
}
