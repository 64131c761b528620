/*
 * Times a separate program from its launch to the moment it reports. The child's standard output
 * is a pipe, from which the parent reads two nanosecond figures: a clock reading and a CPU time.
 * Both results stay -1 if the pipe, the launch or the reading fails.
 */
#include "bench/first_picture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

constexpr double kNanosecondsPerSecond = 1e9;

std::string ProgramBesideUs() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / kFirstPictureProgram).string();
}

}  // namespace

long long MonotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

FirstPictureTimes TimeFirstPicture() {
    static const std::string program = ProgramBesideUs();
    FirstPictureTimes times{-1, -1};
    int report[2];
    if (pipe(report) != 0) return times;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    // The child writes through its standard output and has no use for the read end.
    posix_spawn_file_actions_addclose(&actions, report[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t child = 0;
    long long start = MonotonicNanoseconds();
    int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a child that exits without reporting gives end of file
    // instead of a read that blocks for ever.
    close(report[1]);
    if (spawned == 0) {
        FILE* in = fdopen(report[0], "r");
        long long presentAt = 0;
        long long cpu = 0;
        if (in && std::fscanf(in, "%lld %lld", &presentAt, &cpu) == 2) {
            // The child's reading must come from the same monotonic clock as start.
            times.wallSeconds = static_cast<double>(presentAt - start) / kNanosecondsPerSecond;
            times.cpuSeconds = static_cast<double>(cpu) / kNanosecondsPerSecond;
        }
        if (in) std::fclose(in);
        else close(report[0]);
        int status = 0;
        // Waits for the child to exit, so no zombie is left and launches do not overlap.
        waitpid(child, &status, 0);
    } else {
        close(report[0]);
    }
    return times;
}
