// kzr-capture run as a program: the streams ffprobe finds in what it writes,
// the sound against the intro's own player started where the show starts it,
// the pictures against the screens of the show run here, the exit fade, the
// progress bar on a terminal and the one-line refusals.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "display/display_state.h"
#include "kzr_version.h"
#include "player/memory_output.h"
#include "player/mod_player.h"
#include "player/render.h"
#include "tests/intro_run.h"
#include "tests/tools/tool_run.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kScale = 2;
constexpr size_t kPictureBytes = size_t(kWidth) * kScale * kHeight * kScale * 3;
constexpr unsigned kRate = 44100;
constexpr unsigned kMusicStartFrame = 50;  // the music is started just before frame 51
constexpr int kSyncTolerance = kRate / 1000;  // one millisecond: Matroska keeps times in milliseconds
constexpr int kSyncSearch = 1500;             // more than a refresh at 30 fps and the AAC priming
constexpr size_t kSearchFrames = 4096;        // compared at each offset tried
constexpr double kSoundMatch = 0.01;          // AAC at 192 kbit/s: relative error near 0.0005
constexpr double kPictureMatch = 4;           // mean channel error of H.264 at CRF 18 against the screen
constexpr int kAacSlack = 2048;               // priming and padding of the encoded sound, in frames

// Standard output of a shell command, as bytes.
std::string Output(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

// The streams ffprobe reports, each a map of its fields, video first.
std::vector<std::map<std::string, std::string>> Probe(const fs::path& file) {
    std::string text = Output("ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,width,"
                              "height,pix_fmt,r_frame_rate,nb_read_frames,sample_rate,channels,start_time "
                              "-of compact " + Quote(file.string()));
    std::vector<std::map<std::string, std::string>> streams;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) {
            size_t equals = part.find('=');
            if (equals != std::string::npos) fields[part.substr(0, equals)] = part.substr(equals + 1);
        }
        streams.push_back(fields);
    }
    std::sort(streams.begin(), streams.end(), [](auto& a, auto& b) { return a["codec_type"] > b["codec_type"]; });
    return streams;
}

std::vector<int16_t> DecodeSound(const fs::path& file) {
    std::string bytes = Output("ffmpeg -v error -i " + Quote(file.string()) + " -map 0:a -f s16le -ac 2 -ar 44100 -");
    std::vector<int16_t> samples(bytes.size() / sizeof(int16_t));
    std::copy(bytes.begin(), bytes.begin() + samples.size() * sizeof(int16_t), reinterpret_cast<char*>(samples.data()));
    return samples;
}

// Decoded pictures `frames` (ascending), 1280x960 RGB each.
std::vector<std::string> DecodePictures(const fs::path& file, const std::vector<unsigned>& frames) {
    std::string select;
    for (unsigned frame : frames) select += (select.empty() ? "" : "+") + ("eq(n\\," + std::to_string(frame) + ")");
    std::string bytes = Output("ffmpeg -v error -i " + Quote(file.string()) + " -vf \"select=" + select +
                               "\" -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
    std::vector<std::string> pictures;
    for (size_t at = 0; at + kPictureBytes <= bytes.size(); at += kPictureBytes)
        pictures.push_back(bytes.substr(at, kPictureBytes));
    return pictures;
}

// The screen as RGB, one entry per screen pixel.
using Screen = std::vector<PALETTEENTRY>;

Screen ToColours(const HeadlessScreen& screen) {
    Screen colours(screen.indices.size());
    for (size_t i = 0; i < colours.size(); i++) colours[i] = screen.palette[screen.indices[i]];
    return colours;
}

// Mean channel difference between a decoded picture and a screen, each screen
// pixel compared with the top-left pixel of its 2x2 block.
double PictureError(const std::string& picture, const Screen& screen) {
    double total = 0;
    for (int y = 0; y < kHeight; y++) {
        for (int x = 0; x < kWidth; x++) {
            const PALETTEENTRY& c = screen[y * kWidth + x];
            const auto* p = reinterpret_cast<const uint8_t*>(picture.data()) +
                            (size_t(y) * kScale * kWidth * kScale + size_t(x) * kScale) * 3;
            total += std::abs(p[0] - c.peRed) + std::abs(p[1] - c.peGreen) + std::abs(p[2] - c.peBlue);
        }
    }
    return total / (double(kWidth) * kHeight * 3);
}

// Mean channel value of a decoded picture.
double Brightness(const std::string& picture) {
    double total = 0;
    for (char c : picture) total += uint8_t(c);
    return total / double(picture.size());
}

// The screens after the given frames (frame 0 is the first picture), from the
// intro run in this process; it is closed after the last one.
std::map<unsigned, HeadlessScreen> ShowScreens(const std::set<unsigned>& frames) {
    std::map<unsigned, HeadlessScreen> screens;
    HeadlessReset();
    HeadlessOnPresent([&](unsigned present, const HeadlessScreen& screen) {
        if (!frames.count(present - 1)) return;
        screens[present - 1] = screen;
        if (present - 1 == *frames.rbegin()) PostMessageA(mainWindow, WM_CLOSE, 0, 0);
    });
    RunIntro();
    return screens;
}

// The first `halfSeconds` buffers of the song as the intro's player renders
// them from the start, with the module a run of the intro has loaded.
std::vector<int16_t> Song(int halfSeconds) {
    ResetSong(&modPlayer);
    std::vector<int16_t> samples;
    for (int b = 0; b < halfSeconds; b++) EXPECT_EQ(RenderToMemory(&modPlayer, &samples), 1);
    return samples;
}

// Relative squared error between `sound` from frame `at` and `song` from frame
// `from`, over `frames` frames.
double SoundError(const std::vector<int16_t>& sound, size_t at, const std::vector<int16_t>& song, size_t from,
                  size_t frames) {
    double error = 0, energy = 0;
    for (size_t i = 0; i < 2 * frames; i++) {
        double s = song[2 * from + i];
        double d = sound[2 * at + i] - s;
        error += d * d;
        energy += s * s;
    }
    return energy > 0 ? error / energy : INFINITY;
}

// Where in `sound` the song's frame `from` lies, searched around `expected`.
long BestOffset(const std::vector<int16_t>& sound, const std::vector<int16_t>& song, size_t from, size_t frames,
                long expected) {
    long best = expected;
    double bestError = INFINITY;
    for (long at = std::max(0L, expected - kSyncSearch); at <= expected + kSyncSearch; at++) {
        if (size_t(at) + frames > sound.size() / 2) break;
        double error = SoundError(sound, at, song, from, frames);
        if (error < bestError) bestError = error, best = at;
    }
    return best;
}

// The song's first frame louder than `level`.
size_t FirstLoud(const std::vector<int16_t>& sound, int level) {
    for (size_t i = 0; i < sound.size(); i++)
        if (std::abs(sound[i]) > level) return i / 2;
    return sound.size() / 2;
}

int Loudest(const std::vector<int16_t>& sound, size_t from, size_t to) {
    int loudest = 0;
    for (size_t i = 2 * from; i < 2 * to && i < sound.size(); i++) loudest = std::max(loudest, std::abs(sound[i]));
    return loudest;
}

class KzrCapture : public ToolTest {
protected:
    RunResult Capture(const std::string& args, const std::string& environment = "") {
        return RunIn(dir, environment + " " + Quote(KZR_CAPTURE) + " " + args);
    }
};

struct StreamCase {
    const char* file;
    unsigned fps;
};

// Three seconds in each container, at the default rate and at half of it: the
// show is paced by frames, so at 30 fps the music starts twice as late.
TEST_F(KzrCapture, WritesThePicturesAndTheMusicInSync) {
    const StreamCase cases[] = {{"show.mp4", 60}, {"show.mkv", 30}};
    const unsigned kSeconds = 3;
    std::set<unsigned> wanted;
    for (const StreamCase& c : cases) {
        for (unsigned frame : {0u, c.fps, kSeconds * c.fps - 1})
            for (unsigned near = frame ? frame - 1 : 0; near <= frame + 1; near++) wanted.insert(near);
    }
    std::map<unsigned, HeadlessScreen> screens = ShowScreens(wanted);
    const std::vector<int16_t> song = Song(2 * kSeconds);
    const size_t songStart = FirstLoud(song, 50);

    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path out = dir / c.file;
        RunResult run = Capture(Quote(out.string()) + " --seconds 3 --fps " + std::to_string(c.fps));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "") << "no progress bar when standard error is not a terminal";

        auto streams = Probe(out);
        ASSERT_EQ(streams.size(), 2u);
        auto& video = streams[0];
        auto& audio = streams[1];
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["width"], "1280");
        EXPECT_EQ(video["height"], "960");
        EXPECT_EQ(video["pix_fmt"], "yuv420p");
        EXPECT_EQ(video["r_frame_rate"], std::to_string(c.fps) + "/1");
        EXPECT_EQ(video["nb_read_frames"], std::to_string(kSeconds * c.fps));
        EXPECT_EQ(audio["codec_name"], "aac");
        EXPECT_EQ(audio["sample_rate"], "44100");
        EXPECT_EQ(audio["channels"], "2");

        const std::vector<int16_t> sound = DecodeSound(out);
        const long soundFrames = long(sound.size() / 2);
        EXPECT_GE(soundFrames, long(kSeconds * kRate));
        EXPECT_LE(soundFrames, long(kSeconds * kRate) + kAacSlack);
        // Decoded sound starts at the audio stream's start, pictures at the video's.
        const double lead = std::stod(video["start_time"]) - std::stod(audio["start_time"]);
        const long musicStart = long(uint64_t(kMusicStartFrame) * kRate / c.fps) + std::lround(lead * kRate);
        const long found = BestOffset(sound, song, songStart, kSearchFrames, musicStart + long(songStart));
        EXPECT_NEAR(found - long(songStart), musicStart, kSyncTolerance);
        EXPECT_LT(SoundError(sound, found, song, songStart, kRate / 2), kSoundMatch);
        EXPECT_LE(Loudest(sound, 0, musicStart - kAacSlack), 16) << "silence before the music starts";
        EXPECT_GT(Loudest(sound, musicStart, soundFrames), 1000);

        const std::vector<unsigned> frames = {0, c.fps, kSeconds * c.fps - 1};
        const std::vector<std::string> pictures = DecodePictures(out, frames);
        ASSERT_EQ(pictures.size(), frames.size());
        for (size_t i = 0; i < frames.size(); i++) {
            SCOPED_TRACE("frame " + std::to_string(frames[i]));
            const double own = PictureError(pictures[i], ToColours(screens.at(frames[i])));
            EXPECT_LT(own, kPictureMatch);
            for (unsigned other : {frames[i] - 1, frames[i] + 1}) {
                if (screens.count(other)) {
                    EXPECT_LT(own, PictureError(pictures[i], ToColours(screens.at(other))));
                }
            }
        }
    }
}

// Escape a second in, once the music has started: the last rendered frame,
// then the exit fade, one frame for each refresh its passes (as many as the
// palette's brightest channel) take, down to black but for the scroller's text,
// which the system keeps white; the music plays on in time all through it.
TEST_F(KzrCapture, QuitAtEndsTheVideoWithTheExitFade) {
    const unsigned kQuitFrame = 60;
    std::map<unsigned, HeadlessScreen> screens = ShowScreens({kQuitFrame - 1, kQuitFrame, kQuitFrame + 1});
    int passes = 0;
    for (const PALETTEENTRY& e : livePalette) passes = std::max({passes, int(e.peRed), int(e.peGreen), int(e.peBlue)});
    ASSERT_GT(passes, 0);
    const unsigned fadeRefreshes = UploadRefreshes(passes);
    Screen faded(kWidth * kHeight);
    for (size_t i = 0; i < faded.size(); i++) {
        const BYTE kept = screens.at(kQuitFrame).indices[i] == 255 ? 255 : 0;
        faded[i] = {kept, kept, kept, 0};
    }
    const std::vector<int16_t> song = Song(12);

    const fs::path out = dir / "fade.mp4";
    RunResult run = Capture(Quote(out.string()) + " --quit-at=1");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto streams = Probe(out);
    ASSERT_EQ(streams.size(), 2u);
    const unsigned lastFrame = kQuitFrame + fadeRefreshes;
    EXPECT_EQ(streams[0]["nb_read_frames"], std::to_string(lastFrame + 1));

    const unsigned middle = kQuitFrame + fadeRefreshes / 2;
    const std::vector<std::string> pictures = DecodePictures(out, {kQuitFrame, middle, lastFrame});
    ASSERT_EQ(pictures.size(), 3u);
    const double own = PictureError(pictures[0], ToColours(screens.at(kQuitFrame)));
    EXPECT_LT(own, kPictureMatch);
    EXPECT_LT(own, PictureError(pictures[0], ToColours(screens.at(kQuitFrame - 1))));
    EXPECT_LT(own, PictureError(pictures[0], ToColours(screens.at(kQuitFrame + 1))));
    EXPECT_LT(Brightness(pictures[1]), Brightness(pictures[0]));
    EXPECT_GT(Brightness(pictures[1]), Brightness(pictures[2]));
    EXPECT_LT(PictureError(pictures[2], faded), kPictureMatch) << "the video ends black, the text white";

    // The music keeps the time of the clock through the fade: from the Escape
    // to the end it is the song where the frames say it is.
    const std::vector<int16_t> sound = DecodeSound(out);
    const size_t musicStart = kMusicStartFrame * kRate / 60;
    const size_t quit = kQuitFrame * kRate / 60;
    const size_t fadeEnd = size_t(lastFrame) * kRate / 60;
    ASSERT_GE(sound.size() / 2, fadeEnd);
    EXPECT_LT(SoundError(sound, quit, song, quit - musicStart, fadeEnd - quit), kSoundMatch);
}

// On a terminal the bar is drawn in place with the frames done, of how many,
// and the rate, and the line is ended at the finish.
TEST_F(KzrCapture, ShowsProgressOnATerminal) {
    const std::string out = (dir / "bar.mkv").string();
    RunResult run = RunOnTerminal(KZR_CAPTURE, {out, "--seconds", "0.5"});
    const std::string& shown = run.out;
    ASSERT_EQ(run.exitCode, 0) << shown;
    EXPECT_EQ(shown.find("\r["), 0u) << shown;
    EXPECT_NE(shown.find("] 30/30 frames"), std::string::npos) << shown;
    EXPECT_NE(shown.find("frames/s"), std::string::npos) << shown;
    EXPECT_EQ(shown.back(), '\n');
}

TEST_F(KzrCapture, HelpAndVersionGoToStandardOutput) {
    RunResult help = RunIn(dir, Quote(KZR_CAPTURE) + " --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: kzr-capture OUT.mp4|OUT.mkv", 0), 0u) << help.out;
    for (const char* option : {"--seconds S", "--fps F", "--quit-at T", "--version", "CRF 18"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
    RunResult version = RunIn(dir, Quote(KZR_CAPTURE) + " --version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("kzr-capture ") + KZR_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

struct RefusalCase {
    const char* args;         // after the output file
    const char* file;         // the output file, in the test's directory unless it starts with '/'
    const char* environment;  // before the command; $DIR is the test's directory
    int exitCode;
    const char* says;
};

// Each refusal is one line on standard error, a non-zero exit and no file.
TEST_F(KzrCapture, RefusesWithOneLine) {
    const RefusalCase cases[] = {
        {"--fps 0", "a.mp4", "", 2, "--fps must be a whole number from 1 to 240"},
        {"--fps 241", "a.mp4", "", 2, "--fps must be"},
        {"--fps 29.97", "a.mp4", "", 2, "--fps must be"},
        {"--seconds 0", "a.mp4", "", 2, "--seconds must be a number above 0 and at most 86400"},
        {"--seconds 86401", "a.mp4", "", 2, "--seconds must be"},
        {"--quit-at 86401", "a.mp4", "", 2, "--quit-at must be a number from 0 to 86400"},
        {"--seconds x", "a.mp4", "", 2, "--seconds must be"},
        {"--seconds 0.001", "a.mp4", "", 2, "no whole frame"},
        {"--quit-at -1", "a.mp4", "", 2, "--quit-at must be a number from 0"},
        {"--seconds 3 --quit-at 3", "a.mp4", "", 2, "--quit-at must come before the end"},
        {"--seconds", "a.mp4", "", 2, "--seconds needs a value"},
        {"--frames 3", "a.mp4", "", 2, "unknown option '--frames'"},
        {"", "a.avi", "", 2, "must end in .mp4 or .mkv"},
        {"b.mp4", "a.mp4", "", 2, "one output file only"},
        {"--seconds 1", "/nonexistent-kzr/a.mp4", "", 1, "cannot write /nonexistent-kzr/a.mp4"},
        {"--seconds 1", "a.mkv", "PATH=\"$DIR/empty\"", 1, "ffmpeg not found"},
        {"--seconds 1", "a.mkv", "PATH=\"$DIR/failing\"", 1, "ffmpeg: Unknown encoder 'libx264'"},
    };
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "failing");
    std::ofstream(dir / "failing" / "ffmpeg") << "#!/bin/sh\necho \"Unknown encoder 'libx264'\" >&2\nexit 1\n";
    fs::permissions(dir / "failing" / "ffmpeg", fs::perms::owner_all);
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.args + " " + c.environment);
        const fs::path file = c.file[0] == '/' ? fs::path(c.file) : dir / c.file;
        std::string environment = c.environment;
        if (size_t at = environment.find("$DIR"); at != std::string::npos) environment.replace(at, 4, dir.string());
        RunResult run = Capture(Quote(file.string()) + " " + c.args, environment);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err.rfind("kzr-capture: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(file));
    }
}

}  // namespace
