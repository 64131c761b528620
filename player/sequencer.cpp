/*
 * Advances the song tick by tick and turns pattern cells into the channel state that is played.
 * SequencerTick drives it: tick 0 enters a row, moves the stored position on and starts each
 * channel's sample, note and effect, and later ticks carry on the lasting effects from the same
 * currentRow. Period and volume are the base values, frequency and outVolume the ones derived from
 * them, so a change to the first pair has to be carried over to the second.
 */
#include "player/sequencer.h"

#include <algorithm>

#include "player/effects.h"
#include "player/tables.h"

namespace {

// Effect numbers.
constexpr int32_t kArpeggio = 0x0;
constexpr int32_t kPortamentoUp = 0x1;
constexpr int32_t kPortamentoDown = 0x2;
constexpr int32_t kTonePortamento = 0x3;
constexpr int32_t kVibrato = 0x4;
constexpr int32_t kTonePortamentoVolumeSlide = 0x5;
constexpr int32_t kVibratoVolumeSlide = 0x6;
constexpr int32_t kTremolo = 0x7;
constexpr int32_t kSampleOffset = 0x9;
constexpr int32_t kVolumeSlide = 0xA;
constexpr int32_t kPositionJump = 0xB;
constexpr int32_t kSetVolume = 0xC;
constexpr int32_t kPatternBreak = 0xD;
constexpr int32_t kExtended = 0xE;
constexpr int32_t kSetSpeed = 0xF;

// Extended effect numbers (the parameter's upper digit).
constexpr int32_t kFinePortamentoUp = 0x1;
constexpr int32_t kFinePortamentoDown = 0x2;
constexpr int32_t kSetFinetune = 0x5;
constexpr int32_t kFineVolumeUp = 0xA;
constexpr int32_t kFineVolumeDown = 0xB;
constexpr int32_t kNoteCut = 0xC;

constexpr int32_t kFirstTempo = 32;         // F parameters below set the speed
constexpr int kSampleOffsetShift = 18;      // param * 256 sample values in 22.10 fixed point
constexpr int32_t kMinSlidePeriod = 54;     // portamento up stops here
constexpr int32_t kArpeggioSteps = 3;       // current note, + x, + y semitones
constexpr int32_t kFinetuneWrap = 16;       // E5y values above 7 are negative
constexpr int32_t kMaxPositiveFinetune = 7;
constexpr int32_t kBreakRowDigitWeight = 10;

int32_t High(int32_t param) { return param >> 4; }
int32_t Low(int32_t param) { return param & 15; }

bool IsTonePortamento(int32_t effect) { return effect == kTonePortamento || effect == kTonePortamentoVolumeSlide; }

// The sample number a cell names; a number beyond the records counts as none.
int32_t CellSample(const ModPlayer* player, const ModCell& cell) {
    return cell.sample < player->sampleSlots ? cell.sample : 0;
}

int32_t Finetune(const ModPlayer* player, int32_t sample) { return player->samples[sample].finetune; }

// Where the song goes after this row; B and D change it.
struct NextRow {
    int32_t orderPos;
    int32_t row;
};

void SetOutVolume(ModChannel* channel) { channel->outVolume = channel->volume; }

void SlideVolume(ModPlayer* player, int32_t channel, int32_t amount) {
    AdjustVolume(player, channel, amount);
    SetOutVolume(&player->channels[channel]);
}

// A sample number alone, without a note, is enough to reset the volume and rewind the sample. The
// cap matters because a module may store up to 255. A tone portamento slides what is already
// sounding, so it keeps the position.
void TakeSample(ModPlayer* player, ModChannel* ch, const ModCell& cell, int32_t sample) {
    ch->sample = sample;
    ch->volume = std::min(player->samples[sample].volume, kMaxVolume);
    SetOutVolume(ch);
    if (!IsTonePortamento(cell.effect)) ch->position = 0;
}

void TakeNote(ModPlayer* player, ModChannel* ch, const ModCell& cell, int32_t sample) {
    ch->note = cell.note;
    // ch->sample is already the new sample if the cell names one, since TakeSample runs first;
    // otherwise the channel's earlier sample supplies the finetune. Under a tone portamento the
    // old period stays, as the point the slide starts from.
    if (!IsTonePortamento(cell.effect)) ch->period = ClampedPeriod(ch->note + Finetune(player, ch->sample));
    if (sample == 0 && cell.effect == kArpeggio) ch->position = 0;
    ch->vibratoSpeed = 0;
    ch->vibratoDepth = 0;
    ch->tremoloSpeed = 0;
    ch->tremoloDepth = 0;
    ch->wavePos = 0;
    ch->waveNegative = 0;
}

void StartExtended(ModPlayer* player, int32_t channel, int32_t param, int32_t sample) {
    ModChannel& ch = player->channels[channel];
    int32_t y = Low(param);
    switch (High(param)) {
    case kFinePortamentoUp: ch.period -= y; break;
    case kFinePortamentoDown: ch.period += y; break;
    case kSetFinetune:
        // Reads the digit as a signed 4-bit value: 7 stays 7, 8 becomes -8, 15 becomes -1. It is
        // stored in the sample record, so it outlasts the row and reaches other channels that use
        // the sample.
        player->samples[sample].finetune = y > kMaxPositiveFinetune ? y - kFinetuneWrap : y;
        break;
    case kFineVolumeUp: SlideVolume(player, channel, y); break;
    case kFineVolumeDown: SlideVolume(player, channel, -y); break;
    default: break;
    }
}

void StartEffect(ModPlayer* player, int32_t channel, const ModCell& cell, int32_t sample, NextRow* next) {
    ModChannel& ch = player->channels[channel];
    int32_t param = cell.param;
    switch (cell.effect) {
    case kTonePortamento:
        ch.portaTarget = ClampedPeriod(ch.note + Finetune(player, sample));
        if (param > 0) ch.portaSpeed = param;
        break;
    case kTonePortamentoVolumeSlide: ch.portaTarget = ClampedPeriod(ch.note + Finetune(player, sample)); break;
    case kVibrato:
        // A zero digit keeps the stored value: 0x40 sets speed 4 and leaves the depth. If the row
        // also has a note, TakeNote has just cleared both, so nothing older is left to keep.
        if (High(param) > 0) ch.vibratoSpeed = High(param);
        if (Low(param) > 0) ch.vibratoDepth = Low(param);
        break;
    case kTremolo:
        if (High(param) > 0) ch.tremoloSpeed = High(param);
        if (Low(param) > 0) ch.tremoloDepth = Low(param);
        break;
    // Comes after the rewind in TakeSample or TakeNote and replaces it. Parameter 0x10 gives 16 <<
    // 18 = 4194304, which is sample value 4096.
    case kSampleOffset: ch.position = param << kSampleOffsetShift; break;
    case kPositionJump:
        next->orderPos = param < player->songLength ? param : 0;
        next->row = 0;
        break;
    case kSetVolume:
        ch.volume = param;
        // Adding 0 clamps the raw parameter and copies it to outVolume: 0x50 is 80 and becomes 64.
        SlideVolume(player, channel, 0);
        break;
    case kPatternBreak: {
        // The two digits are read as decimal: 0x32 means row 32, not 50. 0x64 gives 64, past the
        // last row, and so starts at row 0.
        int32_t row = kBreakRowDigitWeight * High(param) + Low(param);
        next->row = row < kRowsPerPattern ? row : 0;
        // The position has already moved on: a break on row 63 skips an order position.
        next->orderPos = player->orderPos + 1 < player->songLength ? player->orderPos + 1 : 0;
        break;
    }
    case kExtended: StartExtended(player, channel, param, sample); break;
    case kSetSpeed:
        // Speed 0 acts like speed 1, because SequencerTick then resets the tick after each call.
        if (param < kFirstTempo) player->speed = param;
        else player->tempo = param;
        break;
    default: break;
    }
}

// In a row of 6 ticks, 1 and 4 sound x semitones up, 2 and 5 y semitones up, and 3 the plain
// period. The shifted period stays local, so ch->period remains the base to return to.
void TickArpeggio(ModPlayer* player, ModChannel* ch, int32_t param) {
    if (param == 0) return;
    int32_t noteIndex = ch->note + Finetune(player, ch->sample);
    int32_t period = ch->period;
    switch (player->tick % kArpeggioSteps) {
    case 1: period = ClampedPeriod(noteIndex + kStepsPerSemitone * High(param)); break;
    case 2: period = ClampedPeriod(noteIndex + kStepsPerSemitone * Low(param)); break;
    default: break;
    }
    PeriodToFrequency(ch, period);
}

void TickVolumeSlide(ModPlayer* player, int32_t channel, int32_t param) {
    SlideVolume(player, channel, High(param) - Low(param));
}

// Starts the row at (orderPos, row) and moves the position on to the row after it.
void EnterRow(ModPlayer* player) {
    player->currentRow = player->patterns[player->orders[player->orderPos]][player->row];
    if (++player->row >= kRowsPerPattern) {
        player->row = 0;
        // At or past the song length (also a length of 0) the song starts again.
        if (++player->orderPos >= player->songLength) player->orderPos = 0;
    }
    // Runs after the advance, because ProcessRow takes the advanced position as its default and
    // lets B or D replace it.
    ProcessRow(player);
}

}  // namespace

void AdjustVolume(ModPlayer* player, int32_t channel, int32_t amount) {
    ModChannel& ch = player->channels[channel];
    ch.volume = std::clamp(ch.volume + amount, 0, kMaxVolume);
}

void SequencerTick(ModPlayer* player) {
    // A player without a module has no rows: its ticks pass in silence.
    if (player->patternCount > 0) {
        if (player->tick == 0) EnterRow(player);
        else ProcessTick(player);
    }
    // At speed 6 a row is tick 0 for EnterRow and ticks 1 to 5 for ProcessTick. The test comes
    // after the row has run, so a speed set by a row already governs that row's length.
    if (++player->tick >= player->speed) player->tick = 0;
}

void ProcessRow(ModPlayer* player) {
    // Shared by the channels, which run in order, so a later B or D overwrites an earlier one:
    // with B and then D, the row and the order position are both D's.
    NextRow next{player->orderPos, player->row};
    for (int32_t i = 0; i < player->channelCount; ++i) {
        const ModCell& cell = player->currentRow[i];
        ModChannel* ch = &player->channels[i];
        int32_t sample = CellSample(player, cell);
        if (sample > 0) TakeSample(player, ch, cell, sample);
        if (cell.note >= 0) TakeNote(player, ch, cell, sample);
        StartEffect(player, i, cell, sample, &next);
        // Every row ends the offsets of the previous row's arpeggio and vibrato.
        PeriodToFrequency(ch, ch->period);
    }
    player->row = next.row;
    player->orderPos = next.orderPos;
}

void ProcessTick(ModPlayer* player) {
    for (int32_t i = 0; i < player->channelCount; ++i) {
        const ModCell& cell = player->currentRow[i];
        ModChannel* ch = &player->channels[i];
        switch (cell.effect) {
        case kArpeggio: TickArpeggio(player, ch, cell.param); break;
        case kPortamentoUp:
            ch->period = std::max(ch->period - cell.param, kMinSlidePeriod);
            PeriodToFrequency(ch, ch->period);
            break;
        case kPortamentoDown:
            ch->period += cell.param;
            PeriodToFrequency(ch, ch->period);
            break;
        case kTonePortamento: TonePortamento(player, i); break;
        case kVibrato: Vibrato(player, i); break;
        // The parameter belongs to the volume slide alone; TonePortamento is not given it and
        // works from what the channel has stored. Effect 6 treats Vibrato the same way.
        case kTonePortamentoVolumeSlide:
            TonePortamento(player, i);
            TickVolumeSlide(player, i, cell.param);
            break;
        case kVibratoVolumeSlide:
            Vibrato(player, i);
            TickVolumeSlide(player, i, cell.param);
            break;
        case kTremolo: Tremolo(player, i); break;
        case kVolumeSlide: TickVolumeSlide(player, i, cell.param); break;
        case kExtended:
            // Tick 0 never gets here, so the cut happens for y from 1 to speed - 1: at speed 6,
            // parameter 0xC3 sets the volume to 0 on tick 3.
            if (High(cell.param) == kNoteCut && player->tick == Low(cell.param)) {
                ch->volume = 0;
                SetOutVolume(ch);
            }
            break;
        default: break;
        }
    }
}
