#include "player/loader.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "player/tables.h"

namespace {

constexpr DWORD kSampleHeaderBytes = 30;
constexpr DWORD kSampleNameBytes = 22;
constexpr DWORD kSongLengthBytes = 2;  // the length and one byte that is not used
constexpr DWORD kCellBytes = 4;
constexpr int32_t kUnsignedChannels = 4;
constexpr int32_t kFinetuneWrap = 16;  // finetune bytes above 7 are negative
constexpr int32_t kMaxPositiveFinetune = 7;
constexpr int32_t kMinLoopLength = 2;  // loops of 2 bytes or less get no loop copy

// The signatures with a name of their own, then "1CHN".."9CHN" and
// "10CH".."32CH": every count the mixer takes.
constexpr Signature kNamedSignatures[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"FLT8", 8},
                                          {"4CHN", 4}, {"6CHN", 6}, {"8CHN", 8}, {"2CHN", 2}};
constexpr int32_t kOneDigitCounts = 9;
constexpr size_t kSignatureCount = std::size(kNamedSignatures) + kMaxModuleChannels;

constexpr Signature CountSignature(int32_t count) {
    Signature s{};
    if (count <= kOneDigitCounts) {
        s.text[0] = char('0' + count);
        s.text[1] = 'C', s.text[2] = 'H', s.text[3] = 'N';
    } else {
        s.text[0] = char('0' + count / 10), s.text[1] = char('0' + count % 10);
        s.text[2] = 'C', s.text[3] = 'H';
    }
    s.channelCount = count;
    return s;
}

constexpr std::array<Signature, kSignatureCount> MakeSignatures() {
    std::array<Signature, kSignatureCount> table{};
    size_t n = 0;
    for (const Signature& named : kNamedSignatures) table[n++] = named;
    for (int32_t count = 1; count <= kMaxModuleChannels; ++count) table[n++] = CountSignature(count);
    return table;
}
constexpr std::array<Signature, kSignatureCount> kSignatures = MakeSignatures();

struct Layout {
    int32_t channelCount;
    int32_t sampleSlots;
    DWORD signatureBytes;  // skipped before the patterns; 0 without a signature
};

Layout FindLayout(const BYTE* image) {
    if (const Signature* signature = FindSignature(image + kSignatureOffset))
        return {signature->channelCount, kSignedSampleSlots, kSignatureBytes};
    return {kUnsignedChannels, kUnsignedSampleSlots, 0};
}

DWORD SongLengthOffset(const Layout& layout) {
    return kTitleChars + static_cast<DWORD>(layout.sampleSlots - 1) * kSampleHeaderBytes;
}

DWORD OrdersOffset(const Layout& layout) { return SongLengthOffset(layout) + kSongLengthBytes; }

int32_t CountPatterns(const BYTE* orders) { return *std::max_element(orders, orders + kOrderCount) + 1; }

DWORD PatternBytes(int32_t patternCount, int32_t channelCount) {
    return static_cast<DWORD>(patternCount) * kRowsPerPattern * static_cast<DWORD>(channelCount) * kCellBytes;
}

template <typename T>
T* AllocateZeroed(size_t count) {
    return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// The bytes up to the first zero, at most maxChars, zero-terminated.
void ReadText(const BYTE* source, DWORD maxChars, char* field) {
    DWORD n = 0;
    while (n < maxChars && source[n] != 0) {
        field[n] = static_cast<char>(source[n]);
        ++n;
    }
    field[n] = 0;
}

void AllocateChannels(ModPlayer* player, int32_t channelCount) {
    player->channelCount = channelCount;
    player->channels = AllocateZeroed<ModChannel>(channelCount);
}

// The state of a refused image: nothing to index, silence to play.
void LeaveWithoutModule(ModPlayer* player) {
    std::memset(player->title, 0, sizeof player->title);
    player->songLength = 0;
    player->orders = nullptr;
    player->patternCount = 0;
    player->patterns = nullptr;
    player->sampleSlots = 0;
    player->samples = nullptr;
    AllocateChannels(player, kUnsignedChannels);
    BuildVolumeTable(player, kFullVolumeStep);
    player->playing = 0;
}

void ReadSampleHeader(const BYTE* image, DWORD* pos, ModSample* sample) {
    ReadText(image + *pos, kSampleNameBytes, sample->name);
    *pos += kSampleNameBytes;
    sample->length = ReadLengthWord(image, pos);
    int32_t finetune = image[(*pos)++];
    sample->finetune = finetune > kMaxPositiveFinetune ? finetune - kFinetuneWrap : finetune;
    sample->volume = image[(*pos)++];
    sample->loopStart = ReadLengthWord(image, pos);
    sample->loopLength = ReadLengthWord(image, pos);
    sample->loopEnd = std::min(sample->loopStart + sample->loopLength, sample->length);
}

// Bytes b0 b1 b2 b3: the sample number's upper digit in b0's upper half and its
// lower digit in b2's; a 12-bit period in b0's lower half and b1; the effect in
// b2's lower half; the parameter in b3.
ModCell UnpackCell(const BYTE* bytes) {
    int32_t period = (bytes[0] & 0x0F) * 256 + bytes[1];
    return ModCell{
        (bytes[0] & 0xF0) | (bytes[2] >> 4),
        period != 0 ? PeriodToNote(period) : kNoNote,
        bytes[2] & 0x0F,
        bytes[3],
    };
}

void ReadPatterns(ModPlayer* player, const BYTE* image, DWORD* pos) {
    player->patterns = AllocateZeroed<ModPattern>(player->patternCount);
    for (int32_t p = 0; p < player->patternCount; ++p) {
        ModPattern pattern = AllocateZeroed<ModRow>(kRowsPerPattern);
        for (int32_t r = 0; r < kRowsPerPattern; ++r) {
            pattern[r] = AllocateZeroed<ModCell>(player->channelCount);
            for (int32_t c = 0; c < player->channelCount; ++c) {
                pattern[r][c] = UnpackCell(image + *pos);
                *pos += kCellBytes;
            }
        }
        player->patterns[p] = pattern;
    }
}

// Copies the sample's bytes, as many as the image still holds, and counts the
// ones it lacks; those stay 0. Then repeats the loop's first value after its end.
DWORD ReadSampleData(ModSample* sample, const BYTE* image, DWORD size, DWORD* pos) {
    DWORD length = static_cast<DWORD>(sample->length);
    DWORD available = *pos < size ? size - *pos : 0;
    DWORD copied = std::min(length, available);
    sample->data = AllocateZeroed<int8_t>(length + 1);
    if (copied > 0) std::memcpy(sample->data, image + *pos, copied);
    *pos += length;
    if (sample->length > 0 && sample->loopLength > kMinLoopLength && sample->loopStart <= sample->length)
        sample->data[sample->loopEnd] = sample->data[sample->loopStart];
    return length - copied;
}

}  // namespace

const Signature* FindSignature(const BYTE* text) {
    for (const Signature& signature : kSignatures) {
        if (std::memcmp(text, signature.text, kSignatureBytes) == 0) return &signature;
    }
    return nullptr;
}

int32_t ReadLengthWord(const BYTE* image, DWORD* pos) {
    constexpr int32_t kBytesPerWord = 2;
    int32_t words = image[*pos] * 256 + image[*pos + 1];  // big-endian
    *pos += kBytesPerWord;
    return words * kBytesPerWord;
}

int32_t PeriodToNote(int32_t period) {
    constexpr double kBasePeriod = 856.0;             // the finetune-0 period at index 8
    constexpr double kStepRatio = 1.007246412224;     // a hair above 2^(1/96)
    constexpr double kBaseIndex = kStepsPerSemitone;  // index of kBasePeriod
    return static_cast<int32_t>((std::log(kBasePeriod) - std::log(static_cast<double>(period))) /
                                    std::log(kStepRatio) +
                                kBaseIndex);
}

int LoadModuleImage(ModPlayer* player, const BYTE* image, DWORD size, DWORD* missingSampleBytes) {
    player->waveOut = nullptr;
    if (missingSampleBytes) *missingSampleBytes = 0;
    // Every layout that holds a pattern is longer than the signature's end.
    if (size < kSignatureOffset + kSignatureBytes) {
        LeaveWithoutModule(player);
        return 0;
    }
    Layout layout = FindLayout(image);
    int32_t patternCount = CountPatterns(image + OrdersOffset(layout));
    DWORD patternOffset = OrdersOffset(layout) + kOrderCount + layout.signatureBytes;
    if (patternOffset + PatternBytes(patternCount, layout.channelCount) > size) {
        LeaveWithoutModule(player);
        return 0;
    }

    AllocateChannels(player, layout.channelCount);
    ReadText(image, kTitleChars, player->title);
    DWORD pos = kTitleChars;
    player->samples = AllocateZeroed<ModSample>(layout.sampleSlots);
    for (int32_t n = 1; n < layout.sampleSlots; ++n) ReadSampleHeader(image, &pos, &player->samples[n]);
    // A longer song would run the order position past the order list.
    player->songLength = std::min<int32_t>(image[pos], kOrderCount);
    pos += kSongLengthBytes;
    player->orders = AllocateZeroed<int32_t>(kOrderCount);
    for (int32_t k = 0; k < kOrderCount; ++k) player->orders[k] = image[pos++];
    player->patternCount = patternCount;
    pos += layout.signatureBytes;
    ReadPatterns(player, image, &pos);
    player->sampleSlots = layout.sampleSlots;
    DWORD missing = 0;
    for (int32_t n = 1; n < layout.sampleSlots; ++n) missing += ReadSampleData(&player->samples[n], image, size, &pos);
    if (missingSampleBytes) *missingSampleBytes = missing;
    BuildVolumeTable(player, kFullVolumeStep);
    player->playing = 0;
    return 1;
}

void LoadModule(ModPlayer* player, const char* name) {
    HRSRC resource = FindResourceA(nullptr, name, RT_RCDATA);
    HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
    if (!loaded) {
        player->waveOut = nullptr;
        LeaveWithoutModule(player);
        return;
    }
    LoadModuleImage(player, static_cast<const BYTE*>(loaded), SizeofResource(nullptr, resource), nullptr);
}
