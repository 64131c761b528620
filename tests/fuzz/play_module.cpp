/*
 * Loads a module image into a fresh player, resets the song and renders the asked number of
 * buffers, comparing the player's fields with fixed bounds along the way. The loader's result
 * picks how much is checked: a refused image must leave an empty module, yet the reset and the
 * rendering still run on it. After each buffer the checks go from the song's position down to
 * every channel. They all go through Require, so the first broken bound ends the run.
 */
#include "tests/fuzz/play_module.h"

#include <algorithm>

#include "platform/headless/headless.h"
#include "player/loader.h"
#include "player/memory_output.h"
#include "player/output_block.h"
#include "player/render.h"
#include "tests/fuzz/require.h"
#include "tests/player/module_fixture.h"

namespace {

// Counted in int16_t values, not frames, to match the size of the vector that collects the output.
constexpr size_t kSamplesPerBuffer = kOutputFrames * 2;  // left and right
constexpr int32_t kLowestTempo = 32;
constexpr int32_t kHighestTempo = 255;
// One past the largest allowed value, like kWavePositions, so both are compared with <. The tempo
// limits and kLongestSample are themselves allowed.
constexpr int32_t kSpeeds = 32;  // effect F sets 0..31
constexpr int32_t kWavePositions = 32;
constexpr int32_t kLongestSample = 131070;

bool IsChannelCount(int32_t count) { return count >= 1 && count <= kMaxModuleChannels; }

void CheckSample(const ModSample& sample) {
    Require(sample.length >= 0 && sample.length <= kLongestSample, "sample length in 0..131070");
    Require(sample.loopEnd <= sample.length, "loop end within the sample");
    // Asked of a sample of length 0 too.
    Require(sample.data != nullptr, "every sample record past 0 holds data");
}

void CheckModule(const ModPlayer& player, int loaded) {
    Require(IsChannelCount(player.channelCount) && player.channels != nullptr, "1 to 32 channels allocated");
    if (!loaded) {
        Require(player.patternCount == 0 && player.songLength == 0, "a refused image leaves no module");
        return;
    }
    Require(player.sampleSlots == kSignedSampleSlots || player.sampleSlots == kUnsignedSampleSlots,
            "32 or 16 sample records");
    // Record 0 has no data and would fail CheckSample, so the loop below starts at 1.
    Require(player.samples[0].length == 0 && player.samples[0].data == nullptr, "record 0 holds no sample");
    for (int32_t n = 1; n < player.sampleSlots; n++) CheckSample(player.samples[n]);
    Require(player.songLength >= 0 && player.songLength <= kOrderCount, "song length within the order list");
    // Covers the whole order list, not just the first songLength entries. With no patterns no
    // order could pass, so a loaded module has at least one.
    for (int32_t k = 0; k < kOrderCount; k++)
        Require(player.orders[k] >= 0 && player.orders[k] < player.patternCount, "each order names a loaded pattern");
}

void CheckChannel(const ModPlayer& player, const ModChannel& ch) {
    Require(ch.volume >= 0 && ch.volume <= kMaxVolume, "volume in 0..64");
    Require(ch.outVolume >= 0 && ch.outVolume <= kMaxVolume, "outVolume in 0..64");
    Require(ch.wavePos >= 0 && ch.wavePos < kWavePositions, "wave position in 0..31");
    Require(ch.waveNegative == 0 || ch.waveNegative == -1, "wave half 0 or -1");
    // With no sample records the limit becomes 1, so sample 0 still passes.
    Require(ch.sample >= 0 && ch.sample < std::max(player.sampleSlots, 1), "channel sample names a record");
    Require(ch.position >= 0, "play position not negative");
}

void CheckPlayback(const ModPlayer& player) {
    Require(player.row >= 0 && player.row < kRowsPerPattern, "row in 0..63");
    Require(player.orderPos >= 0 && player.orderPos < std::max(player.songLength, 1), "order position in the song");
    Require(player.speed >= 0 && player.speed < kSpeeds, "speed in 0..31");
    // Speed 6 allows ticks 0..5; speed 0 allows tick 0 alone.
    Require(player.tick >= 0 && player.tick < std::max(player.speed, 1), "tick within the row");
    Require(player.tempo >= kLowestTempo && player.tempo <= kHighestTempo, "tempo in 32..255");
    Require(player.tickSamplesLeft >= 0 && player.tickSamplesLeft <= SamplesPerTick(kLowestTempo),
            "samples left of the tick within the longest tick");
    for (int32_t i = 0; i < player.channelCount; i++) CheckChannel(player, player.channels[i]);
}

}  // namespace

int PlayModuleImage(const uint8_t* image, size_t size, int buffers) {
    HeadlessReset();
    PlayerPtr player = NewPlayer();
    DWORD missingSampleBytes = 0;
    int loaded = LoadModuleImage(player.get(), image, static_cast<DWORD>(size), &missingSampleBytes);
    // Checked before ResetSong, so what the loader left is seen untouched.
    CheckModule(*player, loaded);
    ResetSong(player.get());
    std::vector<int16_t> samples;
    for (int b = 0; b < buffers; b++) {
        Require(RenderToMemory(player.get(), &samples) == 1, "every buffer is rendered");
        CheckPlayback(*player);
    }
    Require(samples.size() == static_cast<size_t>(buffers) * kSamplesPerBuffer, "whole buffers kept");
    return loaded;
}
