// kzr-compare: our player, libxmp and libopenmpt side by side in one run. Every
// player renders the same modules for the same length from the start of the
// song at 44 100 Hz, 16-bit stereo; the runs are interleaved in random orders
// and repeated, and the table gives seconds of sound per CPU second with the
// median, over the repetitions, of ours over each of the others.
//
//   kzr-compare [--seconds S] [--repetitions N] [--json FILE]
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_player.h"
#include "bench/compare/contenders.h"
#include "bench/dense_module.h"
#include "platform/platform.h"

namespace {

constexpr double kDefaultSeconds = 30;
constexpr int kDefaultRepetitions = 15;
constexpr long kMaxRepetitions = 1000;
constexpr double kTargetRatio = 6;  // ours at least six times libxmp at linear interpolation
constexpr const char* kTargetRival = "libxmp_linear";
constexpr unsigned kShuffleSeed = 20261222;  // the same order of runs every time
const char kMusicResource[] = "#104";
const char kUsage[] =
    "usage: kzr-compare [--seconds S] [--repetitions N] [--json FILE]\n"
    "\n"
    "Renders the intro's music and two dense modules (4 and 8 channels) for S seconds\n"
    "(default 30) with our player, libxmp at linear interpolation and libopenmpt at\n"
    "linear interpolation and at its default, N times each (default 15), interleaved;\n"
    "prints seconds of sound per CPU second and the median ratios ours/theirs, and\n"
    "writes them as JSON to FILE.\n";

struct Options {
    double seconds = kDefaultSeconds;
    int repetitions = kDefaultRepetitions;
    std::string json;
};

// The figures of one player on one module, over the repetitions.
struct Result {
    std::vector<double> rates;   // seconds of sound per CPU second, one a repetition
    std::vector<double> ratios;  // ours over this player's, one a repetition
};

bool ParseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        char* end = nullptr;
        errno = 0;
        if (option == "--seconds") {
            options->seconds = std::strtod(value, &end);
            if (*end || errno || !(options->seconds > 0)) return false;
        } else if (option == "--repetitions") {
            long n = std::strtol(value, &end, 10);
            if (*end || errno || n < 1 || n > kMaxRepetitions) return false;
            options->repetitions = static_cast<int>(n);
        } else if (option == "--json") {
            options->json = value;
        } else {
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> MusicImage() {
    HRSRC resource = FindResourceA(nullptr, kMusicResource, RT_RCDATA);
    HGLOBAL loaded = resource ? LoadResource(nullptr, resource) : nullptr;
    if (!loaded) return {};
    const auto* bytes = static_cast<const uint8_t*>(loaded);
    return {bytes, bytes + SizeofResource(nullptr, resource)};
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The modules, each also written as a .mod file into `directory` for the libraries.
std::vector<CompareModule> Modules(const std::string& directory) {
    std::vector<CompareModule> modules = {
        {"music", MusicImage(), ""},
        {"dense4", BuildDenseModule(4), ""},
        {"dense8", BuildDenseModule(8), ""},
    };
    for (CompareModule& module : modules) {
        module.path = directory + "/" + module.name + ".mod";
        if (module.image.empty() || !WriteFile(module.path, module.image)) return {};
    }
    return modules;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// What the table and the JSON results give of one player on one module.
struct Figures {
    double median;   // seconds of sound per CPU second
    double lowest;   // the slowest repetition
    double highest;  // the fastest repetition
    double oursOverThis;
};

Figures Summarise(const Result& result) {
    auto [low, high] = std::minmax_element(result.rates.begin(), result.rates.end());
    return {Median(result.rates), *low, *high, Median(result.ratios)};
}

std::string Processor() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    const std::string key = "model name";
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.compare(0, key.size(), key) == 0) {
            size_t colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(line.find_first_not_of(" \t", colon + 1));
        }
    }
    return "unknown processor";
}

std::string Today() {
    std::time_t now = std::time(nullptr);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    return date;
}

// Runs every player on every module `repetitions` times; results[m][c] is
// module m with contender c. Each repetition takes the modules in a new random
// order and plays each module with the four players one after the other, also
// in a random order, so that the runs a ratio compares lie close together in
// time. One round before them is not counted: it brings code, tables and
// output memory in.
bool RunAll(const std::vector<CompareModule>& modules, int buffers, int repetitions,
            std::vector<std::vector<Result>>* results) {
    std::vector<size_t> moduleOrder(modules.size());
    std::vector<size_t> contenderOrder(kContenders.size());
    std::iota(moduleOrder.begin(), moduleOrder.end(), 0);
    std::iota(contenderOrder.begin(), contenderOrder.end(), 0);
    results->assign(modules.size(), std::vector<Result>(kContenders.size()));
    std::mt19937 random(kShuffleSeed);
    const double audioSeconds = buffers * kSecondsPerBuffer;
    const bool progress = isatty(STDERR_FILENO);
    for (int r = -1; r < repetitions; ++r) {
        std::shuffle(moduleOrder.begin(), moduleOrder.end(), random);
        for (size_t m : moduleOrder) {
            std::vector<double> cpu(kContenders.size());
            std::shuffle(contenderOrder.begin(), contenderOrder.end(), random);
            for (size_t c : contenderOrder) {
                CompareRun run = kContenders[c].run(modules[m], buffers);
                if (!run.ok || !run.sounded) {
                    std::fprintf(stderr, "kzr-compare: %s %s %s\n", kContenders[c].label,
                                 run.ok ? "rendered only silence from" : "could not play", modules[m].name.c_str());
                    return false;
                }
                cpu[c] = run.cpuSeconds;
            }
            for (size_t c = 0; r >= 0 && c < kContenders.size(); ++c) {
                (*results)[m][c].rates.push_back(audioSeconds / cpu[c]);
                (*results)[m][c].ratios.push_back(cpu[c] / cpu[0]);
            }
        }
        if (progress) std::fprintf(stderr, "\rrepetition %d of %d", r + 1, repetitions);
    }
    if (progress) std::fprintf(stderr, "\n");
    return true;
}

void PrintTable(const std::vector<CompareModule>& modules, const std::vector<std::vector<Result>>& results,
                const Options& options, int buffers) {
    std::printf("\n%s, %ld CPUs; %s\n", Processor().c_str(), sysconf(_SC_NPROCESSORS_ONLN), Today().c_str());
    std::printf("Each run: %.1f s of sound from the start of the song, 44 100 Hz, 16-bit stereo, in\n"
                "half-second buffers; %d repetitions, each through the modules in a random order\n"
                "and through the players one after the other in a random order. Medians; the\n"
                "spread is the slowest and the fastest repetition; ours/this is the median of the\n"
                "repetitions' ratios.\n\n",
                buffers * kSecondsPerBuffer, options.repetitions);
    std::printf("| %-7s | %-36s | %21s | %15s | %9s |\n", "module", "player", "s of sound per CPU s", "spread",
                "ours/this");
    std::printf("|%s|%s|%s|%s|%s|\n", std::string(9, '-').c_str(), std::string(38, '-').c_str(),
                std::string(23, '-').c_str(), std::string(17, '-').c_str(), std::string(11, '-').c_str());
    for (size_t m = 0; m < modules.size(); ++m) {
        for (size_t c = 0; c < kContenders.size(); ++c) {
            Figures figures = Summarise(results[m][c]);
            char ratio[16] = "";
            if (c > 0) std::snprintf(ratio, sizeof ratio, "%.2f", figures.oursOverThis);
            char spread[32];
            std::snprintf(spread, sizeof spread, "%.0f .. %.0f", figures.lowest, figures.highest);
            std::printf("| %-7s | %-36s | %21.0f | %15s | %9s |\n", modules[m].name.c_str(), kContenders[c].label,
                        figures.median, spread, ratio);
        }
    }
}

// Ours at least twice libxmp at linear interpolation on every module.
void PrintTarget(const std::vector<CompareModule>& modules, const std::vector<std::vector<Result>>& results) {
    size_t rival = 0;
    while (rival < kContenders.size() && std::strcmp(kContenders[rival].name, kTargetRival) != 0) ++rival;
    bool met = true;
    std::printf("\nTarget: ours at least %.0fx libxmp at linear interpolation on every module:", kTargetRatio);
    for (size_t m = 0; m < modules.size(); ++m) {
        double ratio = Median(results[m][rival].ratios);
        met = met && ratio >= kTargetRatio;
        std::printf(" %s %.2fx%s", modules[m].name.c_str(), ratio, m + 1 < modules.size() ? "," : "");
    }
    std::printf(": %s\n", met ? "met" : "NOT met");
}

bool WriteJson(const std::string& path, const std::vector<CompareModule>& modules,
               const std::vector<std::vector<Result>>& results, const Options& options, int buffers) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    std::fprintf(out, "{\"processor\": \"%s\", \"date\": \"%s\", \"seconds\": %.1f, \"repetitions\": %d,\n",
                 Processor().c_str(), Today().c_str(), buffers * kSecondsPerBuffer, options.repetitions);
    std::fprintf(out, " \"target_ratio\": %.1f, \"target_rival\": \"%s\", \"modules\": [\n", kTargetRatio,
                 kTargetRival);
    for (size_t m = 0; m < modules.size(); ++m) {
        std::fprintf(out, "  {\"name\": \"%s\", \"players\": [\n", modules[m].name.c_str());
        for (size_t c = 0; c < kContenders.size(); ++c) {
            Figures figures = Summarise(results[m][c]);
            std::fprintf(out,
                         "    {\"name\": \"%s\", \"label\": \"%s\", \"median\": %.1f, \"lowest\": %.1f, "
                         "\"highest\": %.1f, \"ours_over_this\": %.3f}%s\n",
                         kContenders[c].name, kContenders[c].label, figures.median, figures.lowest,
                         figures.highest, figures.oursOverThis, c + 1 < kContenders.size() ? "," : "");
        }
        std::fprintf(out, "  ]}%s\n", m + 1 < modules.size() ? "," : "");
    }
    std::fprintf(out, "]}\n");
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const int buffers = std::max(1, static_cast<int>(options.seconds / kSecondsPerBuffer + 0.5));

    std::string directory = (std::filesystem::temp_directory_path() / "kzr-compare-XXXXXX").string();
    if (!mkdtemp(directory.data())) {
        std::perror("kzr-compare: a temporary directory");
        return 1;
    }
    std::vector<CompareModule> modules = Modules(directory);
    std::vector<std::vector<Result>> results;
    bool ran = !modules.empty() && RunAll(modules, buffers, options.repetitions, &results);
    std::filesystem::remove_all(directory);
    if (modules.empty()) std::fprintf(stderr, "kzr-compare: the modules could not be written to %s\n", directory.c_str());
    if (!ran) return 1;

    PrintTable(modules, results, options, buffers);
    PrintTarget(modules, results);
    if (!options.json.empty() && !WriteJson(options.json, modules, results, options, buffers)) {
        std::fprintf(stderr, "kzr-compare: could not write %s\n", options.json.c_str());
        return 1;
    }
    return 0;
}
