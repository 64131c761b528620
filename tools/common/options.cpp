/*
 * Sorts a program's arguments into operands, options with their values, and the two built-in
 * flags, then turns the outcome into an exit status or -1 to go on. Parsing carries on past a
 * mistake and keeps only the first, so TakeCommandLine can answer help or version before it
 * reports the problem.
 */
#include "tools/common/options.h"

#include <cstdio>

namespace {

const char kEndOfOptions[] = "--";
const char kStandardStream[] = "-";

struct Builtin {
    const char* shortName;
    const char* longName;
    bool CommandLine::*flag;
};
constexpr Builtin kBuiltins[] = {{"-h", "--help", &CommandLine::help}, {"-V", "--version", &CommandLine::version}};

const KnownOption* Find(const std::vector<KnownOption>& known, const std::string& name) {
    for (const KnownOption& option : known) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

// An empty argument and a lone "-" count as operands, while "--" passes as an option, so the
// parser must test for it before looking names up.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-' && arg != kStandardStream; }

}  // namespace

std::string ParseCommandLine(const std::vector<std::string>& args, const std::vector<KnownOption>& known,
                             CommandLine* line) {
    std::string problem;  // the first one; the rest is read for -h and -V
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || !IsOption(arg)) {
            line->operands.push_back(arg);
            continue;
        }
        if (arg == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        bool builtin = false;
        for (const Builtin& b : kBuiltins) {
            if (arg == b.shortName || arg == b.longName) builtin = line->*b.flag = true;
        }
        if (builtin) continue;
        // Only the first equals sign splits: "--name=a=b" gives the value "a=b". Without one, find
        // returns npos and substr keeps the whole argument as the name.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const KnownOption* rule = Find(known, name);
        if (!rule) {
            if (problem.empty()) problem = "unknown option '" + name + "'";
        } else if (!rule->takesValue) {
            if (equals == std::string::npos) line->options.push_back({name, ""});
            else if (problem.empty()) problem = name + " takes no value";
        } else if (equals != std::string::npos) {
            line->options.push_back({name, arg.substr(equals + 1)});
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, even "--" or "-h";
            // advancing i keeps it from being parsed again.
            line->options.push_back({name, args[++i]});
        } else if (problem.empty()) {
            problem = name + " needs a value";
        }
    }
    return problem;
}

int UsageError(const Program& program, const std::string& problem) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program.name, problem.c_str(), program.name);
    return program.usageStatus;
}

int TakeCommandLine(const Program& program, int argc, char** argv, const std::vector<KnownOption>& known,
                    CommandLine* line) {
    // Skips the program name, so argc must be at least 1.
    const std::string problem = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), known, line);
    // A help or version request stands even beside a mistake.
    if (line->help) {
        std::fputs(program.help, stdout);
        return 0;
    }
    if (line->version) {
        std::printf("%s %s\n", program.name, program.version);
        return 0;
    }
    if (!problem.empty()) return UsageError(program, problem);
    return -1;
}
