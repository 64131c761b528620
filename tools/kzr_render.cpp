// kzr-render: plays a module with the intro's own player, from the start state
// the intro starts its music from, into a 44 100 Hz 16-bit stereo sound file
// of the format its name's ending gives: by default the song once, to where it
// first comes back to a row it has played; or prints what the loader read
// from it as one JSON object. Only files the player reads as modules are
// played, and the output is whole or not there.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kzr_version.h"
#include "player/loader.h"
#include "player/mixer.h"
#include "player/mod_player.h"
#include "player/output_block.h"
#include "player/render.h"
#include "tools/capture/progress.h"
#include "tools/common/json.h"
#include "tools/common/mixer_refusal.h"
#include "tools/common/options.h"
#include "tools/common/output_file.h"
#include "tools/common/sound_format.h"
#include "tools/common/text.h"
#include "tools/render/ignored_effects.h"
#include "tools/render/module_kind.h"
#include "tools/render/song_length.h"
#include "tools/render/sound_file.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr double kBufferSeconds = double(kOutputFrames) / kSoundRate;  // half a second
constexpr uint64_t kLimitFrames = uint64_t(3) * 3600 * kSoundRate;  // songs that never come back: 3 hours
constexpr uint64_t kWavHeaderBytes = 44;
constexpr uint64_t kMaxWavBytes = UINT32_MAX;  // its lengths are 32-bit
constexpr double kMaxSeconds = 24 * 3600;
// RenderFrames takes its two accumulators (172 KB) for each buffer and frees
// them again; freed memory this large would go back to the system and come
// in again page by page every half second. Kept, it is reused.
constexpr int kKeptFreeMemory = 16 << 20;
constexpr auto kQuietProgress = std::chrono::seconds(1);  // renders shorter than this draw no bar

const char kProgram[] = "kzr-render";
const char kStandardOutput[] = "-";
const char kHelp[] =
    "usage: kzr-render IN.mod OUT [--loops N | --seconds S]\n"
    "       kzr-render --info IN.mod\n"
    "       kzr-render --help | --version\n"
    "\n"
    "Renders the module IN.mod with the intro's player, from the start of the song,\n"
    "as 44100 Hz 16-bit stereo into OUT, in the format its ending names: .wav,\n"
    ".flac, and .ogg (Ogg Vorbis), .mp3 or .opus where the system's libsndfile\n"
    "writes them at 44100 Hz; OUT - is WAV on standard output, which must not be a\n"
    "terminal.\n"
    "OUT is written whole or not at all: into a temporary file beside it, renamed\n"
    "into place when complete.\n"
    "\n"
    "IN.mod has 31 samples and one of the signatures M.K., M!K!, FLT4, 4CHN (4\n"
    "channels), FLT8, 2CHN, 6CHN, 8CHN or the other xCHN and xxCH counts up to 32,\n"
    "or 15 samples and no signature. Anything else (an XM, S3M, IT or MTM module,\n"
    "an empty file, a file that is no module) is refused.\n"
    "\n"
    "By default the song plays once, to its loop point: where playback first comes\n"
    "back to a row it has already played (after its last order position, or by a\n"
    "position jump B or a pattern break D), plus the 1002-sample echo of the stereo\n"
    "cross-delay, rounded up to whole half-second buffers. A song that does not come\n"
    "back within 3 hours is cut there, and kzr-render says so. A song that uses\n"
    "effects the player ignores gets a warning that names them.\n"
    "\n"
    "OUT may be a file that cannot seek, such as /dev/null or a pipe (WAV only).\n"
    "A progress bar is drawn on standard error when it is a terminal and the render\n"
    "takes more than a second.\n"
    "\n"
    "Options:\n"
    "  --loops N      play to the loop point N times (N = 1 is the default)\n"
    "  --seconds S    render exactly S seconds, rounded up to whole half-second\n"
    "                 buffers\n"
    "  --info         print the module's title, signature, orders and samples, the\n"
    "                 effects the player ignores and the song's duration to its\n"
    "                 loop point in seconds (null when it does not come back within\n"
    "                 3 hours), as JSON\n"
    "  -h, --help     print this help\n"
    "  -V, --version  print the version\n";
const Program kRender = {kProgram, KZR_VERSION, kHelp, kExitUsage};
const std::vector<KnownOption> kOptions = {{"--loops", true}, {"--seconds", true}, {"--info", false}};

struct Options {
    bool info = false;
    bool secondsGiven = false;
    double seconds = 0;
    bool loopsGiven = false;
    unsigned loops = 1;
    std::vector<std::string> files;
};

int Usage(const std::string& problem) { return UsageError(kRender, problem); }

int Fail(const std::string& file, const std::string& problem) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), problem.c_str());
    return kExitFailure;
}

bool ParseSeconds(const std::string& text, double* seconds) {
    char* end = nullptr;
    errno = 0;
    *seconds = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0 && errno == 0 && std::isfinite(*seconds) && *seconds > 0;
}

bool ParseLoops(const std::string& text, unsigned* loops) { return ParseWhole(text, UINT_MAX, loops) && *loops >= 1; }

// Returns -1 when the arguments are fine, else the exit code after the help,
// the version or the message.
int ParseArguments(int argc, char** argv, Options* options) {
    CommandLine line;
    if (int code = TakeCommandLine(kRender, argc, argv, kOptions, &line); code >= 0) return code;
    for (const GivenOption& option : line.options) {
        if (option.name == "--info") {
            options->info = true;
        } else if (option.name == "--seconds") {
            if (!ParseSeconds(option.value, &options->seconds))
                return Usage("--seconds takes a positive number, not '" + option.value + "'");
            if (options->seconds > kMaxSeconds) return Usage("--seconds is at most 86400 (24 hours)");
            options->secondsGiven = true;
        } else {
            if (!ParseLoops(option.value, &options->loops))
                return Usage("--loops takes a whole number from 1, not '" + option.value + "'");
            options->loopsGiven = true;
        }
    }
    options->files = line.operands;
    if (options->secondsGiven && options->loopsGiven) return Usage("--seconds and --loops do not go together");
    if (options->info) {
        if (options->secondsGiven || options->loopsGiven) return Usage("--info takes no --seconds or --loops");
        if (options->files.size() != 1) return Usage("--info takes one module file");
    } else if (options->files.size() != 2) {
        return Usage("give a module file and an output file");
    }
    return -1;
}

// True when `path` names a terminal (/dev/tty, /dev/stdout on one).
bool IsTerminal(const std::string& path) {
    if (!WrittenInPlace(path)) return false;
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const bool terminal = fd >= 0 && isatty(fd);
    if (fd >= 0) close(fd);
    return terminal;
}

// The format that `out`'s ending names; a device or a pipe without one takes WAV.
const SoundFormat* OutputFormat(const std::string& out) {
    if (const SoundFormat* format = FormatForName(out)) return format;
    return WrittenInPlace(out) && !FormatNamed(out) ? FormatForName(kStandardOutput) : nullptr;
}

// The output's checks before anything is read: not the module itself, an
// ending that names a format written here, no terminal for the sound.
// Returns -1 when it may be written, else the exit code after the message.
int CheckOutput(const std::string& in, const std::string& out) {
    if (SameFile(in, out)) return Usage(out + " is the module " + in + " itself: give another output file");
    const std::string endings = WritableEndings() + ", or - for WAV on standard output";
    if (const SoundFormat* named = FormatNamed(out); named && !OutputFormat(out))
        return Usage("cannot write " + out + ": this system's libsndfile does not write " + named->name +
                     " at 44100 Hz; OUT may end in " + endings);
    if (!OutputFormat(out))
        return Usage("cannot write " + out + ": the output's ending names its format, one of " + endings);
    if (out == kStandardOutput ? isatty(STDOUT_FILENO) : IsTerminal(out))
        return Usage((out == kStandardOutput ? "standard output" : out) +
                     std::string(" is a terminal: give an output file, or pipe it to a player"));
    return -1;
}

// Reads the whole file; returns 0 with the reason in `problem` when it cannot.
int ReadFile(const std::string& path, std::vector<BYTE>* bytes, std::string* problem) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *problem = std::string("cannot open: ") + std::strerror(errno);
        return 0;
    }
    BYTE chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    int failed = std::ferror(file);
    int savedErrno = errno;
    std::fclose(file);
    if (failed) {
        *problem = std::string("cannot read: ") + std::strerror(savedErrno);
        return 0;
    }
    if (bytes->size() > UINT32_MAX) {
        *problem = "too large for a module";
        return 0;
    }
    return 1;
}

// Loads the module into the intro's player; 0 after a message when it is refused.
int LoadFile(const std::string& path, std::vector<BYTE>* bytes) {
    std::string problem;
    if (!ReadFile(path, bytes, &problem)) {
        Fail(path, problem);
        return 0;
    }
    if (std::string kind = NotAPlayableModule(*bytes); !kind.empty()) {
        Fail(path, kind);
        return 0;
    }
    DWORD missing = 0;
    if (!LoadModuleImage(&modPlayer, bytes->data(), static_cast<DWORD>(bytes->size()), &missing)) {
        Fail(path, "a module cut short: " + std::to_string(bytes->size()) +
                       " bytes are too few for the header and the patterns it declares");
        return 0;
    }
    if (missing > 0)
        Fail(path, "sample data cut short: the last " + std::to_string(missing) + " bytes are played as silence");
    return 1;
}

// ["E6","E9"]: strings on one line, without spaces.
std::string JsonList(const std::vector<std::string>& items) {
    std::string list = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) list += ',';
        list += JsonString(items[i]);
    }
    return list + "]";
}

// One line on standard error when the song uses effects the player ignores.
void WarnOfIgnoredEffects(const std::string& in) {
    const std::vector<std::string> ignored = IgnoredEffects(modPlayer);
    if (ignored.empty()) return;
    std::string names;
    for (const std::string& code : ignored) {
        if (!names.empty()) names += ' ';
        names += code;
    }
    std::fprintf(stderr,
                 "%s: %s: warning: the song uses effects this player ignores (%s): its timing and sound will "
                 "differ from other players'\n",
                 kProgram, in.c_str(), names.c_str());
}

void PrintInfo(const ModPlayer& player, const std::vector<BYTE>& image, const LoopPoint& loop) {
    std::string signature = "null";
    if (player.sampleSlots == kSignedSampleSlots)
        signature = JsonString(reinterpret_cast<const char*>(image.data() + kSignatureOffset), kSignatureBytes);
    std::printf("{\n  \"title\": %s,\n  \"signature\": %s,\n", JsonString(player.title).c_str(), signature.c_str());
    std::printf("  \"channels\": %d,\n  \"sampleSlots\": %d,\n  \"songLength\": %d,\n", player.channelCount,
                player.sampleSlots, player.songLength);
    if (loop.reached) std::printf("  \"duration\": %.3f,\n", double(loop.frame) / kSoundRate);
    else std::printf("  \"duration\": null,\n");
    std::printf("  \"ignoredEffects\": %s,\n", JsonList(IgnoredEffects(player)).c_str());
    std::printf("  \"orders\": [");
    for (int k = 0; k < kOrderCount; ++k) std::printf("%s%d", k ? ", " : "", player.orders[k]);
    std::printf("],\n  \"patternCount\": %d,\n  \"samples\": [", player.patternCount);
    for (int n = 1; n < player.sampleSlots; ++n) {
        const ModSample& s = player.samples[n];
        std::printf("%s\n    {\"number\": %d, \"name\": %s, \"length\": %d, \"finetune\": %d, \"volume\": %d, "
                    "\"loopStart\": %d, \"loopLength\": %d}",
                    n > 1 ? "," : "", n, JsonString(s.name).c_str(), s.length, s.finetune, s.volume, s.loopStart,
                    s.loopLength);
    }
    std::printf("\n  ]\n}\n");
}

// The one buffer, used for every half second: RenderFrames renders into it
// and the sound file takes the samples from where they lie.
int16_t frames[2 * kOutputFrames];

// Whole half-second buffers that hold `seconds`.
uint64_t BuffersFor(double seconds) { return uint64_t(std::ceil(seconds / kBufferSeconds)); }

// Says on standard error why the limit cuts the song: it does not come back
// within the limit, or it does but the loops asked for last longer.
void SayLimited(const Options& options, const std::string& in) {
    const LoopPoint first = FindLoopPoint(&modPlayer, 1, kLimitFrames);
    if (!first.reached) {
        Fail(in, "the song does not come back to a row it has played within 3 hours: rendering 3 hours");
        return;
    }
    char comesBack[32];
    std::snprintf(comesBack, sizeof comesBack, "%.2f", double(first.frame) / kSoundRate);
    Fail(in, "--loops " + std::to_string(options.loops) + " lasts longer than 3 hours (the song first comes back after " +
                 comesBack + " s): capped, rendering 3 hours");
}

// Buffers to render: S seconds when asked, else to the loop point and the
// cross-delay's echo behind it, or to the limit for a song that does not come
// back as often as asked within it. Says so on standard error when the limit
// cuts the song.
uint64_t PlanBuffers(const Options& options, const std::string& in) {
    if (options.secondsGiven) return BuffersFor(options.seconds);
    const LoopPoint loop = FindLoopPoint(&modPlayer, options.loops, kLimitFrames);
    if (!loop.reached) SayLimited(options, in);
    const uint64_t frames = loop.reached ? loop.frame + kTailLength : kLimitFrames;
    return (frames + kOutputFrames - 1) / kOutputFrames;
}

// Renders buffer after buffer exactly as the intro queues them, writing each
// as it comes, behind a header that already holds the final length.
int Render(const std::string& outPath, uint64_t buffers) {
    std::string problem;
    std::string writeProblem;
    OutputFile out;
    if (outPath == kStandardOutput) out.fd = STDOUT_FILENO;
    else if (!BeginOutput(outPath, "", &out, &problem)) return Fail(outPath, "cannot write: " + problem);
    SoundFile* soundFile = OpenSoundFile(out.fd, *OutputFormat(outPath), buffers * kOutputFrames, &problem);
    if (!soundFile) {
        AbandonOutput(&out);
        return Fail(outPath, "cannot write: " + problem);
    }
    ResetSong(&modPlayer);
    const unsigned seconds = static_cast<unsigned>(std::ceil(buffers * kBufferSeconds));
    StartProgress(seconds, "s of sound", kQuietProgress);
    bool rendered = true;
    for (uint64_t b = 0; rendered && b < buffers; ++b) {
        rendered = RenderFrames(&modPlayer, frames) == 1 &&
                   WriteSoundFrames(soundFile, frames, kOutputFrames, &writeProblem);
        ShowProgress(static_cast<unsigned>((b + 1) * kBufferSeconds));
    }
    EndProgress(seconds);
    if (!rendered && writeProblem.empty()) writeProblem = "out of memory while rendering";
    if (!CloseSoundFile(soundFile, &problem) && writeProblem.empty()) writeProblem = problem;
    if (outPath != kStandardOutput) {
        if (!writeProblem.empty()) AbandonOutput(&out);
        else if (!FinishOutput(&out, &problem)) writeProblem = problem;
    }
    if (writeProblem.empty()) return 0;
    return Fail(outPath, "cannot write: " + writeProblem);
}

bool TooLongForWav(const std::string& outPath, uint64_t buffers) {
    return OutputFormat(outPath)->streams &&
           kWavHeaderBytes + buffers * kOutputFrames * kSoundFrameBytes > kMaxWavBytes;
}

}  // namespace

int main(int argc, char** argv) {
    EndOnInterruption(kProgram);
    if (!ToolMixerChosen()) return kExitUsage;
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
    mallopt(M_MMAP_THRESHOLD, kKeptFreeMemory);
    Options options;
    if (int code = ParseArguments(argc, argv, &options); code >= 0) return code;
    const std::string& in = options.files[0];
    if (!options.info) {
        const std::string& out = options.files[1];
        if (int code = CheckOutput(in, out); code >= 0) return code;
        if (options.secondsGiven && TooLongForWav(out, BuffersFor(options.seconds)))
            return Usage("--seconds is too long for a WAV file");
    }

    std::vector<BYTE> image;
    if (!LoadFile(in, &image)) return kExitFailure;
    if (options.info) {
        PrintInfo(modPlayer, image, FindLoopPoint(&modPlayer, 1, kLimitFrames));
        return 0;
    }
    WarnOfIgnoredEffects(in);
    return Render(options.files[1], PlanBuffers(options, in));
}
