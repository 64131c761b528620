// What the makers of the committed assets (kzr-make-logo, kzr-make-music,
// kzr-make-icon) share: their command line, taken the way every program of
// KZR takes it, and their one output, written whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/options.h"

// Takes a command line of `operandCount` operands, the last the output file,
// into `operands`; -1 when the maker goes on, else its exit status (after
// --help, --version or a mistake said in one line; `asked` names the
// operands for it: "the output file").
int TakeMakerOperands(const Program& program, int argc, char** argv, size_t operandCount, const char* asked,
                      std::vector<std::string>* operands);

// Writes `bytes` to `path` through a temporary file renamed into place, so an
// old file stays whole until the new one is; false, with one line said, when
// that fails.
bool WriteMadeFile(const char* program, const std::string& path, const std::vector<uint8_t>& bytes);
