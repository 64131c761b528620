/*
 * Prints the mixer's refusal text and leaves the exit status to the caller.
 */
#include "tools/common/mixer_refusal.h"

#include <cstdio>

#include "player/mixer.h"

bool ToolMixerChosen() {
    const char* refusal;
    if (ChooseMixerFromEnvironment(&refusal)) return true;
    std::fprintf(stderr, "%s\n", refusal);
    return false;
}
