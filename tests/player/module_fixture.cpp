/*
 * Builds module files in memory for the player tests and turns them into players ready to run. A
 * test describes a song as a FixtureModule, with CellAt adding patterns as they are needed.
 * BuildImage writes it out byte by byte in file order, and LoadFixture passes that image through
 * the real loader and resets the song. The PlayerPtr it returns frees everything the player holds
 * through PlayerDeleter.
 */
#include "tests/player/module_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/loader.h"
#include "player/render.h"
#include "player/tables.h"

namespace {

constexpr int kTitleBytes = 20;
constexpr int kNameBytes = 22;
constexpr int kSignedSamples = 31;
constexpr int kUnsignedSamples = 15;

// Cuts longer text and fills shorter text with zeros, so the fields that follow keep their
// offsets.
void PutText(std::vector<uint8_t>* out, const std::string& text, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out->push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

// High byte first: 300 is written as 1, 44.
void PutWord(std::vector<uint8_t>* out, int value) {
    out->push_back(static_cast<uint8_t>(value >> 8));
    out->push_back(static_cast<uint8_t>(value));
}

// A lengthWords of 0 or more overrides the real size, so a header can claim more or less than the
// data holds.
int LengthWords(const FixtureSample& s) {
    return s.lengthWords >= 0 ? s.lengthWords : static_cast<int>(s.data.size() / 2);
}

// The sample number is split over two bytes and the period keeps 12 bits: sample 0x12, period
// 0x1AC, effect 0xC and parameter 0x40 become 11 AC 2C 40.
void PutCell(std::vector<uint8_t>* out, const FixtureCell& c) {
    out->push_back(static_cast<uint8_t>((c.sample & 0xF0) | ((c.period >> 8) & 0x0F)));
    out->push_back(static_cast<uint8_t>(c.period));
    out->push_back(static_cast<uint8_t>(((c.sample & 0x0F) << 4) | (c.effect & 0x0F)));
    out->push_back(static_cast<uint8_t>(c.param));
}

}  // namespace

// New patterns are sized by module->channels, so set the channel count before the first call. Row
// and channel are not range-checked.
FixtureCell& CellAt(FixtureModule* module, int pattern, int row, int channel) {
    while (static_cast<int>(module->patterns.size()) <= pattern)
        module->patterns.emplace_back(kRowsPerPattern * module->channels);
    return module->patterns[pattern][row * module->channels + channel];
}

// Title 20, 30 bytes per sample header, 2 bytes and 128 orders: 15 headers give 600; 31 headers
// and a four-character signature give 1084.
size_t PatternOffset(const FixtureModule& module) { return module.signature.empty() ? 600 : 1084; }

std::vector<uint8_t> BuildImage(const FixtureModule& module) {
    std::vector<uint8_t> out;
    PutText(&out, module.title, kTitleBytes);
    int headers = module.signature.empty() ? kUnsignedSamples : kSignedSamples;
    for (int n = 0; n < headers; ++n) {
        FixtureSample s = n < static_cast<int>(module.samples.size()) ? module.samples[n] : FixtureSample{};
        PutText(&out, s.name, kNameBytes);
        PutWord(&out, LengthWords(s));
        out.push_back(static_cast<uint8_t>(s.finetuneByte));
        out.push_back(static_cast<uint8_t>(s.volume));
        PutWord(&out, s.loopStartWords);
        PutWord(&out, s.loopLengthWords);
    }
    out.push_back(static_cast<uint8_t>(module.songLengthByte >= 0 ? module.songLengthByte : module.songLength));
    out.push_back(127);
    out.insert(out.end(), module.orders.begin(), module.orders.end());
    PutText(&out, module.signature, module.signature.size());
    // Counts over the whole order table, even past the song length. If the highest order is 3,
    // four patterns are written: undefined ones come out empty, and defined ones beyond are
    // dropped.
    int patternCount = *std::max_element(module.orders.begin(), module.orders.end()) + 1;
    std::vector<FixtureCell> empty(kRowsPerPattern * module.channels);
    for (int p = 0; p < patternCount; ++p) {
        const auto& cells = p < static_cast<int>(module.patterns.size()) ? module.patterns[p] : empty;
        for (const FixtureCell& c : cells) PutCell(&out, c);
    }
    for (const FixtureSample& s : module.samples) {
        // Follows the length in the header, not the data: 3 words over 4 bytes write those 4 and
        // two zeros.
        for (int i = 0; i < 2 * LengthWords(s); ++i)
            out.push_back(i < static_cast<int>(s.data.size()) ? static_cast<uint8_t>(s.data[i]) : 0);
    }
    return out;
}

// The counts must match what was allocated, and inner blocks go before the arrays that point to
// them. Only the player itself comes from new; the rest is freed as C memory.
void PlayerDeleter::operator()(ModPlayer* player) const {
    for (int32_t p = 0; p < player->patternCount; ++p) {
        for (int32_t r = 0; r < kRowsPerPattern; ++r) std::free(player->patterns[p][r]);
        std::free(player->patterns[p]);
    }
    std::free(player->patterns);
    for (int32_t n = 0; n < player->sampleSlots; ++n) std::free(player->samples[n].data);
    std::free(player->samples);
    std::free(player->orders);
    std::free(player->channels);
    std::free(player->tailLeft);
    std::free(player->tailRight);
    delete player;
}

// The braces zero the plain members, so the deleter also works on a player that was never loaded.
PlayerPtr NewPlayer() { return PlayerPtr(new ModPlayer{}); }

PlayerPtr LoadFixture(const FixtureModule& module) {
    PlayerPtr player = NewPlayer();
    std::vector<uint8_t> image = BuildImage(module);
    // Aborts because a function returning a value cannot use ASSERT. The image is gone after the
    // return, so the player may not keep pointers into it.
    if (!LoadModuleImage(player.get(), image.data(), static_cast<DWORD>(image.size()), nullptr)) std::abort();
    ResetSong(player.get());
    return player;
}

// Use an even byte count, as the loop is given in words: 64 bytes make a loop of 32.
FixtureSample ConstantLoop(int8_t value, int bytes, int volume) {
    FixtureSample s;
    s.data.assign(bytes, value);
    s.volume = volume;
    s.loopStartWords = 0;
    s.loopLengthWords = bytes / 2;
    return s;
}

// Uses the player's own conversion, so expected frequencies cannot drift from it.
float FrequencyOf(int32_t period) {
    ModChannel channel{};
    PeriodToFrequency(&channel, period);
    return channel.frequency;
}
