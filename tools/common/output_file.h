// Output files that are never lost or left half-written. A regular file (or a
// name not yet taken) is written as a temporary file beside it, in its folder,
// and renamed into place only when complete, so that the old file stays whole
// until then; a link is followed and the file it names replaced, the link kept.
// Devices, pipes and the open descriptors under /dev (/dev/stdout, /dev/fd/N)
// are written in place.
//
// SIGINT, SIGTERM and SIGHUP end the program at any time: the temporary file
// (and a child process writing it) goes, "PROGRAM: interrupted" is said in one
// line, and the exit status is 128 plus the signal's number (130, 143, 129).
#pragma once

#include <sys/types.h>

#include <string>

struct OutputFile {
    std::string path;       // as given
    std::string target;     // the file replaced at the end: `path` with its links followed
    std::string temporary;  // empty when written in place
    int fd = -1;
};

// Takes the three signals for `program` (its name, kept) from now on.
void EndOnInterruption(const char* program);

// True when `path` is written in place: a device, a pipe, a name under /dev.
bool WrittenInPlace(const std::string& path);

// True when `a` and `b` name one existing file, after links are followed.
bool SameFile(const std::string& a, const std::string& b);

// Opens `path` for writing as above; `ending` (".mp4") ends the temporary
// file's name too, for a writer that picks its format by it. False, with
// `*problem` set in our words, when it cannot.
bool BeginOutput(const std::string& path, const std::string& ending, OutputFile* out, std::string* problem);

// The temporary file's descriptor is closed by its writer (or here, when still
// open), the file synced and renamed into place. False with `*problem` set, and
// nothing left, when that fails.
bool FinishOutput(OutputFile* out, std::string* problem);

// Removes the temporary file; an output written in place is left as it is.
void AbandonOutput(OutputFile* out);

// A process that writes the temporary file itself: ended with it on a signal.
void WatchWriter(pid_t child);

// errno of a failed write, open or rename, in our words: "the disk is full", ...
std::string WriteProblem(int error);
