#include "bench/dense_module.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

namespace {

constexpr int kTitleBytes = 20;
constexpr int kSampleHeaders = 31;
constexpr int kSampleNameBytes = 22;
constexpr int kOrderSlots = 128;
constexpr int kRows = 64;
constexpr int kCellBytes = 4;
constexpr int kFullVolume = 64;
constexpr int kNoLoopWords = 1;  // a loop of one word (two bytes) is no loop

struct DenseSample {
    const char* name;
    int bytes;
    int loopStart;   // bytes
    int loopLength;  // bytes; 2: plays once
};

// Long enough that a one-shot sample still sounds at the end of a row at the
// highest pitch used (period 113 reads about 3 800 bytes in a row at speed 6).
constexpr std::array<DenseSample, 4> kSamples = {{
    {"long loop", 16384, 0, 16384},
    {"short loop", 1024, 512, 64},  // wraps every 64 bytes: many chunks per tick
    {"long one-shot", 32768, 0, 2},
    {"short one-shot", 8192, 0, 2},
}};

// High and low pitches across the whole range the song may use.
constexpr std::array<int, 8> kPeriods = {856, 113, 428, 170, 640, 135, 302, 226};

// Effects that keep the sequencer busy on the other ticks: none, vibrato,
// volume slide up and down, arpeggio.
struct DenseEffect {
    int effect;
    int param;
};
constexpr std::array<DenseEffect, 5> kEffects = {{{0, 0}, {4, 0x48}, {0xA, 0x10}, {0xA, 0x01}, {0, 0x37}}};

void PutWord(std::vector<uint8_t>& image, size_t at, int bytes) {
    int words = bytes / 2;
    image[at] = static_cast<uint8_t>(words >> 8);
    image[at + 1] = static_cast<uint8_t>(words & 0xFF);
}

void PutSampleHeader(std::vector<uint8_t>& image, size_t at, const DenseSample& sample) {
    std::memcpy(&image[at], sample.name, std::strlen(sample.name));
    PutWord(image, at + kSampleNameBytes, sample.bytes);
    image[at + kSampleNameBytes + 3] = kFullVolume;
    PutWord(image, at + kSampleNameBytes + 4, sample.loopStart);
    PutWord(image, at + kSampleNameBytes + 6, sample.loopLength > 2 ? sample.loopLength : 2 * kNoLoopWords);
}

void PutCell(std::vector<uint8_t>& image, size_t at, int sample, int period, const DenseEffect& effect) {
    image[at] = static_cast<uint8_t>((sample & 0xF0) | (period >> 8));
    image[at + 1] = static_cast<uint8_t>(period & 0xFF);
    image[at + 2] = static_cast<uint8_t>(((sample & 0x0F) << 4) | effect.effect);
    image[at + 3] = static_cast<uint8_t>(effect.param);
}

// A loud, bright waveform: a sine with a few harmonics.
void AppendWave(std::vector<uint8_t>& image, int bytes, int cycle) {
    constexpr double kPeak = 100;
    for (int i = 0; i < bytes; ++i) {
        double phase = 2 * std::numbers::pi * i / cycle;
        double value = kPeak * (std::sin(phase) + 0.3 * std::sin(3 * phase) + 0.2 * std::sin(5 * phase)) / 1.5;
        image.push_back(static_cast<uint8_t>(static_cast<int8_t>(value)));
    }
}

}  // namespace

std::vector<uint8_t> BuildDenseModule(int channels) {
    const size_t headers = kTitleBytes;
    const size_t songLength = headers + kSampleHeaders * 30;
    const size_t orders = songLength + 2;
    const size_t signature = orders + kOrderSlots;
    const size_t patterns = signature + 4;
    std::vector<uint8_t> image(patterns + static_cast<size_t>(kRows) * channels * kCellBytes, 0);

    const std::string title = "dense " + std::to_string(channels);
    std::memcpy(&image[0], title.data(), title.size());
    for (size_t n = 0; n < kSamples.size(); ++n) PutSampleHeader(image, headers + n * 30, kSamples[n]);
    image[songLength] = 1;  // order 0 plays pattern 0 again and again
    std::memcpy(&image[signature], channels == 4 ? "M.K." : "8CHN", 4);

    for (int row = 0; row < kRows; ++row) {
        for (int c = 0; c < channels; ++c) {
            int sample = 1 + (row + c) % static_cast<int>(kSamples.size());
            int period = kPeriods[(row + 3 * c) % kPeriods.size()];
            const DenseEffect& effect = kEffects[(row / 4 + c) % kEffects.size()];
            PutCell(image, patterns + (static_cast<size_t>(row) * channels + c) * kCellBytes, sample, period,
                    effect);
        }
    }
    constexpr int kCycleBytes = 32;  // one period of the waveform
    for (const DenseSample& sample : kSamples) AppendWave(image, sample.bytes, kCycleBytes);
    return image;
}
