/*
 * Gives a maker program its two ends: the operands checked before any work, and the finished bytes
 * written with one error line on failure. A maker calls the first, stops if the result is not -1,
 * and later hands its bytes to the second.
 */
#include "tools/common/made_file.h"

#include <cstdio>

#include "tools/common/output_file.h"
#include "tools/common/write_all.h"

int TakeMakerOperands(const Program& program, int argc, char** argv, size_t operandCount, const char* asked,
                      std::vector<std::string>* operands) {
    CommandLine line;
    // The empty option list makes every option but the built-in help and version ones a mistake.
    if (int code = TakeCommandLine(program, argc, argv, {}, &line); code >= 0) return code;
    if (line.operands.size() != operandCount)
        return UsageError(program, std::string("give ") + asked);
    // Reading the last operand relies on the count check above and on operandCount being at least
    // 1.
    if (line.operands.back().empty()) return UsageError(program, "the output file has no name");
    *operands = line.operands;
    return -1;
}

bool WriteMadeFile(const char* program, const std::string& path, const std::vector<uint8_t>& bytes) {
    EndOnInterruption(program);
    OutputFile out;
    std::string problem;
    bool written = BeginOutput(path, "", &out, &problem);
    if (written) {
        int error = 0;
        written = WriteAll(out.fd, bytes.data(), bytes.size(), &error);
        if (!written) {
            problem = WriteProblem(error);
            AbandonOutput(&out);
        } else {
            written = FinishOutput(&out, &problem);
        }
    }
    if (!written) std::fprintf(stderr, "%s: cannot write %s: %s\n", program, path.c_str(), problem.c_str());
    return written;
}
