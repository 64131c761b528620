// The SDL host: the present of one frame (the back buffer onto the screen,
// its indices through the palette into the screen texture, and the texture
// shown), and a whole frame with it. CPU time is the whole process's, so that
// work SDL does on threads of its own is counted too. The vertical-blank wait
// sleeps, so wall time per iteration is one refresh.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/app.h"
#include "display/display_state.h"
#include "display/frame.h"

namespace {

constexpr int kFrames = 120;  // two seconds at 60 Hz

bool DisplayReady() {
    static const bool ready = [] {
        if (!InitDisplay(GetModuleHandleA(nullptr), SW_SHOWDEFAULT)) return false;
        return appActive != 0 && primarySurface && backSurface;
    }();
    return ready;
}

void PresentBench(benchmark::State& state) {
    if (!DisplayReady()) {
        state.SkipWithError("the display could not be set up");
        return;
    }
    for (auto _ : state) primarySurface->BltFast(0, 0, backSurface, &presentRect, DDBLTFAST_WAIT);
}
BENCHMARK(PresentBench)
    ->Name("Present")
    ->MeasureProcessCPUTime()
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

void RenderFrameBench(benchmark::State& state) {
    if (!DisplayReady()) {
        state.SkipWithError("the display could not be set up");
        return;
    }
    for (auto _ : state) RenderFrame();
}
BENCHMARK(RenderFrameBench)
    ->Name("RenderFrame/sdl")
    ->MeasureProcessCPUTime()
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

}  // namespace
