// The x86 vector kernels of the mixer and the cross-delay, compiled for SSE4.1
// and AVX2 through target attributes and chosen at run time, so the build's
// baseline stays as it is. On a target without x86 vectors this file holds
// no kernels.
//
// Why the mix is exact. For output sample k the scalar loop adds
// a + (((b - a) * frac) >> 10) with a = v*s[i], b = v*s[i+1] from the volume
// table, which is (a * (1024 - frac) + b * frac) >> 10 since a * 1024 passes
// the shift unchanged. Here a block of output samples shares one unaligned
// 16-byte load of the sample data at the first sample's index; a byte shuffle
// places s[i] and s[i+1] of each sample in the high bytes of two 16-bit lanes
// (s * 256); the high half of their product with v * 256 is exactly v * s,
// the table's entry (the table is v * s, row v's entry for byte 1 is v); one
// multiply-add with the weights (1024 - frac, frac) forms the 32-bit sum and
// an arithmetic shift by 10 ends it, as in the scalar loop. All of it fits:
// |s * 256| <= 32768, v * 256 <= 16384, |sum| <= 8192 * 1024.
//
// A block is taken only while its 16 bytes lie inside the sample's data and
// its steps are short enough for the last pair to fall inside them; the rest
// of a run (with AVX2, but for a last partial block written through a mask),
// and every run with a longer step, goes to the scalar loop. The
// cross-delay adds in 32 bits and clips with a signed saturating pack, which
// is the scalar clamp to -32768 .. 32767.
#include "player/mixer_kernels.h"

#if defined(__i386__) || defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>

namespace {

constexpr int kFractionBits = kPositionFractionBits;
constexpr int32_t kOne = 1 << kFractionBits;
constexpr int32_t kWindowBytes = 16;  // one unaligned load of sample data
// Shuffle control of one output sample's 32-bit lane for window index i:
// bytes {zero, i, zero, i + 1}, so the lanes hold s[i] * 256 and s[i+1] * 256.
constexpr int32_t kZeroByte = 0x80;
constexpr int32_t kPairControl = (1 << 24) | (kZeroByte << 16) | kZeroByte;
constexpr int kSecondByteShift = 8, kFourthByteShift = 24;
constexpr int kGainShift = 8;  // v * 256 against s * 256: the high half is v * s
constexpr int kHighLane = 16;  // the second 16-bit lane of a 32-bit one

// The longest step for which the second byte of the last of `lanes` samples
// still lies in the window, wherever in its byte the first position falls:
// ((1023 + (lanes - 1) * step) >> 10) + 1 <= 15.
constexpr int32_t MaxStep(int32_t lanes) { return (kWindowBytes - 2) * kOne / (lanes - 1); }

// v * 256 for row v of the volume table, whose entry for the byte 1 is v.
int16_t Gain(const int32_t* volumeRow) { return static_cast<int16_t>(volumeRow[1] << kGainShift); }

bool BlockInside(int32_t pos, int32_t readable) { return (pos >> kFractionBits) + kWindowBytes <= readable; }

// The rest of a run, in the scalar loop.
template <bool kStore>
int32_t ScalarRest(int32_t* out, int32_t n, int32_t pos, int32_t step, const int8_t* data, int32_t readable,
                   const int32_t* volumeRow) {
    if (kStore) std::fill(out, out + n, 0);
    return MixRunScalar(out, n, pos, step, data, readable, volumeRow);
}

__attribute__((target("sse4.1"))) __m128i MixBlock4(__m128i window, __m128i relative, __m128i gain) {
    __m128i index = _mm_srli_epi32(relative, kFractionBits);
    __m128i control = _mm_add_epi32(
        _mm_or_si128(_mm_slli_epi32(index, kSecondByteShift), _mm_slli_epi32(index, kFourthByteShift)),
        _mm_set1_epi32(kPairControl));
    __m128i values = _mm_mulhi_epi16(_mm_shuffle_epi8(window, control), gain);
    __m128i frac = _mm_and_si128(relative, _mm_set1_epi32(kOne - 1));
    __m128i weights = _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(kOne), frac), _mm_slli_epi32(frac, kHighLane));
    return _mm_srai_epi32(_mm_madd_epi16(values, weights), kFractionBits);
}

template <bool kStore>
__attribute__((target("sse4.1"))) int32_t MixRunSse41(int32_t* out, int32_t n, int32_t pos, int32_t step,
                                                        const int8_t* data, int32_t readable,
                                                        const int32_t* volumeRow) {
    constexpr int32_t kLanes = 4;
    int32_t k = 0;
    if (step <= MaxStep(kLanes) && pos >= 0) {
        const __m128i offsets = _mm_mullo_epi32(_mm_set1_epi32(step), _mm_setr_epi32(0, 1, 2, 3));
        const __m128i gain = _mm_set1_epi16(Gain(volumeRow));
        for (; k + kLanes <= n && BlockInside(pos, readable); k += kLanes) {
            __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + (pos >> kFractionBits)));
            __m128i relative = _mm_add_epi32(_mm_set1_epi32(pos & (kOne - 1)), offsets);
            __m128i* target = reinterpret_cast<__m128i*>(out + k);
            __m128i mixed = MixBlock4(window, relative, gain);
            _mm_storeu_si128(target, kStore ? mixed : _mm_add_epi32(_mm_loadu_si128(target), mixed));
            pos += kLanes * step;
        }
    }
    return ScalarRest<kStore>(out + k, n - k, pos, step, data, readable, volumeRow);
}

__attribute__((target("avx2"))) __m256i MixBlock8(__m256i window, __m256i relative, __m256i gain) {
    __m256i index = _mm256_srli_epi32(relative, kFractionBits);
    __m256i control = _mm256_add_epi32(
        _mm256_or_si256(_mm256_slli_epi32(index, kSecondByteShift), _mm256_slli_epi32(index, kFourthByteShift)),
        _mm256_set1_epi32(kPairControl));
    __m256i values = _mm256_mulhi_epi16(_mm256_shuffle_epi8(window, control), gain);
    __m256i frac = _mm256_and_si256(relative, _mm256_set1_epi32(kOne - 1));
    __m256i weights =
        _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(kOne), frac), _mm256_slli_epi32(frac, kHighLane));
    return _mm256_srai_epi32(_mm256_madd_epi16(values, weights), kFractionBits);
}

// The shuffle works within each 128-bit half: both halves get the same window.
__attribute__((target("avx2"))) __m256i Window8(const int8_t* data, int32_t pos) {
    const auto* window = reinterpret_cast<const __m128i*>(data + (pos >> kFractionBits));
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(window));
}

template <bool kStore>
__attribute__((target("avx2"))) int32_t MixRunAvx2(int32_t* out, int32_t n, int32_t pos, int32_t step,
                                                     const int8_t* data, int32_t readable,
                                                     const int32_t* volumeRow) {
    constexpr int32_t kLanes = 8;
    if (step > MaxStep(kLanes) || pos < 0) return ScalarRest<kStore>(out, n, pos, step, data, readable, volumeRow);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i offsets = _mm256_mullo_epi32(_mm256_set1_epi32(step), lanes);
    const __m256i gain = _mm256_set1_epi16(Gain(volumeRow));
    int32_t k = 0;
    for (; k + kLanes <= n && BlockInside(pos, readable); k += kLanes) {
        __m256i relative = _mm256_add_epi32(_mm256_set1_epi32(pos & (kOne - 1)), offsets);
        __m256i mixed = MixBlock8(Window8(data, pos), relative, gain);
        __m256i* target = reinterpret_cast<__m256i*>(out + k);
        _mm256_storeu_si256(target, kStore ? mixed : _mm256_add_epi32(_mm256_loadu_si256(target), mixed));
        pos += kLanes * step;
    }
    // The last few samples of a run (a short loop has many runs): one block,
    // of which only the samples asked for are written.
    int32_t rest = n - k;
    if (rest > 0 && rest < kLanes && BlockInside(pos, readable)) {
        __m256i wanted = _mm256_cmpgt_epi32(_mm256_set1_epi32(rest), lanes);
        __m256i relative = _mm256_add_epi32(_mm256_set1_epi32(pos & (kOne - 1)), offsets);
        __m256i mixed = MixBlock8(Window8(data, pos), relative, gain);
        if (!kStore) mixed = _mm256_add_epi32(_mm256_maskload_epi32(out + k, wanted), mixed);
        _mm256_maskstore_epi32(out + k, wanted, mixed);
        return pos + rest * step;
    }
    return ScalarRest<kStore>(out + k, rest, pos, step, data, readable, volumeRow);
}

__attribute__((target("sse4.1"))) __m128i Load4(const int32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("avx2"))) __m256i Load8(const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Interleaving: unpacking pairs left and right lanes (within each 128-bit
// half), the saturating pack then keeps them in frame order.
__attribute__((target("sse4.1"))) void CrossFeedSse41(int16_t* pcm, const int32_t* left, const int32_t* delayedRight,
                                                        const int32_t* right, const int32_t* delayedLeft,
                                                        int32_t frames) {
    constexpr int32_t kLanes = 4;
    int32_t i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
        __m128i l = _mm_add_epi32(Load4(left + i), Load4(delayedRight + i));
        __m128i r = _mm_add_epi32(Load4(right + i), Load4(delayedLeft + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pcm + 2 * i),
                         _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r)));
    }
    CrossFeedScalar(pcm + 2 * i, left + i, delayedRight + i, right + i, delayedLeft + i, frames - i);
}

__attribute__((target("avx2"))) void CrossFeedAvx2(int16_t* pcm, const int32_t* left, const int32_t* delayedRight,
                                                     const int32_t* right, const int32_t* delayedLeft,
                                                     int32_t frames) {
    constexpr int32_t kLanes = 8;
    int32_t i = 0;
    for (; i + kLanes <= frames; i += kLanes) {
        __m256i l = _mm256_add_epi32(Load8(left + i), Load8(delayedRight + i));
        __m256i r = _mm256_add_epi32(Load8(right + i), Load8(delayedLeft + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pcm + 2 * i),
                            _mm256_packs_epi32(_mm256_unpacklo_epi32(l, r), _mm256_unpackhi_epi32(l, r)));
    }
    CrossFeedScalar(pcm + 2 * i, left + i, delayedRight + i, right + i, delayedLeft + i, frames - i);
}

constexpr MixerKernels kSse41Kernels{MixRunSse41<false>, MixRunSse41<true>, CrossFeedSse41};
constexpr MixerKernels kAvx2Kernels{MixRunAvx2<false>, MixRunAvx2<true>, CrossFeedAvx2};

}  // namespace

const MixerKernels* VectorKernels(MixerPath path) {
    switch (path) {
    case MixerPath::kSse41: return &kSse41Kernels;
    case MixerPath::kAvx2: return &kAvx2Kernels;
    default: return nullptr;
    }
}

int CpuRunsPath(MixerPath path) {
    __builtin_cpu_init();  // may run before the C library's own initialisers
    switch (path) {
    case MixerPath::kSse41: return __builtin_cpu_supports("sse4.1") ? 1 : 0;
    case MixerPath::kAvx2: return __builtin_cpu_supports("avx2") ? 1 : 0;
    default: return 1;
    }
}

#else

const MixerKernels* VectorKernels(MixerPath) { return nullptr; }

int CpuRunsPath(MixerPath path) { return path == MixerPath::kScalar ? 1 : 0; }

#endif
