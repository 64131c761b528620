// The module player: whole buffers and the mixer per channel-sample on each
// mixer path (scalar, sse41, avx2: the same output, side by side), the
// sequencer per tick, and the loader.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_player.h"
#include "bench/dense_module.h"
#include "player/loader.h"
#include "player/mixer.h"
#include "player/output_block.h"
#include "player/render.h"
#include "player/sequencer.h"
#include "player/tables.h"

namespace {

constexpr int32_t kTickSamples = 882;  // one tick at tempo 125

// Which module a benchmark plays.
enum class Module { kMusic, kDense4, kDense8 };

ModPlayer* PlayerFor(Module module) {
    switch (module) {
    case Module::kDense4: return ImagePlayer(BuildDenseModule(4));
    case Module::kDense8: return ImagePlayer(BuildDenseModule(8));
    default: return MusicPlayer();
    }
}

// Half a second of sound per iteration, into the same array each time.
// Reports seconds of sound per second of CPU.
// A benchmark on a mixer path; the process goes back to its own path after it.
struct OnPath {
    OnPath(benchmark::State& state, MixerPath path) : before(ActiveMixerPath()) {
        const char* problem = MixerPathProblem(path);
        if (problem) state.SkipWithError(problem);
        else UseMixerPath(path);
        runs = !problem;
    }
    ~OnPath() { UseMixerPath(before); }
    MixerPath before;
    bool runs;
};

void RenderFramesBench(benchmark::State& state, Module module, MixerPath path) {
    OnPath onPath(state, path);
    if (!onPath.runs) return;
    static int16_t frames[2 * kOutputFrames];
    ModPlayer* player = PlayerFor(module);
    for (auto _ : state) benchmark::DoNotOptimize(RenderFrames(player, frames));
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(kSecondsPerBuffer * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    FreePlayer(player);
}

// One tick's slice of four channels that all play the same kind of sample at
// the same pitch. Items are channel-samples.
enum class SampleKind { kLongLoop = 1, kShortLoop = 2, kOneShot = 3 };  // the dense module's sample numbers
constexpr int32_t kLowPeriod = 856;
constexpr int32_t kHighPeriod = 113;

void MixChannelsBench(benchmark::State& state, SampleKind kind, int32_t period, MixerPath path) {
    OnPath onPath(state, path);
    if (!onPath.runs) return;
    ModPlayer* player = ImagePlayer(BuildDenseModule(4));
    for (int32_t j = 0; j < player->channelCount; ++j) {
        ModChannel& ch = player->channels[j];
        ch.sample = static_cast<int32_t>(kind);
        ch.outVolume = kMaxVolume;
        PeriodToFrequency(&ch, period);
    }
    std::vector<int32_t> left(kTickSamples), right(kTickSamples);
    for (auto _ : state) {
        // A one-shot sample starts again each time, so that it never runs out.
        if (kind == SampleKind::kOneShot)
            for (int32_t j = 0; j < player->channelCount; ++j) player->channels[j].position = 0;
        MixChannels(left.data(), right.data(), kTickSamples, player);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(state.iterations() * kTickSamples * player->channelCount);
    FreePlayer(player);
}

// "RenderFrames/music/avx2", "MixChannels/long_loop_low/scalar", ...
int RegisterPathBenchmarks() {
    const struct {
        const char* name;
        Module module;
    } modules[] = {{"music", Module::kMusic}, {"dense4", Module::kDense4}, {"dense8", Module::kDense8}};
    const struct {
        const char* name;
        SampleKind kind;
        int32_t period;
    } slices[] = {
        {"long_loop_low", SampleKind::kLongLoop, kLowPeriod},
        {"long_loop_high", SampleKind::kLongLoop, kHighPeriod},
        {"short_loop_low", SampleKind::kShortLoop, kLowPeriod},
        {"short_loop_high", SampleKind::kShortLoop, kHighPeriod},
        {"one_shot_low", SampleKind::kOneShot, kLowPeriod},
        {"one_shot_high", SampleKind::kOneShot, kHighPeriod},
    };
    for (const auto& m : modules)
        for (MixerPath path : kMixerPaths)
            benchmark::RegisterBenchmark((std::string("RenderFrames/") + m.name + "/" + MixerPathName(path)).c_str(),
                                         RenderFramesBench, m.module, path)
                ->Unit(benchmark::kMicrosecond);
    for (const auto& s : slices)
        for (MixerPath path : kMixerPaths)
            benchmark::RegisterBenchmark((std::string("MixChannels/") + s.name + "/" + MixerPathName(path)).c_str(),
                                         MixChannelsBench, s.kind, s.period, path);
    return 1;
}
[[maybe_unused]] const int pathBenchmarks = RegisterPathBenchmarks();

// One tick of the song, rows and effects as they come.
void SequencerTickBench(benchmark::State& state, Module module) {
    ModPlayer* player = PlayerFor(module);
    for (auto _ : state) {
        SequencerTick(player);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    FreePlayer(player);
}
BENCHMARK_CAPTURE(SequencerTickBench, music, Module::kMusic)
    ->Name("SequencerTick/music");
BENCHMARK_CAPTURE(SequencerTickBench, dense8, Module::kDense8)
    ->Name("SequencerTick/dense8");

// The intro's music from its resource into an empty player.
void LoadModuleBench(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        ModPlayer* player = NewPlayer();
        state.ResumeTiming();
        LoadModule(player, "#104");
        state.PauseTiming();
        FreePlayer(player);
        state.ResumeTiming();
    }
}
BENCHMARK(LoadModuleBench)->Name("LoadModule")->Unit(benchmark::kMicrosecond);

}  // namespace
