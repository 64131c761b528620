// Whether every other thread of the process waits: each is blocked in the
// kernel (sleeping, for a set time or for good) and has used no processor time
// between two looks at all of them, so that none of them was running at the
// moment between the looks. A thread that is ready to run but has no processor
// yet counts as running.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/headless_state.h"

namespace {

// The kernel's processor clock of thread `tid` of this process, as
// pthread_getcpuclockid builds it: the processor time it has used, to the
// nanosecond, counting the time it is running now.
constexpr clockid_t kPerThreadClock = 4;
constexpr clockid_t kSchedulerClock = 2;
clockid_t ThreadClock(pid_t tid) { return (~static_cast<clockid_t>(tid) << 3) | kPerThreadClock | kSchedulerClock; }

struct ThreadLook {
    pid_t tid;
    bool blocked;   // state S: waiting in the kernel
    int64_t usedNs; // processor time used so far
    bool operator==(const ThreadLook&) const = default;
};

// The state letter of /proc/self/task/TID/stat, after the name in parentheses.
char ThreadState(pid_t tid) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return '?';
    char text[512];
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = '\0';
    const char* nameEnd = std::strrchr(text, ')');
    return nameEnd && nameEnd[1] == ' ' ? nameEnd[2] : '?';
}

// Every thread but the caller, in the order the kernel lists them.
std::vector<ThreadLook> LookAtThreads() {
    std::vector<ThreadLook> looks;
    const pid_t self = gettid();
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return looks;
    while (const dirent* entry = readdir(tasks)) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid <= 0 || tid == self) continue;
        timespec used{};
        const bool clocked = clock_gettime(ThreadClock(tid), &used) == 0;
        const bool blocked = ThreadState(tid) == 'S';
        looks.push_back({tid, clocked && blocked, int64_t(used.tv_sec) * 1000000000 + used.tv_nsec});
    }
    closedir(tasks);
    return looks;
}

bool AllBlocked(const std::vector<ThreadLook>& looks) {
    return std::all_of(looks.begin(), looks.end(), [](const ThreadLook& look) { return look.blocked; });
}

}  // namespace

bool HeadlessOtherThreadsWait() {
    const std::vector<ThreadLook> first = LookAtThreads();
    return AllBlocked(first) && LookAtThreads() == first;
}
