/*
 * Takes one output file from opening to its final name. BeginOutput fills an OutputFile with a
 * descriptor and, unless the path is written in place, a temporary name; FinishOutput or
 * AbandonOutput then ends it and clears both. The temporary name is also copied into globals for
 * the signal handler, which has room for one, so one such output at a time is covered.
 * EndOnInterruption has to run first, or a signal leaves the temporary file behind.
 */
#include "tools/common/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalStatusBase = 128;
constexpr mode_t kNewFileMode = 0666;  // before the umask, as open(2) makes a file
const char kDescriptorFolder[] = "/dev/";
const char kTemporaryMark[] = ".XXXXXX";

// What the signal handler needs, set before it can be needed: plain buffers,
// since it may only make async-signal-safe calls.
char programName[64];
char temporaryPath[PATH_MAX];
// Set only once temporaryPath holds a complete name, and cleared only after the file was renamed
// or unlinked.
volatile sig_atomic_t temporaryKept = 0;
volatile pid_t writerChild = -1;

void WriteText(const char* text) {
    ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

void OnInterruption(int signal) {
    if (writerChild > 0) {
        // Killed and reaped before the unlink, so that no writer is left when the file goes.
        kill(writerChild, SIGKILL);
        waitpid(writerChild, nullptr, 0);
    }
    if (temporaryKept) unlink(temporaryPath);
    WriteText(programName);
    WriteText(": interrupted\n");
    // _exit runs no exit handlers and flushes no stdio buffers, neither of which is safe inside a
    // signal handler.
    _exit(kSignalStatusBase + signal);
}

// Runs `step` with the three signals held back, so that a temporary file
// is made and named to the handler in one go.
template <typename Step>
void WithoutInterruption(Step step) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    for (int s : kInterruptions) sigaddset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    step();
    // A signal that came during the step is still pending and is delivered here, when the
    // handler's data is consistent again.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// "a/b.wav" gives "a", "/b.wav" gives "/" and "b.wav" gives ".".
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The umask can only be read by setting it, so it is put back at once; with 022 the result is
// 0644.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return kNewFileMode & ~mask;
}

}  // namespace

bool WrittenInPlace(const std::string& path) {
    struct stat status;
    if (path.rfind(kDescriptorFolder, 0) == 0) return true;
    // A missing path and a folder both give false: the first gets a temporary file, the second is
    // refused in BeginOutput.
    return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

void EndOnInterruption(const char* program) {
    // At most 63 characters are copied; the static buffer's last byte stays zero and ends the
    // string.
    std::strncpy(programName, program, sizeof programName - 1);
    struct sigaction action {};
    action.sa_handler = OnInterruption;
    sigemptyset(&action.sa_mask);
    // While the handler runs for one signal the other two wait, so the cleanup is not entered
    // twice.
    for (int s : kInterruptions) sigaddset(&action.sa_mask, s);
    for (int s : kInterruptions) sigaction(s, &action, nullptr);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool BeginOutput(const std::string& path, const std::string& ending, OutputFile* out, std::string* problem) {
    out->path = path;
    problem->clear();
    if (WrittenInPlace(path)) {
        // Without O_CREAT, a mistyped name under /dev is an error and makes no file.
        out->fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (out->fd < 0) *problem = WriteProblem(errno);
        return out->fd >= 0;
    }
    struct stat existing;
    const bool exists = stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        *problem = WriteProblem(EISDIR);
        return false;
    }
    // A link is followed to the file it names; a new file, or a link to
    // nothing, is made where the name says.
    char resolved[PATH_MAX];
    out->target = exists && realpath(path.c_str(), resolved) ? resolved : path;
    const mode_t mode = exists ? existing.st_mode & 07777 : NewFileMode();
    // "music/song.mp4" with ending ".mp4" gives "music/.song.mp4.XXXXXX.mp4". Sharing the target's
    // folder lets rename replace it in one step.
    std::string name = Folder(out->target) + "/." + BaseName(out->target) + kTemporaryMark + ending;
    if (name.size() >= sizeof temporaryPath) {
        *problem = WriteProblem(ENAMETOOLONG);
        return false;
    }
    WithoutInterruption([&] {
        // Replaces the six X's inside `name` itself, so the copy below must come after it.
        out->fd = mkostemps(name.data(), int(ending.size()), O_CLOEXEC);
        if (out->fd < 0) return;
        std::memcpy(temporaryPath, name.c_str(), name.size() + 1);
        temporaryKept = 1;
    });
    if (out->fd < 0) {
        *problem = WriteProblem(errno);
        return false;
    }
    out->temporary = name;
    // mkostemps makes the file 0600; fchmod ignores the umask, which is why NewFileMode applies
    // it.
    fchmod(out->fd, mode);
    return true;
}

bool FinishOutput(OutputFile* out, std::string* problem) {
    int error = 0;
    if (!out->temporary.empty()) {
        // When the descriptor is already given up, the file is reopened by name: fsync flushes the
        // file's data whichever process wrote it.
        const int fd = out->fd >= 0 ? out->fd : open(out->temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || fsync(fd) != 0) error = errno;
        if (fd >= 0 && fd != out->fd) close(fd);
    }
    if (out->fd >= 0 && close(out->fd) != 0 && !error) error = errno;
    out->fd = -1;
    // Skipped after any earlier error, so the old target is not replaced by incomplete data.
    if (!error && !out->temporary.empty() && rename(out->temporary.c_str(), out->target.c_str()) != 0) error = errno;
    if (!error) {
        WithoutInterruption([] { temporaryKept = 0; });
        out->temporary.clear();
        return true;
    }
    *problem = WriteProblem(error);
    // The descriptor is already -1 here, so it is not closed a second time.
    AbandonOutput(out);
    return false;
}

void AbandonOutput(OutputFile* out) {
    if (out->fd >= 0) close(out->fd);
    out->fd = -1;
    if (out->temporary.empty()) return;
    WithoutInterruption([&] {
        unlink(out->temporary.c_str());
        temporaryKept = 0;
    });
    out->temporary.clear();
}

void WatchWriter(pid_t child) { writerChild = child; }

std::string WriteProblem(int error) {
    switch (error) {
    case ENOSPC: return "the disk is full";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file grew too large for its file system";
    case EIO: return "the device failed to write (input/output error)";
    case EACCES:
    case EPERM: return "no permission to write there";
    case EROFS: return "the file system is read-only";
    case ENOENT: return "its folder does not exist";
    case ENOTDIR: return "a part of its path is not a folder";
    case EISDIR: return "it is a folder";
    case ENAMETOOLONG: return "its name is too long";
    case EPIPE: return "the reader of the pipe went away";
    default: {
        std::string text = std::strerror(error);
        // Lowered because the text follows a colon in the message; the cast keeps tolower defined
        // for bytes above 127.
        if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return text;
    }
    }
}
