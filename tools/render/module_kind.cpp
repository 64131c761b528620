#include "tools/render/module_kind.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "player/loader.h"
#include "player/mod_player.h"

namespace {

// Other trackers' modules, by the text their header starts with at `offset`.
struct ForeignModule {
    const char* text;
    size_t offset;
    const char* kind;
};
constexpr ForeignModule kForeignModules[] = {
    {"Extended Module: ", 0, "an XM module"},
    {"SCRM", 44, "an S3M module"},
    {"IMPM", 0, "an IT module"},
    {"MTM", 0, "an MTM module"},
};

// The 15-sample layout: title, 15 sample headers of 30 bytes, song length, an
// unused byte, the order list; then patterns of 64 rows of 4 cells of 4 bytes.
constexpr size_t kTitleBytes = 20;
constexpr size_t kSampleHeaderBytes = 30;
constexpr size_t kSampleLengthAt = 22;  // within a sample header: length in words, finetune, volume
constexpr size_t kFinetuneAt = 24;
constexpr size_t kVolumeAt = 25;
constexpr size_t kOldSamples = kUnsignedSampleSlots - 1;
constexpr size_t kSongLengthAt = kTitleBytes + kOldSamples * kSampleHeaderBytes;
constexpr size_t kOldOrdersAt = kSongLengthAt + 2;
constexpr size_t kOldPatternsAt = kOldOrdersAt + kOrderCount;
constexpr size_t kOldPatternBytes = size_t(kRowsPerPattern) * 4 * 4;
constexpr unsigned kMaxFinetuneByte = 15;
// Sample data cut short is played as silence; past half of it, the file is
// taken as something else.
constexpr size_t kPresentShare = 2;

bool HasText(const std::vector<uint8_t>& image, const char* text, size_t offset) {
    const size_t size = std::strlen(text);
    return image.size() >= offset + size && std::memcmp(image.data() + offset, text, size) == 0;
}

// Digits and "CHN"/"CH": "12CH" or "3CHN" names a channel count; 0 when the four bytes do not.
int NamedChannelCount(const uint8_t* text) {
    auto digit = [](uint8_t c) { return std::isdigit(c) != 0; };
    if (digit(text[0]) && std::memcmp(text + 1, "CHN", 3) == 0) return text[0] - '0';
    if (digit(text[0]) && digit(text[1]) && std::memcmp(text + 2, "CH", 2) == 0)
        return (text[0] - '0') * 10 + (text[1] - '0');
    return 0;
}

bool PlausibleOldModule(const std::vector<uint8_t>& image) {
    if (image.size() < kOldPatternsAt) return false;
    const unsigned songLength = image[kSongLengthAt];
    if (songLength < 1 || songLength > unsigned(kOrderCount)) return false;
    size_t sampleBytes = 0;
    for (size_t n = 0; n < kOldSamples; ++n) {
        const uint8_t* header = image.data() + kTitleBytes + n * kSampleHeaderBytes;
        if (header[kFinetuneAt] > kMaxFinetuneByte || header[kVolumeAt] > kMaxVolume) return false;
        sampleBytes += size_t(header[kSampleLengthAt] * 256 + header[kSampleLengthAt + 1]) * 2;
    }
    const uint8_t* orders = image.data() + kOldOrdersAt;
    const size_t patterns = size_t(*std::max_element(orders, orders + kOrderCount)) + 1;
    const size_t patternEnd = kOldPatternsAt + patterns * kOldPatternBytes;
    if (patternEnd > image.size()) return false;
    return (image.size() - patternEnd) * kPresentShare >= sampleBytes;
}

}  // namespace

std::string NotAPlayableModule(const std::vector<uint8_t>& image) {
    if (image.empty()) return "an empty file";
    for (const ForeignModule& foreign : kForeignModules) {
        if (HasText(image, foreign.text, foreign.offset))
            return std::string(foreign.kind) + ", which this player does not play";
    }
    if (image.size() >= kSignatureOffset + kSignatureBytes) {
        const uint8_t* signature = image.data() + kSignatureOffset;
        if (FindSignature(signature)) return "";
        if (const int count = NamedChannelCount(signature))
            return "a module of " + std::to_string(count) + " channels (" +
                   std::string(reinterpret_cast<const char*>(signature), kSignatureBytes) +
                   "), which this player does not play: it mixes 1 to " + std::to_string(kMaxModuleChannels);
    }
    if (PlausibleOldModule(image)) return "";
    return "not a module";
}
