// What the tests of the tools share: a private folder for a run, running a
// tool with its output kept there, and reading a file whole.
#pragma once

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

inline std::string Quote(const std::string& text) { return "'" + text + "'"; }

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunResult {
    int exitCode;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs a shell command line with its standard output and error kept in `dir`.
inline RunResult RunIn(const fs::path& dir, const std::string& command) {
    int status = std::system((command + " >" + Quote((dir / "stdout").string()) + " 2>" +
                              Quote((dir / "stderr").string()))
                                 .c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(dir / "stdout"), ReadAll(dir / "stderr")};
}

// Runs `program` with `args` on a new terminal and gives its exit code (-1
// when it did not exit normally) and everything it wrote there, in `out`.
inline RunResult RunOnTerminal(const char* program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) return {-1, "", "forkpty failed"};
    if (child == 0) {
        execv(program, argv.data());
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    ssize_t got;
    while ((got = read(terminal, buffer, sizeof buffer)) > 0) shown.append(buffer, size_t(got));
    close(terminal);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, shown, ""};
}

// A test with a private temporary folder of its own, removed afterwards.
class ToolTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(testing::TempDir()) / "kzr-tool-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};
