// kzr-render: plays a module with the intro's own player, from the start state
// the intro starts its music from, into a 44 100 Hz 16-bit stereo WAV file; or
// prints what the loader read from it as one JSON object.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/loader.h"
#include "player/memory_output.h"
#include "player/mixer.h"
#include "player/mod_player.h"
#include "player/output_block.h"
#include "player/render.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr double kDefaultSeconds = 60;
constexpr double kBufferSeconds = 0.5;  // kOutputFrames at 44 100 Hz
constexpr DWORD kWavRate = kOutputRate;
constexpr WORD kWavChannels = 2;
constexpr WORD kWavBits = 16;
constexpr DWORD kWavHeaderBytes = 44;
constexpr DWORD kRiffHeaderBytes = 8;  // "RIFF" and its size are not counted in that size
constexpr uint64_t kMaxWavDataBytes = UINT32_MAX - (kWavHeaderBytes - kRiffHeaderBytes);

const char kProgram[] = "kzr-render";
const char kUsage[] =
    "usage: kzr-render IN.mod OUT.wav [--seconds S]\n"
    "       kzr-render --info IN.mod\n"
    "\n"
    "Renders the module IN.mod (31 samples with a signature, or 15 without) with the\n"
    "intro's player into OUT.wav: 44100 Hz, 16-bit, stereo, S seconds (default 60,\n"
    "rounded up to whole half-second buffers), from the start of the song.\n"
    "OUT.wav may be a file that cannot seek, such as /dev/null.\n"
    "--info prints the module's title, signature, orders and samples as JSON.\n";

struct Options {
    bool info = false;
    bool help = false;
    bool secondsGiven = false;
    double seconds = kDefaultSeconds;
    std::vector<std::string> files;
};

int Usage(const char* problem) {
    std::fprintf(stderr, "%s: %s\n\n%s", kProgram, problem, kUsage);
    return kExitUsage;
}

int Fail(const std::string& file, const std::string& problem) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, file.c_str(), problem.c_str());
    return kExitFailure;
}

bool ParseSeconds(const char* text, double* seconds) {
    char* end = nullptr;
    errno = 0;
    *seconds = std::strtod(text, &end);
    return *text != 0 && *end == 0 && errno == 0 && std::isfinite(*seconds) && *seconds > 0;
}

// Options may stand anywhere among the file names. Returns 0 when the
// arguments are fine, else the exit code after the message.
int ParseArguments(int argc, char** argv, Options* options) {
    const char kSecondsOption[] = "--seconds";
    const std::string kSecondsAssign = std::string(kSecondsOption) + "=";
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options->help = true;
        } else if (arg == "--info") {
            options->info = true;
        } else if (arg == kSecondsOption || arg.rfind(kSecondsAssign, 0) == 0) {
            const char* value = nullptr;
            if (arg == kSecondsOption) {
                if (i + 1 == argc) return Usage("--seconds needs a number of seconds");
                value = argv[++i];
            } else {
                value = argv[i] + kSecondsAssign.size();
            }
            if (!ParseSeconds(value, &options->seconds))
                return Usage(("--seconds takes a positive number, not '" + std::string(value) + "'").c_str());
            options->secondsGiven = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option '" + arg + "'").c_str());
        } else {
            options->files.push_back(arg);
        }
    }
    if (options->help) return 0;
    if (options->info) {
        if (options->secondsGiven) return Usage("--seconds does not go with --info");
        if (options->files.size() != 1) return Usage("--info takes one module file");
    } else if (options->files.size() != 2) {
        return Usage("give a module file and a WAV file");
    }
    return 0;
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
    DWORD missing = 0;
    if (!LoadModuleImage(&modPlayer, bytes->data(), static_cast<DWORD>(bytes->size()), &missing)) {
        Fail(path, "not a module: " + std::to_string(bytes->size()) +
                       " bytes are too few for the header and the patterns it declares");
        return 0;
    }
    if (missing > 0)
        Fail(path, "sample data cut short: the last " + std::to_string(missing) + " bytes are played as silence");
    return 1;
}

// A JSON string: quotes, backslashes and control characters escaped, and every
// byte above 0x7E as \u00XX, since module texts have no known encoding.
std::string JsonString(const char* text, size_t size) {
    std::string out = "\"";
    for (size_t i = 0; i < size; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7E) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string JsonString(const char* text) { return JsonString(text, std::strlen(text)); }

void PrintInfo(const ModPlayer& player, const std::vector<BYTE>& image) {
    std::string signature = "null";
    if (player.sampleSlots == kSignedSampleSlots)
        signature = JsonString(reinterpret_cast<const char*>(image.data() + kSignatureOffset), kSignatureBytes);
    std::printf("{\n  \"title\": %s,\n  \"signature\": %s,\n", JsonString(player.title).c_str(), signature.c_str());
    std::printf("  \"channels\": %d,\n  \"sampleSlots\": %d,\n  \"songLength\": %d,\n", player.channelCount,
                player.sampleSlots, player.songLength);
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

void PutLittleEndian(std::vector<BYTE>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<BYTE>(value >> (8 * i)));
}

void PutTag(std::vector<BYTE>* out, const char* tag) { out->insert(out->end(), tag, tag + 4); }

std::vector<BYTE> WavHeader(uint32_t dataBytes) {
    constexpr DWORD kFmtBytes = 16;
    constexpr WORD kPcmFormat = 1;
    constexpr WORD kFrameBytes = kWavChannels * kWavBits / 8;
    std::vector<BYTE> h;
    PutTag(&h, "RIFF");
    PutLittleEndian(&h, kWavHeaderBytes - kRiffHeaderBytes + dataBytes, 4);
    PutTag(&h, "WAVE");
    PutTag(&h, "fmt ");
    PutLittleEndian(&h, kFmtBytes, 4);
    PutLittleEndian(&h, kPcmFormat, 2);
    PutLittleEndian(&h, kWavChannels, 2);
    PutLittleEndian(&h, kWavRate, 4);
    PutLittleEndian(&h, kWavRate * kFrameBytes, 4);
    PutLittleEndian(&h, kFrameBytes, 2);
    PutLittleEndian(&h, kWavBits, 2);
    PutTag(&h, "data");
    PutLittleEndian(&h, dataBytes, 4);
    return h;
}

std::vector<BYTE> LittleEndianPcm(const std::vector<int16_t>& samples) {
    std::vector<BYTE> bytes;
    bytes.reserve(samples.size() * 2);
    for (int16_t s : samples) PutLittleEndian(&bytes, static_cast<uint16_t>(s), 2);
    return bytes;
}

int Write(FILE* file, const std::vector<BYTE>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// Renders buffer after buffer exactly as the intro queues them, writing each
// as it comes, behind a header that already holds the final length.
int Render(const std::string& outPath, uint32_t buffers) {
    FILE* out = std::fopen(outPath.c_str(), "wb");
    if (!out) return Fail(outPath, std::strerror(errno));
    ResetSong(&modPlayer);
    UseMemoryOutput();
    int written = Write(out, WavHeader(buffers * kPcmBytes));
    for (uint32_t b = 0; written && b < buffers; ++b) {
        if (!RenderBuffer(&modPlayer)) {
            std::fclose(out);
            return Fail(outPath, "out of memory while rendering");
        }
        written = Write(out, LittleEndianPcm(memoryOutput.samples));
        memoryOutput.samples.clear();
    }
    int writeErrno = errno;
    if (std::fclose(out) != 0 && written) {
        writeErrno = errno;
        written = 0;
    }
    if (!written) return Fail(outPath, std::string("cannot write: ") + std::strerror(writeErrno));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int code = ParseArguments(argc, argv, &options)) return code;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kExitUsage;
    }
    double buffers = std::ceil(options.seconds / kBufferSeconds);
    if (buffers * kPcmBytes > static_cast<double>(kMaxWavDataBytes))
        return Usage("--seconds is too long for a WAV file");

    std::vector<BYTE> image;
    if (!LoadFile(options.files[0], &image)) return kExitFailure;
    if (options.info) {
        PrintInfo(modPlayer, image);
        return 0;
    }
    return Render(options.files[1], static_cast<uint32_t>(buffers));
}
