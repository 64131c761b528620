/*
 * Builds and tears down self-contained players on the heap: a zeroed record is allocated, a module
 * is loaded into it, the song is reset, and the caller later hands the player to FreePlayer.
 */
#include "bench/bench_player.h"

#include <cstdlib>

#include "player/loader.h"
#include "player/render.h"

namespace {

const char kMusicResource[] = "#104";

}  // namespace

ModPlayer* NewPlayer() { return static_cast<ModPlayer*>(std::calloc(1, sizeof(ModPlayer))); }

void FreePlayer(ModPlayer* player) {
    // The zeroed record makes this work on a player that never loaded: the counts are 0 and the
    // pointers null, which free ignores. Rows go before the arrays that point to them.
    for (int32_t p = 0; p < player->patternCount && player->patterns; ++p) {
        for (int32_t r = 0; r < kRowsPerPattern; ++r) std::free(player->patterns[p][r]);
        std::free(player->patterns[p]);
    }
    for (int32_t n = 0; n < player->sampleSlots && player->samples; ++n) std::free(player->samples[n].data);
    std::free(player->patterns);
    std::free(player->samples);
    std::free(player->orders);
    std::free(player->channels);
    std::free(player->tailLeft);
    std::free(player->tailRight);
    std::free(player);
}

ModPlayer* MusicPlayer() {
    ModPlayer* player = NewPlayer();
    LoadModule(player, kMusicResource);
    ResetSong(player);
    return player;
}

ModPlayer* ImagePlayer(const std::vector<uint8_t>& image) {
    ModPlayer* player = NewPlayer();
    LoadModuleImage(player, image.data(), static_cast<DWORD>(image.size()), nullptr);
    ResetSong(player);
    return player;
}
