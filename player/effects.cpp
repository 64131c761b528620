/*
 * Each call applies one tick of an effect to one channel: the slide changes period itself, while
 * vibrato and tremolo bend only frequency or outVolume and advance one shared wave position and
 * sign.
 */
#include "player/effects.h"

#include <algorithm>

#include "player/tables.h"

namespace {

constexpr int kVibratoShift = 7;  // offsets 0..29 periods at depth 15
constexpr int kTremoloShift = 6;  // offsets 0..59 volume steps at depth 15

int32_t WaveOffset(const ModChannel& channel, int32_t depth, int shift) {
    return (WaveTable[channel.wavePos] * depth) >> shift;
}

// Past the end of the half period the wave goes on in the other half.
void AdvanceWave(ModChannel* channel, int32_t speed) {
    channel->wavePos += speed;
    if (channel->wavePos > kWaveTableSize - 1) {
        channel->wavePos -= kWaveTableSize;
        // The complement swaps 0 and -1; a flag set to 1 would become -2 and still count as
        // negative.
        channel->waveNegative = ~channel->waveNegative;
    }
}

}  // namespace

void TonePortamento(ModPlayer* player, int32_t channel) {
    ModChannel& ch = player->channels[channel];
    // Period 400 with target 405 and speed 8 stops at 405, not 408.
    if (ch.period < ch.portaTarget) ch.period = std::min(ch.period + ch.portaSpeed, ch.portaTarget);
    else if (ch.period > ch.portaTarget) ch.period = std::max(ch.period - ch.portaSpeed, ch.portaTarget);
    PeriodToFrequency(&ch, ch.period);
}

void Vibrato(ModPlayer* player, int32_t channel) {
    ModChannel& ch = player->channels[channel];
    int32_t offset = WaveOffset(ch, ch.vibratoDepth, kVibratoShift);
    PeriodToFrequency(&ch, ch.waveNegative ? ch.period - offset : ch.period + offset);
    AdvanceWave(&ch, ch.vibratoSpeed);
}

void Tremolo(ModPlayer* player, int32_t channel) {
    ModChannel& ch = player->channels[channel];
    int32_t offset = WaveOffset(ch, ch.tremoloDepth, kTremoloShift);
    // MixChannels picks a volumeTable row by outVolume, so both ends are clamped.
    ch.outVolume = ch.waveNegative ? std::max(ch.volume - offset, 0) : std::min(ch.volume + offset, kMaxVolume);
    AdvanceWave(&ch, ch.tremoloSpeed);
}
