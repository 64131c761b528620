// What the tests of the tools share: a private folder for a run, running a
// tool with its output kept there, and reading a file whole.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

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
