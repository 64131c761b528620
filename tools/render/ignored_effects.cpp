/*
 * Walks the patterns named by the song's order list, checks their cells against a fixed table of
 * effects, and gathers the matching codes in a set, so a repeated effect is reported once.
 */
#include "tools/render/ignored_effects.h"

#include <cstdio>
#include <set>

namespace {

constexpr int32_t kPanning = 0x8;
constexpr int32_t kExtended = 0xE;
// By the extended command's number (the parameter's upper digit).
constexpr bool kIgnoredExtended[16] = {
    true,  false, false, true,  true,  false, true,  true,  // E0 E3 E4 E6 E7
    true,  true,  false, false, false, true,  true,  true,  // E8 E9 ED EE EF
};
constexpr int kHexDigits = 16;

std::string Code(const ModCell& cell) {
    char text[4];
    if (cell.effect == kExtended) std::snprintf(text, sizeof text, "E%X", cell.param >> 4);
    else std::snprintf(text, sizeof text, "%X", cell.effect);
    return text;
}

bool Ignored(const ModCell& cell) {
    if (cell.effect == kPanning) return true;
    // Parameter 0x93 gives index 9, so E9 counts as ignored; the remainder keeps a parameter above
    // 0xFF within the table's 16 entries.
    return cell.effect == kExtended && kIgnoredExtended[(cell.param >> 4) % kHexDigits];
}

}  // namespace

std::vector<std::string> IgnoredEffects(const ModPlayer& player) {
    std::set<std::string> codes;
    for (int32_t k = 0; k < player.songLength; ++k) {
        const int32_t pattern = player.orders[k];
        // An order entry that names no existing pattern is skipped, as it would index outside the
        // patterns.
        if (pattern < 0 || pattern >= player.patternCount) continue;
        for (int32_t row = 0; row < kRowsPerPattern; ++row) {
            for (int32_t c = 0; c < player.channelCount; ++c) {
                const ModCell& cell = player.patterns[pattern][row][c];
                if (Ignored(cell)) codes.insert(Code(cell));
            }
        }
    }
    // The set iterates in text order, which puts "8" ahead of the "E" codes.
    return std::vector<std::string>(codes.begin(), codes.end());
}
