#include "tools/render/song_length.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "player/output_block.h"
#include "player/render.h"

namespace {

constexpr size_t kPositions = size_t(kOrderCount) * kRowsPerPattern;

size_t Position(const ModPlayer& player) { return size_t(player.orderPos) * kRowsPerPattern + player.row; }

// What the song has played so far, and where it loops.
struct Playback {
    std::bitset<kPositions> played;
    long loopRow = -1;  // the position of the first row played twice
    unsigned returns = 0;
};

// A row is about to start at (orderPos, row): true when it is the `loops`-th return.
bool RowStarts(const ModPlayer& player, Playback* playback, unsigned loops) {
    const size_t here = Position(player);
    if (playback->loopRow < 0 && playback->played[here]) playback->loopRow = static_cast<long>(here);
    playback->played[here] = true;
    return playback->loopRow == static_cast<long>(here) && ++playback->returns == loops;
}

}  // namespace

LoopPoint FindLoopPoint(ModPlayer* player, unsigned loops, uint64_t limitFrames) {
    // Effect E5y rewrites finetunes in the module: they are put back afterwards.
    std::vector<int32_t> finetunes(size_t(player->sampleSlots));
    for (int32_t n = 0; n < player->sampleSlots; ++n) finetunes[n] = player->samples[n].finetune;
    ResetSong(player);
    Playback playback;
    LoopPoint found{false, limitFrames};
    // Buffer by buffer: the tempo is read at the start of each, as RenderBuffer reads it.
    for (uint64_t start = 0; start < limitFrames && !found.reached; start += kOutputFrames) {
        auto tickBegins = [&](int32_t done) {
            if (player->tick != 0 || !RowStarts(*player, &playback, loops)) return true;
            found = {start + done < limitFrames, std::min<uint64_t>(start + done, limitFrames)};
            return false;
        };
        SliceTicks(player, SamplesPerTick(player->tempo), int32_t(kOutputFrames), tickBegins, [](int32_t, int32_t) {});
    }
    for (int32_t n = 0; n < player->sampleSlots; ++n) player->samples[n].finetune = finetunes[n];
    ResetSong(player);
    return found;
}
