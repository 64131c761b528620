// kzr-capture: runs the intro, unchanged, on the headless host's virtual clock
// and writes what it shows and plays to a video file through ffmpeg.
//   kzr-capture OUT.mp4|OUT.mkv [--seconds S] [--fps F] [--quit-at T]
//   kzr-capture --help | --version
//
// Video frame n is the screen as it stands during refresh n of the clock
// (frame 0 is the first picture); the sound under it is what the device plays
// during that refresh, silence where it plays nothing. The exit fade waits for
// no refresh: its uploads take the host's time, and each refresh they run past
// shows the palette as it stands then.
//
// Pictures and sound go to the encoder as they are made and nothing of the
// run is kept, so the capture takes the same memory at any length.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "display/display_state.h"
#include "display/screen.h"
#include "kzr_version.h"
#include "platform/headless/headless.h"
#include "tools/capture/encoder.h"
#include "tools/capture/progress.h"
#include "tools/common/mixer_refusal.h"
#include "tools/common/options.h"
#include "tools/common/output_file.h"
#include "tools/common/text.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr unsigned kDefaultFps = 60;
constexpr unsigned kMaxFps = 240;
constexpr double kDefaultSeconds = 60;
constexpr double kMaxSeconds = 24 * 3600;
// The exit fade takes one pass per unit of the palette's brightest channel.
constexpr unsigned kLongestExitFade = 255;
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr unsigned kRgbBytes = 3;
// Passes of the main loop beyond one a frame before a run is taken as stuck.
constexpr unsigned kSparePasses = 1000;

const char kProgram[] = "kzr-capture";
const char kHelp[] =
    "usage: kzr-capture OUT.mp4|OUT.mkv [--seconds S] [--fps F] [--quit-at T]\n"
    "       kzr-capture --help | --version\n"
    "\n"
    "Runs the intro on a virtual clock at F frames a second (default 60, at most 240)\n"
    "for S seconds (default 60, at most 86400) and writes its pictures, scaled up 2x\n"
    "with sharp pixels (1280x960), and its music in sync to OUT: H.264 (x264, CRF 18,\n"
    "preset medium) and AAC at 192 kbit/s, in MP4 or Matroska by the file's ending.\n"
    "OUT is written whole or not at all.\n"
    "\n"
    "Pictures and sound are streamed to the encoder as they are made: the memory\n"
    "taken does not grow with the length. A progress bar is drawn on standard error\n"
    "when it is a terminal. Needs Debian's ffmpeg.\n"
    "\n"
    "Options:\n"
    "  --seconds S    the video's length (rounded to whole frames)\n"
    "  --fps F        frames a second: the clock's refresh rate\n"
    "  --quit-at T    press Escape T seconds in, so that the video ends with the\n"
    "                 exit fade (without --seconds it runs to the end of it)\n"
    "  -h, --help     print this help\n"
    "  -V, --version  print the version\n";
const Program kCapture = {kProgram, KZR_VERSION, kHelp, kExitUsage};
const std::vector<KnownOption> kOptions = {{"--seconds", true}, {"--fps", true}, {"--quit-at", true}};
const char* const kEndings[] = {".mp4", ".mkv"};

struct Request {
    std::string out;
    unsigned fps = kDefaultFps;
    double seconds = kDefaultSeconds;
    bool secondsGiven = false;
    bool quitGiven = false;
    double quitAt = 0;
};

// What has gone into the file so far, and the picture to go in next.
struct Capture {
    unsigned frames = 0;      // video frames the file will have at most
    unsigned quitFrame = 0;   // the frame after which Escape is pressed
    unsigned pictures = 0;    // video frames queued
    uint64_t soundSamples = 0;  // samples queued, silence included
    std::vector<int16_t> played;  // played by the device and not yet queued
    std::vector<uint8_t> held;  // the screen as last seen, as RGB
    bool fadeSeen = false;
    bool done = false;        // every frame is queued, or ffmpeg stopped taking them
};
Request request;
Capture capture;

int Fail(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    return kExitFailure;
}

int UsageError(const std::string& problem) { return UsageError(kCapture, problem); }

bool ParseNumber(const std::string& text, double* value) {
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0 && errno == 0 && std::isfinite(*value);
}

// Checks one option's value; an empty result means it is fine.
std::string TakeOption(const std::string& name, const std::string& value) {
    if (name == "--fps") {
        if (!ParseWhole(value, kMaxFps, &request.fps) || request.fps < 1)
            return "--fps must be a whole number from 1 to " + std::to_string(kMaxFps) + ", not '" + value + "'";
    } else if (name == "--seconds") {
        request.secondsGiven = true;
        if (!ParseNumber(value, &request.seconds) || request.seconds <= 0 || request.seconds > kMaxSeconds)
            return "--seconds must be a number above 0 and at most " + std::to_string(int(kMaxSeconds)) +
                   ", not '" + value + "'";
    } else {
        request.quitGiven = true;
        if (!ParseNumber(value, &request.quitAt) || request.quitAt < 0 || request.quitAt > kMaxSeconds)
            return "--quit-at must be a number from 0 to " + std::to_string(int(kMaxSeconds)) + ", not '" + value +
                   "'";
    }
    return "";
}

// Returns -1 when the run may go on, else the exit code after the help, the
// version or the message.
int ParseArguments(int argc, char** argv) {
    CommandLine line;
    if (int code = TakeCommandLine(kCapture, argc, argv, kOptions, &line); code >= 0) return code;
    for (const GivenOption& option : line.options) {
        std::string problem = TakeOption(option.name, option.value);
        if (!problem.empty()) return UsageError(problem);
    }
    const std::vector<std::string>& positional = line.operands;
    if (positional.size() != 1) return UsageError(positional.empty() ? "no output file" : "one output file only");
    request.out = positional[0];
    for (const char* ending : kEndings) {
        if (EndsWith(request.out, ending)) return -1;
    }
    return UsageError("cannot write " + request.out + ": its name must end in .mp4 or .mkv, which name the container");
}

// Refreshes that an exit fade of `passes` uploads runs past, at most.
unsigned FadeRefreshes(unsigned passes) {
    return static_cast<unsigned>(
        std::ceil(passes * double(kHeadlessPaletteUploadMicroseconds) * request.fps / kMicrosecondsPerSecond));
}

// The capture's length in frames and the frame of the Escape. Returns -1 when
// they are fine, else the exit code after the message.
int PlanFrames() {
    const double frames = std::round(request.seconds * request.fps);
    capture.quitFrame = static_cast<unsigned>(std::round(request.quitAt * request.fps));
    if (request.quitGiven && !request.secondsGiven) {
        capture.frames = capture.quitFrame + FadeRefreshes(kLongestExitFade) + 1;
        return -1;
    }
    if (frames < 1) return UsageError("--seconds gives no whole frame at " + std::to_string(request.fps) + " fps");
    capture.frames = static_cast<unsigned>(frames);
    if (request.quitGiven && capture.quitFrame >= capture.frames)
        return UsageError("--quit-at must come before the end of the capture (--seconds)");
    return -1;
}

std::vector<uint8_t> ToRgb(const HeadlessScreen& screen) {
    std::vector<uint8_t> rgb(screen.indices.size() * kRgbBytes);
    for (size_t i = 0; i < screen.indices.size(); i++) {
        const PALETTEENTRY& colour = screen.palette[screen.indices[i]];
        rgb[kRgbBytes * i] = colour.peRed;
        rgb[kRgbBytes * i + 1] = colour.peGreen;
        rgb[kRgbBytes * i + 2] = colour.peBlue;
    }
    return rgb;
}

unsigned BrightestChannel(const std::vector<PALETTEENTRY>& palette) {
    unsigned brightest = 0;
    for (const PALETTEENTRY& entry : palette)
        brightest = std::max<unsigned>({brightest, entry.peRed, entry.peGreen, entry.peBlue});
    return brightest;
}

// Sound frames (stereo pairs) played by the end of refresh `refresh`, as the
// headless device counts them.
uint64_t SoundFramesThrough(unsigned refresh) { return uint64_t(refresh) * kSoundRate / request.fps; }

void OnAudioPlayed(const int16_t* samples, size_t count) {
    capture.played.insert(capture.played.end(), samples, samples + count);
}

// The sound up to the end of refresh `refresh`: what the device played since
// the last look, then silence for the part of the time it played nothing.
void TakeSound(unsigned refresh) {
    const uint64_t wanted = SoundFramesThrough(refresh) * kSoundChannels - capture.soundSamples;
    const size_t fresh = std::min<uint64_t>(capture.played.size(), wanted);
    EncodeSound(capture.played.data(), fresh);
    EncodeSilence(wanted - fresh);
    capture.played.erase(capture.played.begin(), capture.played.begin() + fresh);
    capture.soundSamples += wanted;
}

// Queues the held picture for every frame before `frame`, and the sound that
// goes with them.
void FillTo(unsigned frame) {
    frame = std::min(frame, capture.frames);
    for (; capture.pictures < frame; capture.pictures++) EncodePicture(capture.held);
    TakeSound(frame);
}

void EndCapture() {
    capture.done = true;
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
}

// A new picture on the screen at the clock's present refresh.
void Observe(const HeadlessScreen& screen) {
    if (capture.done) return;
    FillTo(HeadlessFrames());
    capture.held = ToRgb(screen);
    ShowProgress(capture.pictures);
    if (capture.pictures == capture.frames || EncoderBroken()) EndCapture();
}

void OnPresent(unsigned, const HeadlessScreen& screen) { Observe(screen); }

// Only the exit fade uploads while the show is stopped. Its first pass has
// lowered the brightest channel by one: as many passes as that are to come.
void OnPaletteUpload(const HeadlessPaletteUpload& upload) {
    if (capture.done || capture.fadeSeen || appActive || HeadlessPresents() == 0) return;
    capture.fadeSeen = true;
    const unsigned passes = BrightestChannel(upload.entries) + 1;
    SetProgressTotal(std::min(capture.frames, HeadlessFrames() + FadeRefreshes(passes) + 1));
}

// During the exit fade, the refreshes its uploads run past, each showing the
// fade as far as it has come; the music plays on meanwhile.
void OnRefresh(unsigned, const HeadlessScreen& screen) {
    if (capture.fadeSeen && !appActive) Observe(screen);
}

// Runs the show and queues everything it showed and played. Empty when every
// frame planned, or the whole exit fade, is in.
std::string RunShow() {
    HeadlessReset();
    HeadlessRefreshRate(request.fps);
    HeadlessOnPresent(OnPresent);
    HeadlessOnPaletteUpload(OnPaletteUpload);
    HeadlessOnRefresh(OnRefresh);
    HeadlessOnAudioPlayed(OnAudioPlayed);
    HeadlessPassLimit(capture.frames + kSparePasses);
    if (request.quitGiven) HeadlessInputAtFrame(capture.quitFrame, WM_KEYDOWN, VK_ESCAPE, 0);
    StartProgress(capture.frames, "frames");
    int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
    // The last picture, with the palette as the show left it, stays on the
    // screen through the refresh after the show ends.
    if (!capture.done && !capture.held.empty()) {
        capture.held = ToRgb(HeadlessLastScreen());
        FillTo(HeadlessFrames() + 1);
    }
    if (EncoderBroken() || capture.pictures == capture.frames || (request.quitGiven && capture.fadeSeen)) return "";
    return "the intro ended (exit code " + std::to_string(exitCode) + ") after " + std::to_string(capture.pictures) +
           " of " + std::to_string(capture.frames) + " frames";
}

// The ending of `path` that names its container, for the temporary file.
std::string Ending(const std::string& path) {
    for (const char* ending : kEndings) {
        if (EndsWith(path, ending)) return path.substr(path.size() - std::strlen(ending));
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    EndOnInterruption(kProgram);
    if (!ToolMixerChosen()) return kExitUsage;
    if (int code = ParseArguments(argc, argv); code >= 0) return code;
    if (int code = PlanFrames(); code >= 0) return code;
    std::string problem;
    OutputFile output;
    if (!BeginOutput(request.out, Ending(request.out), &output, &problem))
        return Fail("cannot write " + request.out + ": " + problem);
    // ffmpeg opens the file by its name, the temporary one when there is one.
    const std::string written = output.temporary.empty() ? request.out : output.temporary;
    if (!StartEncoder(written, request.fps, &problem)) {
        AbandonOutput(&output);
        return Fail(problem);
    }
    std::string showProblem = RunShow();
    bool encoded = FinishEncoder(&problem);
    EndProgress(capture.pictures);
    if (!encoded || !showProblem.empty()) {
        AbandonOutput(&output);
        return Fail(showProblem.empty() ? problem : showProblem);
    }
    if (!FinishOutput(&output, &problem)) return Fail("cannot write " + request.out + ": " + problem);
    return 0;
}
