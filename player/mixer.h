// The mixer: resamples each sounding channel with linear interpolation at
// 44 100 Hz, scales it through the volume table and sums it into the left or
// the right accumulator, following sample loops.
#pragma once

#include <cstdint>

#include "player/mod_player.h"

constexpr int32_t kOutputRate = 44100;
constexpr int kPositionFractionBits = 10;  // 22.10 fixed-point sample positions

// Position step per output sample for a channel: trunc(frequency * 1024 / 44100).
int32_t ChannelStep(const ModChannel& channel);

// Overwrites the `count` entries of both slices with the mix of every channel
// and advances each mixed channel's position past the samples it produced.
void MixChannels(int32_t* left, int32_t* right, int32_t count, ModPlayer* player);

// The ways the inner loops can run: the scalar reference and two x86 vector
// kernels that give the same results bit for bit. The environment variable
// KZR_MIXER (scalar, sse41 or avx2) chooses one for the whole process, read
// once: when the program asks (ChooseMixerFromEnvironment), or else at its
// first mix; without it the fastest one the CPU runs is taken.
enum class MixerPath { kScalar, kSse41, kAvx2 };
constexpr MixerPath kMixerPaths[] = {MixerPath::kScalar, MixerPath::kSse41, MixerPath::kAvx2};

// The path's name as KZR_MIXER takes it.
const char* MixerPathName(MixerPath path);
// Null when this program can run `path` here, else why not ("this CPU has no AVX2").
const char* MixerPathProblem(MixerPath path);
// The path KZR_MIXER names: 1 and `path` set, or 0 and a one-line `problem`
// (an unknown name, or a path that cannot run here). Null or empty: the
// fastest path that runs.
int ChooseMixerPath(const char* value, MixerPath* path, const char** problem);
// Reads KZR_MIXER, the first time only, and switches the process to the path
// it names: 1, or 0 with `*line` the refusal to show, as one line
// ("KZR_MIXER=fast: unknown mixer path (scalar, sse41 or avx2)"). Later calls
// give the first answer. Each program calls it at the start of its main, to
// refuse a bad name with its own exit status.
int ChooseMixerFromEnvironment(const char** line);
MixerPath ActiveMixerPath();
// Switches the process to `path`, which must be able to run (tests, benchmarks).
void UseMixerPath(MixerPath path);
