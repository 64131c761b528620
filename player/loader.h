// The module loader: turns a module image (the 31-sample layout with a
// signature, or the 15-sample layout without one) into the module half of
// the player, with every pattern cell unpacked and its period turned into a
// PeriodTable index.
#pragma once

#include <cstdint>

#include "player/mod_player.h"

// Where the four-letter signature of the 31-sample layout stands.
constexpr DWORD kSignatureOffset = 1080;
constexpr DWORD kSignatureBytes = 4;
constexpr int32_t kSignedSampleSlots = 32;    // 31 samples after record 0
constexpr int32_t kUnsignedSampleSlots = 16;  // 15 samples after record 0
constexpr int32_t kMaxModuleChannels = 32;    // the most a signature names; the mixer takes any count

struct Signature {
    char text[kSignatureBytes + 1];
    int32_t channelCount;
};

// The entry of the signature table for the four bytes at `text`; null when
// they are not in it (the 15-sample layout).
const Signature* FindSignature(const BYTE* text);

// Loads the raw-data resource `name` of the program. A missing resource, or one
// that LoadModuleImage refuses, leaves the player without a module.
void LoadModule(ModPlayer* player, const char* name);

// Loads the `size` bytes at `image` into a player that holds no module yet;
// reads nothing outside them. Returns 1 when loaded. An image too short for
// its header and the patterns its order list names is refused (0) and leaves
// the player without a module: no orders, patterns or samples, song length 0,
// four zeroed channels and the volume table built, so that playback renders
// silence. Sample data cut short is loaded as zeros; the number of missing
// bytes goes to `missingSampleBytes` unless it is null.
int LoadModuleImage(ModPlayer* player, const BYTE* image, DWORD size, DWORD* missingSampleBytes);

// (image[pos] * 256 + image[pos + 1]) * 2: a length in 16-bit words as bytes.
// Advances `pos` by 2.
int32_t ReadLengthWord(const BYTE* image, DWORD* pos);

// PeriodTable index (without finetune) of a stored period 1..4095. Truncates,
// so some periods land one index below their own entry; 914 and above give a
// negative index, 106 and below one above 295.
int32_t PeriodToNote(int32_t period);
