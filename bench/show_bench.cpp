// The show: the logo decoder, the three pattern generators, one frame's own
// work on a display that costs nothing, and the time to the first picture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/first_picture.h"
#include "bench/null_display.h"
#include "display/display_state.h"
#include "display/frame.h"
#include "effects/palette.h"
#include "effects/patterns.h"
#include "effects/pcx.h"
#include "effects/scroller.h"

namespace {

constexpr int kLogoResourceSize = 40470;
constexpr int kFadeStep = 10;

void DecodePcxBench(benchmark::State& state) {
    PcxHeader header;
    BYTE palette[kPcxPaletteBytes];
    for (auto _ : state) {
        BYTE* pixels = DecodePcx(kLogoResourceSize, "#101", &header, palette);
        benchmark::DoNotOptimize(pixels);
        state.PauseTiming();
        std::free(pixels);
        state.ResumeTiming();
    }
}
BENCHMARK(DecodePcxBench)->Name("DecodePcx")->Unit(benchmark::kMicrosecond);

void PatternBench(benchmark::State& state, void (*draw)(BYTE*)) {
    UseNullDisplay();  // logoHeight as on the screen
    std::vector<BYTE> target(kScreenWidth * kScreenHeight);
    for (auto _ : state) {
        draw(target.data());
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK_CAPTURE(PatternBench, DrawSineGrid, DrawSineGrid)->Name("DrawSineGrid")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PatternBench, DrawHyperbolaWheel, DrawHyperbolaWheel)
    ->Name("DrawHyperbolaWheel")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PatternBench, DrawRingWheel, DrawRingWheel)->Name("DrawRingWheel")->Unit(benchmark::kMillisecond);

void ScrollStepBench(benchmark::State& state) {
    for (auto _ : state) {
        ScrollStep(scrollBand);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(ScrollStepBench)->Name("ScrollStep");

// Cycling: a rotation and an upload of 85 entries, as on 500 frames of 552.
void UpdatePaletteCyclingBench(benchmark::State& state) {
    UseNullDisplay();
    for (auto _ : state) benchmark::DoNotOptimize(UpdatePalette(0, kFadeStep));
}
BENCHMARK(UpdatePaletteCyclingBench)->Name("UpdatePalette/cycling");

// Fading out and in again and again, as on 52 frames of 552.
void UpdatePaletteFadingBench(benchmark::State& state) {
    UseNullDisplay();
    int step = kFadeStep;
    for (auto _ : state) {
        int result = UpdatePalette(1, step);
        if (result != kPaletteBusy) step = -step;
    }
}
BENCHMARK(UpdatePaletteFadingBench)->Name("UpdatePalette/fading");

// RenderFrame with a vertical blank that does not wait and a present that does
// nothing: the scroller step, the band copy, the timeline and the palette,
// averaged over the show's cycles (with a background copy every 552 frames).
void FrameWorkBench(benchmark::State& state) {
    UseNullDisplay();
    for (auto _ : state) {
        RenderFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FrameWorkBench)->Name("RenderFrame/own_work");

// From starting the intro on the headless host to its first picture: one
// process started per iteration.
void FirstPictureBench(benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
        FirstPictureTimes times = TimeFirstPicture();
        if (times.wallSeconds < 0) {
            state.SkipWithError("the first-picture program did not report");
            break;
        }
        state.SetIterationTime(times.wallSeconds);
        cpu += times.cpuSeconds;
    }
    state.counters["cpu_ms"] = benchmark::Counter(1000 * cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(FirstPictureBench)->Name("FirstPicture")->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
