// kzr-shot: runs the intro on the headless host's virtual clock and writes
// what the screen shows after frame N, as a picture or as palette indices, in
// the format the output's ending names.
//   kzr-shot FRAME OUT.png|OUT.ppm
//   kzr-shot --indices FRAME OUT.pgm|OUT.png
//   kzr-shot --help | --version
// FRAME 0 is the first picture; FRAME n the screen after the n-th frame.
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "kzr_version.h"
#include "display/screen.h"
#include "platform/headless/headless.h"
#include "tools/common/mixer_refusal.h"
#include "tools/common/options.h"
#include "tools/common/output_file.h"
#include "tools/common/text.h"
#include "tools/common/write_all.h"

namespace {

// Takes one screen from a full run of the intro. The arguments fill `request` and the output is
// opened before the intro starts, so a bad path ends the tool early. WinMain then runs with
// TakeShot called on presents; that callback is handed only the present's number and the screen,
// so the request, the open output and the results pass through the variables shared at file scope.
// When the wanted present comes, TakeShot writes the picture and asks the window to close. Once
// WinMain returns, main reads the flags left behind and either abandons the output or finishes it.
const char kProgram[] = "kzr-shot";
const char kHelp[] =
    "usage: kzr-shot FRAME OUT.png|OUT.ppm\n"
    "       kzr-shot --indices FRAME OUT.pgm|OUT.png\n"
    "       kzr-shot --help | --version\n"
    "\n"
    "Runs the intro on a virtual clock (60 refreshes a second, one frame each) and\n"
    "writes the screen after frame FRAME (0 = the first picture, at most 10000000),\n"
    "640x480, in the format OUT's ending names: the colours as an RGB PNG (.png) or\n"
    "a binary PPM (.ppm), or with --indices the palette indices as a binary PGM\n"
    "(.pgm) or a greyscale PNG (.png). OUT is written whole or not at all.\n"
    "\n"
    "Options:\n"
    "  --indices      write the palette indices (0..255) instead of the colours\n"
    "  -h, --help     print this help\n"
    "  -V, --version  print the version\n";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr unsigned kMaxFrame = 10000000;  // about 46 hours of show at 60 Hz
constexpr unsigned kRgbBytes = 3;
const Program kShot = {kProgram, KZR_VERSION, kHelp, kExitUsage};

enum class Picture { kRgbPng, kPpm, kGreyPng, kPgm };

// The formats by ending, for the colours and for the indices.
constexpr struct {
    // The ending alone doesn't pick a row, since .png stands here twice; `indices` decides between
    // them.
    const char* ending;
    bool indices;
    Picture picture;
} kEndings[] = {
    {".png", false, Picture::kRgbPng},
    {".ppm", false, Picture::kPpm},
    {".png", true, Picture::kGreyPng},
    {".pgm", true, Picture::kPgm},
};

struct ShotRequest {
    bool indices = false;
    unsigned frame = 0;
    std::string out;
    Picture picture = Picture::kRgbPng;
};

int Usage(const std::string& problem) { return UsageError(kShot, problem); }

// Only prints and hands back the exit code: the caller has to return it, and to abandon an open
// output first.
int Fail(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    return kExitFailure;
}

// The picture for `out`'s ending; false when it names none of what is asked for.
bool PictureFor(const ShotRequest& request, Picture* picture) {
    for (const auto& e : kEndings) {
        // With --indices, a.png passes over the first row and matches the third, kGreyPng, while
        // a.ppm matches none.
        if (e.indices == request.indices && EndsWith(request.out, e.ending)) {
            *picture = e.picture;
            return true;
        }
    }
    return false;
}

// Returns -1 when the shot may be taken, else the exit code after the help,
// the version or the message.
int ParseArguments(int argc, char** argv, ShotRequest* request) {
    CommandLine line;
    if (int code = TakeCommandLine(kShot, argc, argv, {{"--indices", false}}, &line); code >= 0) return code;
    // --indices is the only option handed to TakeCommandLine, so a list that isn't empty means it
    // was given. A second option would need a check by name here.
    request->indices = !line.options.empty();
    const std::vector<std::string>& positional = line.operands;
    if (positional.size() != 2) return Usage("give a frame number and an output file");
    if (!ParseWhole(positional[0], kMaxFrame, &request->frame))
        return Usage("the frame must be a whole number from 0 to " + std::to_string(kMaxFrame) + ", not '" +
                     positional[0] + "'");
    if (positional[1].empty()) return Usage("the output file has no name");
    request->out = positional[1];
    // PictureFor reads both `indices` and `out`, so they have to be set by now.
    if (!PictureFor(*request, &request->picture))
        return Usage("cannot write " + request->out + ": the output's ending names its format: " +
                     (request->indices ? ".pgm or .png for the indices" : ".png or .ppm for the colours, "
                                                                          ".pgm with --indices"));
    return -1;
}

// Looks every index up in the screen's palette. Pixel 2 fills bytes 6 to 8, in the red, green,
// blue order that both P6 and PNG_FORMAT_RGB expect.
std::vector<uint8_t> Rgb(const HeadlessScreen& screen) {
    std::vector<uint8_t> rgb(screen.indices.size() * kRgbBytes);
    for (size_t i = 0; i < screen.indices.size(); i++) {
        const PALETTEENTRY& colour = screen.palette[screen.indices[i]];
        rgb[kRgbBytes * i] = colour.peRed;
        rgb[kRgbBytes * i + 1] = colour.peGreen;
        rgb[kRgbBytes * i + 2] = colour.peBlue;
    }
    return rgb;
}

// A binary PGM (P5) or PPM (P6): a text header, then the bytes.
bool WriteNetpbm(int fd, const char* magic, const std::vector<uint8_t>& bytes, int* error) {
    // The size comes from the screen constants, not from `bytes`, which must therefore hold one
    // byte a pixel for P5 and three for P6.
    const std::string header =
        std::string(magic) + "\n" + std::to_string(kScreenWidth) + " " + std::to_string(kScreenHeight) + "\n255\n";
    return WriteAll(fd, header.data(), header.size(), error) && WriteAll(fd, bytes.data(), bytes.size(), error);
}

bool WritePng(int fd, uint32_t format, const std::vector<uint8_t>& bytes, int* error) {
    // fclose closes the descriptor under the stream, so the stream gets a duplicate; main still
    // needs the original to finish or abandon the output.
    FILE* file = fdopen(dup(fd), "wb");
    if (!file) {
        *error = errno;
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    image.format = format;
    const int stride = kScreenWidth * int(PNG_IMAGE_PIXEL_CHANNELS(format));
    // Cleared so that a failure that sets no errno is reported as EIO and not as some older error.
    errno = 0;
    bool written = png_image_write_to_stdio(&image, file, 0, bytes.data(), stride, nullptr) != 0;
    // Buffered bytes may fail only when flushed, so the result counts after this. The flush stands
    // first to run even when the encoding failed.
    written = std::fflush(file) == 0 && written;
    if (!written) *error = errno ? errno : EIO;
    std::fclose(file);
    return written;
}

bool WriteShot(int fd, Picture picture, const HeadlessScreen& screen, int* error) {
    switch (picture) {
    case Picture::kRgbPng: return WritePng(fd, PNG_FORMAT_RGB, Rgb(screen), error);
    case Picture::kPpm: return WriteNetpbm(fd, "P6", Rgb(screen), error);
    case Picture::kGreyPng: return WritePng(fd, PNG_FORMAT_GRAY, screen.indices, error);
    case Picture::kPgm: return WriteNetpbm(fd, "P5", screen.indices, error);
    }
    return false;
}

ShotRequest request;
OutputFile output;
bool shotTaken = false;
bool shotWritten = false;
// Has a meaning only when shotTaken is set and shotWritten is not.
int writeError = 0;

// Presents count from 1 (the first picture), so frame N is present N + 1.
void TakeShot(unsigned present, const HeadlessScreen& screen) {
    // kMaxFrame keeps the + 1 from wrapping.
    if (shotTaken || present != request.frame + 1) return;
    // Set before writing, so that a failed write isn't reported as an intro that ended too early.
    shotTaken = true;
    shotWritten = WriteShot(output.fd, request.picture, screen, &writeError);
    // Posted whether or not the write succeeded, as nothing more is wanted from the run. The
    // message is queued, so this callback returns before the window handles it.
    PostMessageA(mainWindow, WM_CLOSE, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    EndOnInterruption(kProgram);
    if (!ToolMixerChosen()) return kExitUsage;
    if (int code = ParseArguments(argc, argv, &request); code >= 0) return code;
    std::string problem;
    if (!BeginOutput(request.out, "", &output, &problem)) return Fail("cannot write " + request.out + ": " + problem);
    HeadlessReset();
    HeadlessOnPresent(TakeShot);
    int exitCode = WinMain(GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOWDEFAULT);
    // Tested before shotWritten, which is also false when the frame was never reached.
    if (!shotTaken) {
        AbandonOutput(&output);
        return Fail("the intro ended (exit code " + std::to_string(exitCode) + ") before frame " +
                    std::to_string(request.frame));
    }
    if (!shotWritten) {
        AbandonOutput(&output);
        return Fail("cannot write " + request.out + ": " + WriteProblem(writeError));
    }
    if (!FinishOutput(&output, &problem)) return Fail("cannot write " + request.out + ": " + problem);
    return 0;
}
