// The mixer's paths this machine runs, for tests that check each against the
// scalar reference.
#pragma once

#include <vector>

#include "player/mixer.h"

inline std::vector<MixerPath> RunnablePaths() {
    std::vector<MixerPath> paths;
    for (MixerPath path : kMixerPaths)
        if (!MixerPathProblem(path)) paths.push_back(path);
    return paths;
}

// Switches the process to a path and back to the one before at the end of the scope.
class ScopedMixerPath {
public:
    explicit ScopedMixerPath(MixerPath path) : before_(ActiveMixerPath()) { UseMixerPath(path); }
    ~ScopedMixerPath() { UseMixerPath(before_); }
    ScopedMixerPath(const ScopedMixerPath&) = delete;
    ScopedMixerPath& operator=(const ScopedMixerPath&) = delete;

private:
    MixerPath before_;
};
