/*
 * Adapts three playback engines to one function signature, so that a caller can time them through
 * a table without knowing which one it runs. Each runner loads its module first, reads the CPU
 * clock on either side of the loop over the buffers, and only then frees the player and scans the
 * output, so loading and checking stay out of the figure. Our player takes the image from memory,
 * while the libraries open the file at the module's path. The library runners share one static
 * output array, so they must not run at the same time.
 */
#include "bench/compare/contenders.h"

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_stream_callbacks_file.h>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "bench/bench_player.h"
#include "player/memory_output.h"
#include "player/mixer.h"
#include "player/output_block.h"
#include "player/render.h"

namespace {

constexpr int kFramesPerBuffer = kOutputFrames;  // the libraries render in the same half seconds as ours
constexpr size_t kSamplesPerBuffer = kPcmBytes / sizeof(int16_t);
constexpr int kLibxmpFormat = 0;                 // signed 16-bit stereo
constexpr int kLibxmpNoLoopCheck = 0;            // play on past the end of the song
constexpr int32_t kOpenmptForever = -1;          // repeat count: the song loops for ever
constexpr int32_t kOpenmptLinear = 2;            // interpolation filter length 2: linear
constexpr int32_t kOpenmptDefaultFilter = 0;     // the library's own choice

// Counts the CPU time of all threads of the process and no time spent waiting; only the difference
// of two readings means anything here. 2 s and 500,000,000 ns give 2.5.
double CpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool AnySound(const int16_t* samples, size_t count) {
    return std::any_of(samples, samples + count, [](int16_t s) { return s != 0; });
}

// The libraries' output, one run's worth, kept for the run so that every
// player writes all it renders to memory, as ours does into the memory output.
int16_t* LibraryOutput(int buffers) {
    // Static, so its memory is reused from run to run. Old samples stay in it, and only a run that
    // rendered every buffer has overwritten them all.
    static std::vector<int16_t> output;
    output.resize(static_cast<size_t>(buffers) * kSamplesPerBuffer);
    return output.data();
}

CompareRun RunOurs(const CompareModule& module, int buffers) {
    ModPlayer* player = ImagePlayer(module.image);
    std::vector<int16_t> samples;
    // Space is set aside before the clock starts, to keep the vector's growth out of the timed
    // loop.
    samples.reserve(static_cast<size_t>(buffers) * kSamplesPerBuffer);
    int rendered = 1;
    double start = CpuSeconds();
    for (int b = 0; b < buffers; ++b) rendered &= RenderToMemory(player, &samples);
    double cpu = CpuSeconds() - start;
    FreePlayer(player);
    return {rendered == 1, AnySound(samples.data(), samples.size()), cpu};
}

// Ours on the scalar mixer, whatever path the process runs otherwise.
CompareRun RunOursScalar(const CompareModule& module, int buffers) {
    // The path is shared by the whole process and the runs come in random order, so without the
    // restore a later run of ours would be scalar too.
    MixerPath before = ActiveMixerPath();
    UseMixerPath(MixerPath::kScalar);
    CompareRun run = RunOurs(module, buffers);
    UseMixerPath(before);
    return run;
}

CompareRun RunLibxmp(const CompareModule& module, int buffers) {
    xmp_context context = xmp_create_context();
    if (xmp_load_module(context, module.path.c_str()) != 0) {
        xmp_free_context(context);
        // The zero time is never divided by: RunAll stops at a run that is not ok.
        return {false, false, 0};
    }
    // The order matters: libxmp accepts an interpolation setting only once its player has started.
    bool ok = xmp_start_player(context, kOutputRate, kLibxmpFormat) == 0 &&
              xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR) == 0;
    int16_t* out = LibraryOutput(buffers);
    double start = CpuSeconds();
    for (int b = 0; ok && b < buffers; ++b)
        ok = xmp_play_buffer(context, out + b * kSamplesPerBuffer, kPcmBytes, kLibxmpNoLoopCheck) == 0;
    double cpu = CpuSeconds() - start;
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return {ok, AnySound(out, static_cast<size_t>(buffers) * kSamplesPerBuffer), cpu};
}

openmpt_module* OpenWithLibopenmpt(const CompareModule& module) {
    FILE* file = std::fopen(module.path.c_str(), "rb");
    if (!file) return nullptr;
    int error = 0;
    const char* message = nullptr;
    openmpt_module* mod = openmpt_module_create2(openmpt_stream_get_file_callbacks(), file, openmpt_log_func_silent,
                                                 nullptr, openmpt_error_func_default, nullptr, &error, &message,
                                                 nullptr);
    if (message) openmpt_free_string(message);
    // libopenmpt needs the stream only while it creates the module, so the file can be closed here
    // whether or not that succeeded.
    std::fclose(file);
    return mod;
}

CompareRun RunLibopenmpt(const CompareModule& module, int buffers, int32_t filterLength) {
    openmpt_module* mod = OpenWithLibopenmpt(module);
    if (!mod) return {false, false, 0};
    bool ok = openmpt_module_set_repeat_count(mod, kOpenmptForever) == 1;
    // The value 0 is not passed on; it leaves the resampler settings untouched.
    if (filterLength != kOpenmptDefaultFilter) {
        // Linear and nothing else: the emulation of the Amiga's output is off too.
        ok = ok && openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH,
                                                   filterLength) == 1 &&
             openmpt_module_ctl_set_boolean(mod, "render.resampler.emulate_amiga", 0) == 1;
    }
    int16_t* out = LibraryOutput(buffers);
    double start = CpuSeconds();
    // The call returns frames, not samples: a full buffer of 22,050 frames fills 44,100 values. A
    // shorter count ends the loop and fails the run.
    for (int b = 0; ok && b < buffers; ++b)
        ok = openmpt_module_read_interleaved_stereo(mod, kOutputRate, kFramesPerBuffer, out + b * kSamplesPerBuffer) ==
             static_cast<size_t>(kFramesPerBuffer);
    double cpu = CpuSeconds() - start;
    openmpt_module_destroy(mod);
    return {ok, AnySound(out, static_cast<size_t>(buffers) * kSamplesPerBuffer), cpu};
}

CompareRun RunLibopenmptLinear(const CompareModule& module, int buffers) {
    return RunLibopenmpt(module, buffers, kOpenmptLinear);
}

CompareRun RunLibopenmptDefault(const CompareModule& module, int buffers) {
    return RunLibopenmpt(module, buffers, kOpenmptDefaultFilter);
}

}  // namespace

// Our player must stay at index 0, because RunAll divides each CPU time by that entry's: 0.06 s
// against our 0.01 s gives 6. PrintTarget finds its rival by the name "libxmp_linear", so that
// must stay as well.
const std::vector<Contender> kContenders = {
    {"ours", "ours (RenderFrames)", RunOurs},
    {"ours_scalar", "ours, scalar mixer", RunOursScalar},
    {"libxmp_linear", "libxmp, linear", RunLibxmp},
    {"libopenmpt_linear", "libopenmpt, linear (filter length 2)", RunLibopenmptLinear},
    {"libopenmpt_default", "libopenmpt, its default", RunLibopenmptDefault},
};
