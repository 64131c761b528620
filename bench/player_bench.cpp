// The module player: whole buffers, the mixer per channel-sample, the
// sequencer per tick, and the loader.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_player.h"
#include "bench/dense_module.h"
#include "player/loader.h"
#include "player/mixer.h"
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

// Half a second of sound per iteration, into a block that is handed back at
// once. Reports seconds of sound per second of CPU.
void RenderBufferBench(benchmark::State& state, Module module) {
    UseDiscardingOutput();
    ModPlayer* player = PlayerFor(module);
    for (auto _ : state) benchmark::DoNotOptimize(RenderBuffer(player));
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(kSecondsPerBuffer * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    FreePlayer(player);
}
BENCHMARK_CAPTURE(RenderBufferBench, music, Module::kMusic)
    ->Name("RenderBuffer/music")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RenderBufferBench, dense4, Module::kDense4)
    ->Name("RenderBuffer/dense4")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RenderBufferBench, dense8, Module::kDense8)
    ->Name("RenderBuffer/dense8")
    ->Unit(benchmark::kMicrosecond);

// One tick's slice of four channels that all play the same kind of sample at
// the same pitch. Items are channel-samples.
enum class SampleKind { kLongLoop = 1, kShortLoop = 2, kOneShot = 3 };  // the dense module's sample numbers
constexpr int32_t kLowPeriod = 856;
constexpr int32_t kHighPeriod = 113;

void MixChannelsBench(benchmark::State& state, SampleKind kind, int32_t period) {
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
BENCHMARK_CAPTURE(MixChannelsBench, long_loop_low, SampleKind::kLongLoop, kLowPeriod)
    ->Name("MixChannels/long_loop_low");
BENCHMARK_CAPTURE(MixChannelsBench, long_loop_high, SampleKind::kLongLoop, kHighPeriod)
    ->Name("MixChannels/long_loop_high");
BENCHMARK_CAPTURE(MixChannelsBench, short_loop_low, SampleKind::kShortLoop, kLowPeriod)
    ->Name("MixChannels/short_loop_low");
BENCHMARK_CAPTURE(MixChannelsBench, short_loop_high, SampleKind::kShortLoop, kHighPeriod)
    ->Name("MixChannels/short_loop_high");
BENCHMARK_CAPTURE(MixChannelsBench, one_shot_low, SampleKind::kOneShot, kLowPeriod)
    ->Name("MixChannels/one_shot_low");
BENCHMARK_CAPTURE(MixChannelsBench, one_shot_high, SampleKind::kOneShot, kHighPeriod)
    ->Name("MixChannels/one_shot_high");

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
