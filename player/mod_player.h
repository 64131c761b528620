// The module player's one record and its companions: the loaded module
// (orders, patterns, samples), the playback position, the channels, the
// stereo tails of the cross-delay and the volume table.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

constexpr int kTextFieldBytes = 200;   // title and sample names: zero-terminated text fields
constexpr int kTitleChars = 20;
constexpr int kSampleNameChars = 22;
constexpr int kOrderCount = 128;
constexpr int kRowsPerPattern = 64;
constexpr int kMaxVolume = 64;
constexpr int kVolumeRows = kMaxVolume + 1;  // volumes 0..64
constexpr int kVolumeColumns = 256;          // one per raw sample byte
constexpr int kTailLength = 1002;            // the stereo cross-delay, in samples
constexpr int kNoNote = -1;

// One pattern cell, unpacked at load time.
struct ModCell {
    int32_t sample;  // 0..255; 0 = none
    int32_t note;    // PeriodTable index without finetune; kNoNote when the cell has no period
    int32_t effect;  // 0..15
    int32_t param;   // 0..255
};

// A row is `channelCount` cells; a pattern is kRowsPerPattern rows, each allocated on its own.
using ModRow = ModCell*;
using ModPattern = ModRow*;

struct ModSample {
    char name[kTextFieldBytes];
    int32_t length;      // bytes
    int32_t finetune;    // eighths of a semitone, -8..7 in a well-formed module
    int32_t volume;      // as stored: 0..64 in a well-formed module, up to 255
    int32_t loopStart;   // bytes
    int32_t loopLength;  // bytes
    int32_t loopEnd;     // loopStart + loopLength, at most length
    int8_t* data;        // length + 1 values; the last one is 0 unless the loop copy lands there
};

struct ModChannel {
    int32_t sample;    // 1-based sample number; 0 = none
    int32_t position;  // 22.10 fixed point, 1024 = one sample value
    int32_t note;      // PeriodTable index of the last note, without finetune
    int32_t period;    // Amiga period
    float frequency;   // Hz
    int32_t volume;    // 0..64
    int32_t outVolume; // 0..64: the volumeTable row the mixer reads
    int32_t portaTarget;
    int32_t portaSpeed;
    int32_t vibratoSpeed;
    int32_t vibratoDepth;
    int32_t tremoloSpeed;
    int32_t tremoloDepth;
    int32_t wavePos;       // 0..31, shared by vibrato and tremolo
    int32_t waveNegative;  // 0 in the wave's positive half, -1 in its negative half
};

struct ModPlayer {
    char title[kTextFieldBytes];
    int32_t songLength;  // order positions played, 0..128
    int32_t* orders;     // kOrderCount pattern numbers
    int32_t patternCount;
    ModPattern* patterns;
    int32_t sampleSlots;  // 32 or 16 records; record 0 never holds a sample
    ModSample* samples;
    HWAVEOUT waveOut;
    ModChannel* channels;  // channelCount records
    int32_t speed;         // ticks per row
    int32_t orderPos;      // order position of the next row
    int32_t row;           // the next row, 0..63
    int32_t tick;          // tick within the current row
    int32_t tempo;         // beats per minute
    int32_t tickSamplesLeft;
    int32_t channelCount;  // 1..32, by the signature; 4 without one
    ModRow currentRow;
    std::atomic<int32_t> playing;  // read and written by the main thread and the player thread
    int32_t* tailLeft;   // kTailLength values of the previous buffer's left mix
    int32_t* tailRight;  // and of its right mix
    int32_t volumeTable[kVolumeRows][kVolumeColumns];
};

// The intro's one player: all zero at program start.
extern ModPlayer modPlayer;
