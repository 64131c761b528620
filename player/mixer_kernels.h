// The inner loops of the mixer and of the cross-delay, as exchangeable
// kernels: the scalar ones are the reference, the vector ones (mixer_simd.cpp)
// give the same results faster.
#pragma once

#include <cstdint>

#include "player/mixer.h"

// Adds n output samples of one sample run into out, from position pos on by
// step, with no loop or end inside the run; returns the position after it.
// Every byte read lies below data[readable]; volumeRow is a row of the volume
// table (entry b = row number * b read as a signed byte).
using MixRunKernel = int32_t (*)(int32_t* out, int32_t n, int32_t pos, int32_t step, const int8_t* data,
                                 int32_t readable, const int32_t* volumeRow);
// Frame i of `frames` interleaved frames: left[i] + delayedRight[i] and
// right[i] + delayedLeft[i], each clipped to 16 bits.
using CrossFeedKernel = void (*)(int16_t* pcm, const int32_t* left, const int32_t* delayedRight, const int32_t* right,
                                 const int32_t* delayedLeft, int32_t frames);

struct MixerKernels {
    MixRunKernel mixRun;
    // Like mixRun, but stores the run's samples in place of adding them
    // (the first channel of a slice); null on the scalar path, which clears
    // the slices first.
    MixRunKernel storeRun;
    CrossFeedKernel crossFeed;
};

// The kernels of the active path.
extern MixerKernels activeKernels;
// Chooses the path from KZR_MIXER unless the program has done so already: a
// name the mixer cannot take ends the program there, with its line on stderr
// and exit status 2.
void EnsureMixerChosen();

int32_t MixRunScalar(int32_t* out, int32_t n, int32_t pos, int32_t step, const int8_t* data, int32_t readable,
                     const int32_t* volumeRow);
void CrossFeedScalar(int16_t* pcm, const int32_t* left, const int32_t* delayedRight, const int32_t* right,
                     const int32_t* delayedLeft, int32_t frames);

// The vector kernels of a path, or null where this build has none for it
// (a target without x86 vectors); CPU support is not checked here.
const MixerKernels* VectorKernels(MixerPath path);
// 1 when the CPU runs the path's instructions.
int CpuRunsPath(MixerPath path);
