// ffmpeg reads the pictures from its descriptor 3 and the sound from its
// descriptor 4 (its pipe:N inputs), scales the pictures up with the pixels
// kept square and sharp, and writes the file. Its messages go to an unnamed
// temporary file, so that a failure can be told in one line.
#include "tools/capture/encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "display/screen.h"
#include "tools/common/output_file.h"
#include "tools/common/text.h"
#include "tools/common/write_all.h"

extern char** environ;

namespace {

constexpr int kPictureInput = 3;  // ffmpeg's descriptors for the two pipes
constexpr int kSoundInput = 4;
constexpr int kFirstSpareDescriptor = 10;  // above every descriptor the child is given
// Pictures waiting for ffmpeg before the show waits for it (about 28 MB).
constexpr size_t kQueuedPictures = 32;
// ffmpeg opens its inputs one after the other and reads each until it knows
// the stream; reading more than the first packet could wait for the sound
// while the show waits for ffmpeg to take a picture. Nothing is left to learn
// from raw input whose format is given, so one packet is enough.
const char kProbeBytes[] = "32";      // the least ffmpeg accepts
const char kProbeDuration[] = "1";    // microseconds; 0 would mean the default
// A picture that ffmpeg has not taken after this long means it has stopped.
constexpr auto kStallLimit = std::chrono::seconds(60);
const char kQualityFactor[] = "18";  // x264's constant rate factor: close to lossless for flat pixel art
const char kSoundBitrate[] = "192k";
constexpr int kWriteErrors[] = {ENOSPC, EDQUOT, EFBIG, EIO};

// One pipe into ffmpeg and the thread that writes it.
struct Stream {
    int fd = -1;
    size_t limit = 0;  // chunks queued before the producer waits; 0: no limit
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<uint8_t>> chunks;
    bool ending = false;
    std::thread writer;
};

struct Encoder {
    pid_t child = -1;
    FILE* log = nullptr;
    Stream pictures;
    Stream sound;
    std::atomic<bool> broken{false};
    std::atomic<bool> stalled{false};
};
// Never destroyed: the program may leave on an error with the threads running.
Encoder& encoder = *new Encoder;

// Writes the queued chunks in order; once ffmpeg stops reading, drops them.
void WriterMain(Stream* stream) {
    std::unique_lock<std::mutex> lock(stream->mutex);
    for (;;) {
        stream->changed.wait(lock, [&] { return stream->ending || !stream->chunks.empty(); });
        if (stream->chunks.empty()) break;
        std::vector<uint8_t> chunk = std::move(stream->chunks.front());
        stream->chunks.pop_front();
        stream->changed.notify_all();
        lock.unlock();
        if (!encoder.broken && !WriteAll(stream->fd, chunk.data(), chunk.size())) encoder.broken = true;
        lock.lock();
    }
    close(stream->fd);
    stream->fd = -1;
}

void Queue(Stream& stream, std::vector<uint8_t> chunk) {
    std::unique_lock<std::mutex> lock(stream.mutex);
    auto room = [&] { return !stream.limit || stream.chunks.size() < stream.limit || encoder.broken; };
    if (!stream.changed.wait_for(lock, kStallLimit, room)) {
        encoder.stalled = true;
        encoder.broken = true;
        return;
    }
    stream.chunks.push_back(std::move(chunk));
    stream.changed.notify_all();
}

void EndStream(Stream& stream) {
    {
        std::lock_guard<std::mutex> lock(stream.mutex);
        stream.ending = true;
    }
    stream.changed.notify_all();
    if (stream.writer.joinable()) stream.writer.join();
}

// The descriptor moved above the ones the child is given, closed on exec.
int MoveHigh(int fd) {
    int high = fcntl(fd, F_DUPFD_CLOEXEC, kFirstSpareDescriptor);
    close(fd);
    return high;
}

bool OpenPipe(int* readEnd, int* writeEnd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    *readEnd = MoveHigh(ends[0]);
    *writeEnd = MoveHigh(ends[1]);
    return *readEnd >= 0 && *writeEnd >= 0;
}

std::vector<std::string> FfmpegArguments(const std::string& out, unsigned fps) {
    const std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight);
    const std::string scale = "scale=iw*" + std::to_string(kUpscale) + ":ih*" + std::to_string(kUpscale) +
                              ":flags=neighbor:out_color_matrix=bt709,format=yuv420p";
    std::vector<std::string> args = {
        "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
        "-probesize", kProbeBytes, "-analyzeduration", kProbeDuration,
        "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size, "-framerate", std::to_string(fps),
        "-i", "pipe:" + std::to_string(kPictureInput),
        "-probesize", kProbeBytes, "-analyzeduration", kProbeDuration,
        "-f", "s16le", "-sample_rate", std::to_string(kSoundRate), "-ch_layout", "stereo",
        "-i", "pipe:" + std::to_string(kSoundInput),
        "-map", "0:v:0", "-map", "1:a:0",
        "-vf", scale, "-c:v", "libx264", "-preset", "medium", "-crf", kQualityFactor,
        "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
        "-c:a", "aac", "-b:a", kSoundBitrate};
    if (EndsWith(out, ".mp4")) args.insert(args.end(), {"-movflags", "+faststart"});
    args.push_back(out);
    return args;
}

bool Spawn(const std::vector<std::string>& args, int pictureRead, int soundRead, std::string* problem) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(encoder.log), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pictureRead, kPictureInput);
    posix_spawn_file_actions_adddup2(&actions, soundRead, kSoundInput);
    // In a process group of its own, so that a Ctrl-C on the terminal reaches
    // only kzr-capture, which ends ffmpeg and removes the file it was writing.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    int error = posix_spawnp(&encoder.child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error == 0) {
        WatchWriter(encoder.child);
        return true;
    }
    encoder.child = -1;
    *problem = error == ENOENT ? "ffmpeg not found (install Debian's ffmpeg package)"
                               : std::string("cannot start ffmpeg: ") + std::strerror(error);
    return false;
}

// The last line ffmpeg wrote, or how it ended when it wrote nothing.
std::string FfmpegProblem(int status) {
    std::string last;
    char line[1024];
    std::rewind(encoder.log);
    while (std::fgets(line, sizeof line, encoder.log)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        if (!text.empty()) last = text;
    }
    // Write errors are said in our words, whatever ffmpeg's wording around them.
    for (int error : kWriteErrors) {
        if (last.find(std::strerror(error)) != std::string::npos) return "cannot write the video: " + WriteProblem(error);
    }
    if (!last.empty()) return "ffmpeg: " + last;
    if (WIFEXITED(status)) return "ffmpeg exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("ffmpeg was killed by signal ") + strsignal(WTERMSIG(status));
    return "ffmpeg stopped taking data";
}

void StartWriter(Stream& stream, int fd, size_t limit) {
    stream.fd = fd;
    stream.limit = limit;
    stream.writer = std::thread(WriterMain, &stream);
}

}  // namespace

bool StartEncoder(const std::string& out, unsigned fps, std::string* problem) {
    signal(SIGPIPE, SIG_IGN);  // a pipe ffmpeg has closed fails the write instead
    encoder.log = std::tmpfile();
    if (!encoder.log) {
        *problem = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    fcntl(fileno(encoder.log), F_SETFD, FD_CLOEXEC);
    int pictureRead, pictureWrite, soundRead, soundWrite;
    if (!OpenPipe(&pictureRead, &pictureWrite) || !OpenPipe(&soundRead, &soundWrite)) {
        *problem = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    bool started = Spawn(FfmpegArguments(out, fps), pictureRead, soundRead, problem);
    close(pictureRead);
    close(soundRead);
    if (!started) {
        close(pictureWrite);
        close(soundWrite);
        return false;
    }
    StartWriter(encoder.pictures, pictureWrite, kQueuedPictures);
    StartWriter(encoder.sound, soundWrite, 0);
    return true;
}

void EncodePicture(std::vector<uint8_t> rgb) { Queue(encoder.pictures, std::move(rgb)); }

void EncodeSound(const int16_t* samples, size_t count) {
    if (count == 0) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(samples);
    Queue(encoder.sound, std::vector<uint8_t>(bytes, bytes + count * sizeof(int16_t)));
}

void EncodeSilence(size_t count) {
    if (count == 0) return;
    Queue(encoder.sound, std::vector<uint8_t>(count * sizeof(int16_t), 0));
}

bool EncoderBroken() { return encoder.broken; }

bool FinishEncoder(std::string* problem) {
    if (encoder.stalled) kill(encoder.child, SIGKILL);  // frees a writer stuck on a full pipe
    EndStream(encoder.pictures);
    EndStream(encoder.sound);
    int status = 0;
    while (waitpid(encoder.child, &status, 0) < 0 && errno == EINTR) {
    }
    WatchWriter(-1);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !encoder.broken) return true;
    *problem = encoder.stalled ? "ffmpeg stopped reading the pictures" : FfmpegProblem(status);
    return false;
}
