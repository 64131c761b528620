// The command line as every program of KZR takes it. Options may stand before,
// among or after the operands; an option that takes a value has it as the next
// argument or after '=' ("--seconds 3", "--seconds=3"); "-h"/"--help" and
// "-V"/"--version" are everywhere; "--" ends the options; "-" alone is an
// operand. Problems are one line, "PROGRAM: problem (see PROGRAM --help)",
// without the usage line.
#pragma once

#include <string>
#include <vector>

struct KnownOption {
    const char* name;  // "--seconds"
    bool takesValue;
};

struct GivenOption {
    std::string name;
    std::string value;  // empty for an option without a value
};

struct CommandLine {
    bool help = false;
    bool version = false;
    std::vector<GivenOption> options;  // in the order given
    std::vector<std::string> operands;
};

struct Program {
    const char* name;     // as it prints itself: "kzr-render"
    const char* version;  // what --version prints after the name
    const char* help;     // what --help prints, the usage line first
    int usageStatus;      // the exit status of a bad command line
};

// Splits `args` (without the program's name) into `line`; empty when they are
// well formed, else the problem: an unknown option, or one without its value.
std::string ParseCommandLine(const std::vector<std::string>& args, const std::vector<KnownOption>& known,
                             CommandLine* line);

// Says "NAME: problem (see NAME --help)" on standard error; returns the usage status.
int UsageError(const Program& program, const std::string& problem);

// Parses argv, prints the help or the version when asked for (the help wins),
// and returns -1 when the program goes on, else its exit status.
int TakeCommandLine(const Program& program, int argc, char** argv, const std::vector<KnownOption>& known,
                    CommandLine* line);
