// Which path the mixer runs, chosen once (see mixer.h); at the first mix at the
// latest, so every program linked with the player honours KZR_MIXER.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "player/mixer.h"
#include "player/mixer_kernels.h"

namespace {

constexpr MixerKernels kScalarKernels{MixRunScalar, nullptr, CrossFeedScalar};
constexpr int kExitBadChoice = 2;
const char kVariable[] = "KZR_MIXER";

MixerPath activePath = MixerPath::kScalar;

const MixerKernels& KernelsOf(MixerPath path) {
    const MixerKernels* vector = path == MixerPath::kScalar ? nullptr : VectorKernels(path);
    return vector ? *vector : kScalarKernels;
}

constexpr MixerPath kFastestFirst[] = {MixerPath::kAvx2, MixerPath::kSse41};

MixerPath FastestPath() {
    for (MixerPath path : kFastestFirst)
        if (!MixerPathProblem(path)) return path;
    return MixerPath::kScalar;
}

// The refusal of a bad KZR_MIXER, as one line. Put together by strncat, not
// printf: MinGW's printf would bring its own formatting code (about 28 kB)
// into kzr.exe for this one line.
char refusal[160];
bool chosen = false;
int chosenWell = 0;

}  // namespace

void EnsureMixerChosen() {
    if (chosen) return;
    const char* line;
    if (ChooseMixerFromEnvironment(&line)) return;
    std::fputs(line, stderr);
    std::fputc('\n', stderr);
    std::exit(kExitBadChoice);
}

int ChooseMixerFromEnvironment(const char** line) {
    if (!chosen) {
        chosen = true;
        MixerPath path;
        const char* problem;
        const char* value = std::getenv(kVariable);
        chosenWell = ChooseMixerPath(value, &path, &problem);
        if (chosenWell) {
            UseMixerPath(path);
        } else {
            for (const char* piece : {kVariable, "=", value, ": ", problem})
                std::strncat(refusal, piece, sizeof refusal - std::strlen(refusal) - 1);
        }
    }
    *line = refusal;
    return chosenWell;
}

MixerKernels activeKernels = kScalarKernels;

const char* MixerPathName(MixerPath path) {
    switch (path) {
    case MixerPath::kSse41: return "sse41";
    case MixerPath::kAvx2: return "avx2";
    default: return "scalar";
    }
}

const char* MixerPathProblem(MixerPath path) {
    if (path == MixerPath::kScalar) return nullptr;
    if (!VectorKernels(path)) return "this program is built without x86 vector code";
    if (!CpuRunsPath(path)) return path == MixerPath::kAvx2 ? "this CPU has no AVX2" : "this CPU has no SSE4.1";
    return nullptr;
}

int ChooseMixerPath(const char* value, MixerPath* path, const char** problem) {
    if (!value || !*value) {
        *path = FastestPath();
        return 1;
    }
    for (MixerPath candidate : kMixerPaths) {
        if (std::strcmp(value, MixerPathName(candidate)) != 0) continue;
        *problem = MixerPathProblem(candidate);
        *path = candidate;
        return *problem ? 0 : 1;
    }
    *problem = "unknown mixer path (scalar, sse41 or avx2)";
    return 0;
}

MixerPath ActiveMixerPath() {
    EnsureMixerChosen();
    return activePath;
}

void UseMixerPath(MixerPath path) {
    chosen = true;
    chosenWell = 1;
    activePath = path;
    activeKernels = KernelsOf(path);
}
