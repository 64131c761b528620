// The mistakes people make with the tools, as a table each: swapped arguments,
// an output that is the input, files that are not modules, endings that name
// no format written here, a terminal for the sound, interruptions and a full
// disk. Each case has its exit status and its one line, leaves the input as it
// was and leaves no file behind. Then the signatures that are read, the effects
// the player ignores, and the one way every program takes its options.
#include <gtest/gtest.h>
#include <png.h>
#include <sndfile.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kzr_version.h"
#include "tests/player/module_fixture.h"
#include "tests/tools/tool_run.h"

// Runs the built programs as child processes in a test folder and judges them by exit status, by
// what they print and by the files they leave. A FixtureModule describes a song, BuildImage turns
// it into bytes, and WriteBytes puts them in the folder. Tool and ToolHere then run a program to
// its end through a shell line, RunOnTerminal does so on a terminal, and Start only launches it,
// so that a signal can be sent while it works. Cases in one loop share the folder, so leftovers of
// one case can affect the next.
extern char** environ;

namespace {

// The reference render must be longer than this, so that a file with no sound in it cannot serve
// as the one the others are compared with.
constexpr size_t kWavHeaderBytes = 44;
constexpr auto kPoll = std::chrono::milliseconds(5);
// The longest wait for a program's first bytes. It only bounds a failing run, since the wait ends
// as soon as data appears or the child exits.
constexpr auto kPatience = std::chrono::seconds(60);

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a program is started on it. An existing file is emptied first.
void WriteBytes(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string ImageText(const FixtureModule& module) {
    std::vector<uint8_t> image = BuildImage(module);
    return std::string(image.begin(), image.end());
}

// A short song on a looping sample.
FixtureModule Song() {
    FixtureModule module;
    module.title = "mistakes";
    // Position 0 plays pattern 0 and position 1, set on the next line, plays pattern 1.
    module.songLength = 2;
    module.orders[1] = 1;
    module.samples = {ConstantLoop(50, 64, 40)};
    // Eight notes in each pattern, on channel 0 in the first and channel 3 in the second. A cell
    // holds sample, period, effect and parameter; 214 is half of 428 and so sounds an octave
    // higher.
    for (int row = 0; row < 64; row += 8) {
        CellAt(&module, 0, row, 0) = {1, 428, 0, 0};
        CellAt(&module, 1, row, 3) = {1, 214, 0, 0};
    }
    return module;
}

// `size` bytes: `head` at `offset`, zeros elsewhere.
std::string Header(const std::string& head, size_t offset = 0, size_t size = 4096) {
    std::string bytes(size, '\0');
    // Overwrites as many bytes as `head` has, so the size stays as asked while `head` fits: "SCRM"
    // at 44 takes bytes 44 to 47.
    bytes.replace(offset, head.size(), head);
    return bytes;
}

// Counts newlines, so a text whose last line is not ended comes out one short.
int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// Every name in `dir`, hidden ones too.
std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Adds to the folder `dir` the ways to run a program in it. The arguments are one piece of shell
// text, added unquoted so that it can hold several, which means file names in it have to be quoted
// by Path or Quote first.
class ToolMistakes : public ToolTest {
protected:
    RunResult Tool(const char* program, const std::string& args) { return RunIn(dir, Quote(program) + " " + args); }
    // The same with the folder as the working directory, for names relative to it.
    RunResult ToolHere(const char* program, const std::string& args) {
        // With && the program does not start unless the cd succeeded, so relative names cannot end
        // up in some other folder.
        return RunIn(dir, "cd " + Quote(dir.string()) + " && " + Quote(program) + " " + args);
    }
    std::string Path(const std::string& name) const { return Quote((dir / name).string()); }
    // The files of the folder, beside the two the runs keep their output in.
    std::set<std::string> Files() const {
        std::set<std::string> names = Names(dir);
        names.erase("stdout");
        names.erase("stderr");
        return names;
    }
};

// A mistake: files laid out first (name, bytes; a name with " -> " is a link),
// the arguments, and what the tool says.
struct Mistake {
    const char* what;
    // For a link the bytes are left empty, as LayOut does not use them.
    std::vector<std::pair<std::string, std::string>> files;
    std::string args;  // file names stand as {name}
    // 2 for a mistake in the command line, 1 for a file that cannot be played or written. The test
    // also goes by the 2 to skip the run with --info.
    int status;
    // A "\n" at its end ties the text to the end of the line, so that nothing may follow it in the
    // message.
    std::string says;  // a part of the one line on stderr
};

// {name} as the file's path in `dir`, quoted for the shell or as a message says it.
std::string Expand(std::string text, const fs::path& dir, bool quoted = true) {
    // Each round replaces the first brace and searches again from the start, until none is left.
    // Each '{' needs its '}', and the folder's own path must hold no '{', or it would be expanded
    // in turn.
    for (size_t open; (open = text.find('{')) != std::string::npos;) {
        const size_t close = text.find('}', open);
        const std::string path = (dir / text.substr(open + 1, close - open - 1)).string();
        text.replace(open, close - open + 1, quoted ? Quote(path) : path);
    }
    return text;
}

std::vector<Mistake> RenderMistakes() {
    const std::string song = ImageText(Song());
    const std::string wav = Header("RIFF\x24\x10\x00\x00WAVEfmt ");
    FixtureModule cut = Song();
    // Only the signature changes, not the patterns: the refusal comes from the number in it, 33,
    // one above what the player mixes.
    cut.signature = "33CH";
    FixtureModule loud = Song();
    // Without a signature a file counts as a module only if its fields are plausible. This copy
    // and the next ones each put one field just outside its range: volume 65 of 64, finetune 16 of
    // 15, and a length of 129 or 0 positions.
    loud.signature = "";
    loud.samples[0].volume = 65;
    FixtureModule finetuned = Song();
    finetuned.signature = "";
    finetuned.samples[0].finetuneByte = 16;
    FixtureModule tooLong = Song();
    tooLong.signature = "";
    tooLong.songLengthByte = 129;
    FixtureModule noSong = Song();
    noSong.signature = "";
    noSong.songLengthByte = 0;
    FixtureModule bare = Song();
    bare.signature = "";
    std::string oldNoSamples = ImageText(bare);
    oldNoSamples.resize(oldNoSamples.size() - 40);  // 64 bytes of sample data, 24 left
    // Grown to at least 5000 bytes, well past offset 1080 where a signature stands, so that the
    // script is not merely too short to be a module.
    std::string script = "#!/bin/sh\n";
    while (script.size() < 5000) script += "echo 'a shell script is not a module'\n";
    // The literal is split after \x20 because a hex escape takes all hex digits that follow, and
    // the f of "ftyp" is one. The length of 32 is given since the text begins with NULs; it is
    // also the box size that the first four bytes state.
    const std::string mp4 = Header(std::string("\0\0\0\x20" "ftypisom\0\0\x02\0isomiso2avc1mp41", 32), 0, 3000);
    const std::string cantWrite = "the output's ending names its format, one of .wav, .flac, .ogg or .mp3";
    // The row cut short in its patterns keeps 1084 bytes up to the end of the signature and 1024
    // more, which is one pattern of 64 rows, 4 channels and 4 bytes a cell. The song's second
    // pattern is therefore missing.
    return {
        {"arguments swapped", {{"music.wav", wav}, {"song.mod", song}}, "{music.wav} {song.mod}", 2,
         "cannot write " + (std::string) "{song.mod}: " + cantWrite},
        {"the same file twice", {{"song.mod", song}}, "{song.mod} {song.mod}", 2, "itself: give another output file"},
        {"an output that links to the input", {{"song.mod", song}, {"link.wav -> song.mod", ""}},
         "{song.mod} {link.wav}", 2, "is the module"},
        {"an ending of no sound format", {{"song.mod", song}}, "{song.mod} {out.mod}", 2, cantWrite},
        {"no ending", {{"song.mod", song}}, "{song.mod} {out}", 2, cantWrite},
        {"a picture's ending", {{"song.mod", song}}, "{song.mod} {out.png}", 2, cantWrite},
        {"Opus, which this libsndfile writes only at other rates", {{"song.mod", song}}, "{song.mod} {out.opus}", 2,
         "does not write Opus at 44100 Hz; OUT may end in .wav, .flac, .ogg or .mp3"},
        {"an empty file", {{"empty.mod", ""}}, "{empty.mod} {out.wav}", 1, "{empty.mod}: an empty file\n"},
        {"an XM module", {{"x.mod", Header("Extended Module: song")}}, "{x.mod} {out.wav}", 1,
         "{x.mod}: an XM module, which this player does not play\n"},
        {"an S3M module", {{"s.mod", Header("SCRM", 44)}}, "{s.mod} {out.wav}", 1,
         "{s.mod}: an S3M module, which this player does not play\n"},
        {"an IT module", {{"i.mod", Header("IMPM")}}, "{i.mod} {out.wav}", 1,
         "{i.mod}: an IT module, which this player does not play\n"},
        {"an MTM module", {{"m.mod", Header("MTM\x10")}}, "{m.mod} {out.wav}", 1,
         "{m.mod}: an MTM module, which this player does not play\n"},
        {"a shell script", {{"sh.mod", script}}, "{sh.mod} {out.wav}", 1, "{sh.mod}: not a module\n"},
        {"an MP4 video", {{"v.mod", mp4}}, "{v.mod} {out.wav}", 1, "{v.mod}: not a module\n"},
        {"more channels than the player mixes", {{"c.mod", ImageText(cut)}}, "{c.mod} {out.wav}", 1,
         "{c.mod}: a module of 33 channels (33CH), which this player does not play: it mixes 1 to 32\n"},
        {"no signature, a volume above 64", {{"v.mod", ImageText(loud)}}, "{v.mod} {out.wav}", 1, "not a module\n"},
        {"no signature, a finetune above 15", {{"f.mod", ImageText(finetuned)}}, "{f.mod} {out.wav}", 1,
         "not a module\n"},
        {"no signature, a song of 129 positions", {{"l.mod", ImageText(tooLong)}}, "{l.mod} {out.wav}", 1,
         "not a module\n"},
        {"no signature, a song of no position", {{"n.mod", ImageText(noSong)}}, "{n.mod} {out.wav}", 1,
         "not a module\n"},
        {"no signature, most sample data missing", {{"d.mod", oldNoSamples}}, "{d.mod} {out.wav}", 1,
         "not a module\n"},
        {"a signed module cut short in its patterns", {{"p.mod", song.substr(0, 1084 + 1024)}}, "{p.mod} {out.wav}", 1,
         "{p.mod}: a module cut short"},
        {"a full disk", {{"song.mod", song}}, "{song.mod} /dev/full", 1, "cannot write: the disk is full\n"},
    };
}

// Expects a folder without these names, since create_symlink throws if the link already exists.
void LayOut(const fs::path& dir, const Mistake& m) {
    for (const auto& [name, bytes] : m.files) {
        // "link.wav -> song.mod" makes link.wav, with the text after the four characters of the
        // arrow as its target. The target is relative and so resolves in the link's own folder.
        if (size_t arrow = name.find(" -> "); arrow != std::string::npos)
            fs::create_symlink(name.substr(arrow + 4), dir / name.substr(0, arrow));
        else WriteBytes(dir / name, bytes);
    }
}

// Without an arrow find returns npos, and substr then gives the whole name.
std::string FileName(const std::string& laidOut) { return laidOut.substr(0, laidOut.find(" -> ")); }

TEST_F(ToolMistakes, KzrRenderRefusesEachMistakeInOneLineAndTouchesNothing) {
    for (const Mistake& m : RenderMistakes()) {
        SCOPED_TRACE(m.what);
        // Each mistake runs as a render and then with --info on its first argument alone: "{x.mod}
        // {out.wav}" is cut at the space to "{x.mod}". The cut comes before Expand, as the path
        // put in may itself contain spaces.
        for (const std::string& args : {Expand(m.args, dir), "--info " + Expand(m.args.substr(0, m.args.find(' ')), dir)}) {
            // --info reads the module only: the output's mistakes do not apply to it.
            if (args.starts_with("--info") && m.status == 2) continue;
            // The full disk is a mistake of the output too, but has status 1 like the unreadable
            // modules, so it is told apart by its message.
            if (args.starts_with("--info") && m.says.find("disk") != std::string::npos) continue;
            SCOPED_TRACE(args);
            // Starts each run from an empty folder; files from the case before would otherwise be
            // counted, or stand in the way of a link.
            fs::remove_all(dir);
            fs::create_directory(dir);
            LayOut(dir, m);
            // Taken after the layout and before the run, so that a file the tool adds or removes
            // makes the sets differ.
            const std::set<std::string> before = Files();
            RunResult run = Tool(KZR_RENDER, args);
            EXPECT_EQ(run.exitCode, m.status);
            EXPECT_EQ(CountLines(run.err), 1) << run.err;
            // Unquoted here, because the message gives the path bare while the command line needs
            // it quoted for the shell.
            const std::string says = Expand(m.says, dir, false);
            EXPECT_NE(run.err.find(says), std::string::npos) << run.err << " lacks " << says;
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(Files(), before) << "a file made or removed";
            for (const auto& [name, bytes] : m.files) {
                // A link has no bytes of its own to compare; it only has to be a link still, and
                // the file it names is checked under its own entry.
                if (name.find(" -> ") == std::string::npos) EXPECT_EQ(ReadAll(dir / FileName(name)), bytes) << name;
                else EXPECT_TRUE(fs::is_symlink(dir / FileName(name))) << name;
            }
        }
    }
}

TEST_F(ToolMistakes, MessagesNameTheFilesAsGiven) {
    WriteBytes(dir / "x.mod", Header("IMPM"));
    RunResult run = Tool(KZR_RENDER, Path("x.mod") + " " + Path("out.wav"));
    // Compares the whole line, where the table looks for a part of it: program name first, then
    // the path without the shell's quotes.
    EXPECT_EQ(run.err, "kzr-render: " + (dir / "x.mod").string() + ": an IT module, which this player does not play\n");
}

TEST_F(ToolMistakes, KzrRenderRefusesATerminalForTheSound) {
    WriteBytes(dir / "song.mod", ImageText(Song()));
    RunResult run = RunOnTerminal(KZR_RENDER, {(dir / "song.mod").string(), "-", "--seconds", "1"});
    EXPECT_EQ(run.exitCode, 2);
    // What reached the terminal comes back in run.out, the message included. The terminal turns
    // its "\n" into "\r\n", hence the ending.
    EXPECT_EQ(run.out,
              "kzr-render: standard output is a terminal: give an output file, or pipe it to a player "
              "(see kzr-render --help)\r\n");
    // The same terminal under a file name: the refusal must depend on what the output is, not on
    // its being written as "-".
    RunResult named = RunOnTerminal(KZR_RENDER, {(dir / "song.mod").string(), "/dev/stdout", "--seconds", "1"});
    EXPECT_EQ(named.exitCode, 2);
    EXPECT_EQ(named.out,
              "kzr-render: /dev/stdout is a terminal: give an output file, or pipe it to a player "
              "(see kzr-render --help)\r\n");
}

// Each ending gives its format, whatever its case; an existing file is replaced
// by a whole one and no temporary file stays.
struct EndingCase {
    const char* name;
    int major;  // libsndfile's major format read back
};

TEST_F(ToolMistakes, KzrRenderWritesTheFormatTheEndingNames) {
    const EndingCase cases[] = {{"a.wav", SF_FORMAT_WAV},  {"b.WAV", SF_FORMAT_WAV}, {"c.flac", SF_FORMAT_FLAC},
                                {"d.ogg", SF_FORMAT_OGG},  {"e.mp3", SF_FORMAT_MPEG}, {"f.Flac", SF_FORMAT_FLAC}};
    WriteBytes(dir / "song.mod", ImageText(Song()));
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // With this text in place, a run that reported success without replacing the file would
        // leave something that is no sound file, and the read below would fail.
        WriteBytes(dir / c.name, "an older file");
        RunResult run = Tool(KZR_RENDER, Path("song.mod") + " " + Path(c.name) + " --seconds 1");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        // Zeroed because libsndfile wants the format field to be 0 when it opens a file for
        // reading and then fills it in.
        SF_INFO info{};
        SNDFILE* file = sf_open((dir / c.name).c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // The mask keeps the container and drops the encoding inside it, which the table does not
        // state.
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.channels, 2);
        sf_close(file);
    }
    // The song and one file for each case are all that may remain, so a temporary file from any of
    // the runs would show here.
    std::set<std::string> expected = {"song.mod"};
    for (const EndingCase& c : cases) expected.insert(c.name);
    EXPECT_EQ(Files(), expected);
}

// A link to a file is followed: the file it names gets the sound, the link stays.
TEST_F(ToolMistakes, KzrRenderReplacesTheFileALinkNames) {
    WriteBytes(dir / "song.mod", ImageText(Song()));
    WriteBytes(dir / "real.wav", "old");
    // Mode 0640, which a newly created file does not usually get, so the check below shows that
    // the mode was carried over from the old file.
    fs::permissions(dir / "real.wav", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.wav", dir / "link.wav");
    ASSERT_EQ(Tool(KZR_RENDER, Path("song.mod") + " " + Path("link.wav") + " --seconds 1").exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(fs::status(dir / "real.wav").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "the replaced file keeps its permissions";
    EXPECT_EQ(ReadAll(dir / "real.wav").substr(0, 4), "RIFF");
    EXPECT_EQ(Files(), (std::set<std::string>{"song.mod", "real.wav", "link.wav"}));
}

// Starts `program` with `args`, its standard error into `errPath`.
pid_t Start(const char* program, std::vector<std::string> args, const fs::path& errPath) {
    args.insert(args.begin(), program);
    // Holds pointers into the strings of `args`, so it is filled only after the insert above,
    // which may move them. The null at the end is what the spawned program's argument list must
    // finish with.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Truncated at each start, so the file holds the messages of the latest child only.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = -1;
    // Returns without waiting. The caller has to collect the child with waitpid, as
    // WaitForTemporaryData does when it finds it already ended.
    posix_spawn(&child, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// True once a hidden file of `dir` (the temporary one) holds bytes.
bool WaitForTemporaryData(const fs::path& dir, pid_t child) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < until) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            std::error_code error;
            // The file may be renamed or removed between the listing and this call. file_size then
            // sets `error` and returns the largest value, which is above 0, so the check of
            // `error` has to follow.
            if (entry.path().filename().string()[0] == '.' && fs::file_size(entry.path(), error) > 0 && !error)
                return true;
        }
        // A child that has ended will write nothing more, so there is no point in waiting on. This
        // call also reaps it, and the callers therefore stop on false and do not wait for it
        // again.
        if (waitpid(child, nullptr, WNOHANG) == child) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return false;
}

struct Interruption {
    const char* output;
    int signal;
    // 128 plus the signal's number, as shells report it: SIGINT is 2 and gives 130, SIGTERM 15
    // gives 143, SIGHUP 1 gives 129.
    int status;
};

const Interruption kInterruptions[] = {
    {"out.wav", SIGINT, 130}, {"out.wav", SIGTERM, 143}, {"out.wav", SIGHUP, 129},
    {"out.flac", SIGINT, 130}, {"out.flac", SIGTERM, 143}, {"out.flac", SIGHUP, 129},
};

TEST_F(ToolMistakes, AnInterruptedRenderLeavesNoFileAndKeepsTheOldOne) {
    // A folder of its own for the render; the child's error file lies beside it in `dir` and stays
    // out of the list of names checked at the end.
    const fs::path work = dir / "work";
    fs::create_directory(work);
    WriteBytes(work / "song.mod", ImageText(Song()));
    for (const Interruption& c : kInterruptions) {
        SCOPED_TRACE(std::string(c.output) + " " + strsignal(c.signal));
        WriteBytes(work / c.output, "the old file");
        // An hour of sound: far longer than it takes to see the render start.
        pid_t child = Start(KZR_RENDER, {(work / "song.mod").string(), (work / c.output).string(), "--seconds", "3600"},
                            dir / "err");
        ASSERT_GT(child, 0);
        ASSERT_TRUE(WaitForTemporaryData(work, child)) << "the render did not start writing";
        // Sent only once the temporary file holds data, so there is something to clean up when the
        // signal arrives.
        kill(child, c.signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // True only if the program ended by itself. It must catch the signal, remove its temporary
        // file and exit with a status; ended by the signal's default action, it would do none of
        // this.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(ReadAll(dir / "err"), "kzr-render: interrupted\n");
        EXPECT_EQ(ReadAll(work / c.output), "the old file");
        // A temporary file left behind would appear here under its hidden name.
        EXPECT_EQ(Names(work), (std::set<std::string>{"song.mod", c.output}));
        // The next case may use another ending, and its list of names allows only the song and its
        // own output.
        fs::remove(work / c.output);
    }
}

TEST_F(ToolMistakes, AnInterruptedCaptureLeavesNoFileAndNoEncoder) {
    const fs::path work = dir / "work";
    fs::create_directory(work);
    // Ten minutes of capture, so that it is still running when the signal comes. No old file is
    // laid out here, and the folder must end up empty.
    pid_t child = Start(KZR_CAPTURE, {(work / "show.mp4").string(), "--seconds", "600"}, dir / "err");
    ASSERT_GT(child, 0);
    ASSERT_TRUE(WaitForTemporaryData(work, child)) << "the capture did not start writing";
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(ReadAll(dir / "err"), "kzr-capture: interrupted\n");
    // The encoder went with it: nothing writes the file again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Names(work).empty());
}

// kzr-shot: the colours as .png or .ppm, the indices as .pgm or .png, by the
// header each format starts with; every other pairing is refused.
struct ShotCase {
    std::string args;  // {out} is the output
    const char* out;
    int status;
    // Which of the two it is depends on the status: for 0 the file's start is compared, otherwise
    // the text is looked for in the error line.
    std::string starts;  // the file's first bytes, or a part of the line on stderr
};

TEST_F(ToolMistakes, KzrShotWritesTheFormatTheEndingNames) {
    const std::string png = "\x89PNG\r\n\x1a\n";
    const ShotCase cases[] = {
        {"0 {out}", "a.png", 0, png},
        {"0 {out}", "b.PPM", 0, "P6\n640 480\n255\n"},
        {"--indices 0 {out}", "c.pgm", 0, "P5\n640 480\n255\n"},
        {"--indices 0 {out}", "d.png", 0, png},
        {"0 {out}", "e.jpg", 2, "the output's ending names its format: .png or .ppm for the colours"},
        {"0 {out}", "f.pgm", 2, "the output's ending names its format: .png or .ppm for the colours"},
        {"--indices 0 {out}", "g.ppm", 2, "the output's ending names its format: .pgm or .png for the indices"},
    };
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(c.args + " " + c.out);
        std::string args = c.args;
        args.replace(args.find("{out}"), 5, Path(c.out));
        RunResult run = Tool(KZR_SHOT, args);
        EXPECT_EQ(run.exitCode, c.status) << run.err;
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(ReadAll(dir / c.out).substr(0, c.starts.size()), c.starts);
        } else {
            EXPECT_EQ(CountLines(run.err), 1) << run.err;
            EXPECT_NE(run.err.find(c.starts), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(dir / c.out));
        }
    }
    // Only the four accepted outputs exist after all the cases, so the refused ones left nothing,
    // not even under another name.
    EXPECT_EQ(Files(), (std::set<std::string>{"a.png", "b.PPM", "c.pgm", "d.png"}));
    // The greyscale PNG holds the indices the PGM holds.
    png_image image{};
    // libpng's simplified interface checks the version before it reads, and wants the rest of the
    // structure zeroed.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / "d.png").c_str()));
    EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_GRAY));
    // The format is left as the file gave it, grey with one byte a pixel, so the size comes to 640
    // * 480 = 307200 bytes. Setting another format here would have libpng convert the values.
    std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, which is how the PGM stores them too.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr));
    const std::string pgm = ReadAll(dir / "c.pgm");
    ASSERT_EQ(grey.size(), size_t(640 * 480));
    // The pixels are the last 307200 bytes of the PGM, so its header can be skipped without
    // parsing it.
    EXPECT_TRUE(std::string(grey.begin(), grey.end()) == pgm.substr(pgm.size() - grey.size()));
}

// A device without an ending takes WAV; /dev/full takes no byte of it.
TEST_F(ToolMistakes, AFullDiskIsOneLineInOurWords) {
    WriteBytes(dir / "song.mod", ImageText(Song()));
    RunResult run = Tool(KZR_RENDER, Path("song.mod") + " /dev/full --seconds 1");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "kzr-render: /dev/full: cannot write: the disk is full\n");
    EXPECT_EQ(Files(), (std::set<std::string>{"song.mod"}));
    // kzr-shot takes the format from the ending only.
    RunResult shot = Tool(KZR_SHOT, "0 /dev/full");
    // A status of 2, not 1: the missing ending is refused as a mistake in the command line before
    // the full device matters.
    EXPECT_EQ(shot.exitCode, 2);
    EXPECT_EQ(CountLines(shot.err), 1) << shot.err;
}

// The signatures of 4 channels play the song as M.K. does; the others give
// their channel count; a module without one plays as 15 samples.
struct SignatureCase {
    const char* signature;
    int channels;
};

TEST_F(ToolMistakes, TheSignaturesReadAndTheirChannels) {
    FixtureModule module = Song();
    // The fixture's default signature is M.K., and this render is the reference for the other
    // names of four channels.
    WriteBytes(dir / "mk.mod", ImageText(module));
    ASSERT_EQ(Tool(KZR_RENDER, Path("mk.mod") + " " + Path("mk.wav")).exitCode, 0);
    const std::string mk = ReadAll(dir / "mk.wav");
    ASSERT_GT(mk.size(), kWavHeaderBytes);
    const SignatureCase cases[] = {{"M!K!", 4}, {"4CHN", 4}, {"FLT4", 4}, {"2CHN", 2},  {"1CHN", 1},
                                   {"6CHN", 6}, {"8CHN", 8}, {"FLT8", 8}, {"12CH", 12}, {"32CH", 32}};
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.signature);
        FixtureModule signed_ = module;
        signed_.signature = c.signature;
        signed_.channels = c.channels;
        // The cells were laid out for four channels, so the patterns are dropped and built again
        // with the new count.
        signed_.patterns.clear();
        for (int row = 0; row < 64; row += 8) {
            CellAt(&signed_, 0, row, 0) = {1, 428, 0, 0};
            // With one or two channels there is no channel 3 to hold the second pattern's notes.
            // Those songs differ from the reference and are not compared with it.
            if (c.channels >= 4) CellAt(&signed_, 1, row, 3) = {1, 214, 0, 0};
        }
        // An empty cell in the last row, written so that pattern 1 exists even when no note went
        // into it; the song's second position plays it.
        CellAt(&signed_, 1, 63, 0) = {};
        WriteBytes(dir / "s.mod", ImageText(signed_));
        RunResult info = Tool(KZR_RENDER, "--info " + Path("s.mod"));
        ASSERT_EQ(info.exitCode, 0) << info.err;
        // The comma after the number belongs to the search, so a count of 1 is not found in 12.
        EXPECT_NE(info.out.find("\"signature\": \"" + std::string(c.signature) + "\",\n  \"channels\": " +
                                std::to_string(c.channels) + ","),
                  std::string::npos)
            << info.out;
        ASSERT_EQ(Tool(KZR_RENDER, Path("s.mod") + " " + Path("s.wav")).exitCode, 0);
        if (c.channels == 4) {
            // Compared inside EXPECT_TRUE, so a difference prints the message and not two whole
            // sound files.
            EXPECT_TRUE(ReadAll(dir / "s.wav") == mk) << "differs from the M.K. render";
        }
    }
    FixtureModule old = module;
    old.signature = "";
    WriteBytes(dir / "old.mod", ImageText(old));
    RunResult info = Tool(KZR_RENDER, "--info " + Path("old.mod"));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // A module without a signature has 15 samples, and the slots reported are one more.
    EXPECT_NE(info.out.find("\"signature\": null,\n  \"channels\": 4,\n  \"sampleSlots\": 16,"), std::string::npos);
}

// The intro's own music: its M!K! and 4CHN copies render as it does.
TEST_F(ToolMistakes, TheIntrosMusicUnderTheOtherFourChannelSignatures) {
    std::string music = ReadAll(KZR_MUSIC_MODULE);
    // The signature follows 20 bytes of title, 31 sample headers of 30 bytes, and 130 bytes for
    // the song length, one more byte and 128 orders: 20 + 930 + 130 = 1080.
    ASSERT_EQ(music.substr(1080, 4), "M.K.");
    ASSERT_EQ(Tool(KZR_RENDER, Quote(KZR_MUSIC_MODULE) + " " + Path("mk.wav") + " --seconds 20").exitCode, 0);
    for (const char* signature : {"M!K!", "4CHN"}) {
        SCOPED_TRACE(signature);
        // Swaps four bytes in place and nothing else, so any difference in sound could come only
        // from how the signature is read.
        music.replace(1080, 4, signature);
        WriteBytes(dir / "copy.mod", music);
        ASSERT_EQ(Tool(KZR_RENDER, Path("copy.mod") + " " + Path("copy.wav") + " --seconds 20").exitCode, 0);
        EXPECT_TRUE(ReadAll(dir / "copy.wav") == ReadAll(dir / "mk.wav"));
    }
    RunResult info = Tool(KZR_RENDER, "--info " + Quote(KZR_MUSIC_MODULE));
    EXPECT_NE(info.out.find("\n  \"ignoredEffects\": [],\n"), std::string::npos) << info.out;
}

// Pattern delay, pattern loop, retrigger and note delay: the player does
// nothing with them, --info names them, a render warns once and is the same
// as without the warning.
TEST_F(ToolMistakes, EffectsThePlayerIgnoresAreNamed) {
    FixtureModule module = Song();
    // Under effect E the parameter's high digit picks the command and the low digit is its value:
    // 0xE2 is EE with 2, 0x61 is E6 with 1.
    CellAt(&module, 0, 4, 1) = {0, 0, 0xE, 0xE2};
    CellAt(&module, 1, 9, 2) = {0, 0, 0xE, 0x61};
    CellAt(&module, 1, 10, 1) = {1, 428, 0xE, 0x93};
    CellAt(&module, 0, 20, 3) = {1, 428, 0xE, 0xD2};
    CellAt(&module, 0, 21, 3) = {1, 428, 0xE, 0xC2};  // note cut: played
    module.orders[2] = 2;                             // stored, but past the song's 2 positions
    CellAt(&module, 2, 0, 0) = {0, 0, 0x8, 0x80};
    WriteBytes(dir / "fx.mod", ImageText(module));
    RunResult info = Tool(KZR_RENDER, "--info " + Path("fx.mod"));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // Sorted, not in the order played: EE comes first in the song, at row 4, and last in the list.
    // EC is absent because the player does carry it out.
    EXPECT_NE(info.out.find("\n  \"ignoredEffects\": [\"E6\",\"E9\",\"ED\",\"EE\"],\n"), std::string::npos)
        << info.out;
    EXPECT_EQ(info.err, "");
    RunResult run = Tool(KZR_RENDER, Path("fx.mod") + " " + Path("fx.wav"));
    // The ignored effects are a warning only, so the render still succeeds.
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "kzr-render: " + (dir / "fx.mod").string() +
                           ": warning: the song uses effects this player ignores (E6 E9 ED EE): its timing and "
                           "sound will differ from other players'\n");
    // The same cells with effect 0 and parameter 0 play the same.
    FixtureModule plain = module;
    // The first two cells held nothing but the effect and become empty; the other two keep sample
    // and period and lose only the effect. The note cut stays in both songs, since removing it
    // would change the sound.
    CellAt(&plain, 0, 4, 1) = {};
    CellAt(&plain, 1, 9, 2) = {};
    CellAt(&plain, 1, 10, 1) = {1, 428, 0, 0};
    CellAt(&plain, 0, 20, 3) = {1, 428, 0x0, 0x0};
    WriteBytes(dir / "plain.mod", ImageText(plain));
    RunResult plainRun = Tool(KZR_RENDER, Path("plain.mod") + " " + Path("plain.wav"));
    ASSERT_EQ(plainRun.exitCode, 0);
    EXPECT_EQ(plainRun.err, "") << "effect 8 of an unplayed pattern is not named";
    EXPECT_TRUE(ReadAll(dir / "plain.wav") == ReadAll(dir / "fx.wav"));
}

// Every program takes its options one way.
struct Program {
    const char* path;
    const char* name;
    // The status for a mistake in the command line: 1 for kzr-run, 2 for the others.
    int usageStatus;
    // Null where the table names no such option; the check for a missing value is then skipped.
    const char* valued;  // an option that takes a value
};

const Program kPrograms[] = {
    {KZR_RENDER, "kzr-render", 2, "--seconds"},
    {KZR_SHOT, "kzr-shot", 2, nullptr},
    {KZR_CAPTURE, "kzr-capture", 2, "--fps"},
    {KZR_RUN, "kzr-run", 1, "--frames"},
    {KZR_KZR, "kzr", 2, nullptr},
    {KZR_MAKE_LOGO, "kzr-make-logo", 2, nullptr},
    {KZR_MAKE_MUSIC, "kzr-make-music", 2, nullptr},
    {KZR_MAKE_ICON, "kzr-make-icon", 2, nullptr},
};

// Run in the test's folder, which must stay empty: no option is taken for a file's name.
TEST_F(ToolMistakes, EveryProgramTakesItsOptionsOneWay) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        for (const char* help : {"-h", "--help"}) {
            RunResult run = ToolHere(p.path, help);
            EXPECT_EQ(run.exitCode, 0);
            // rfind with position 0 can match only at the very start, so this tests that the text
            // begins with the usage line.
            EXPECT_EQ(run.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << run.out;
            EXPECT_EQ(run.err, "");
        }
        for (const char* version : {"-V", "--version"}) {
            RunResult run = Tool(p.path, version);
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_EQ(run.out, std::string(p.name) + " " + KZR_VERSION + "\n");
        }
        RunResult unknown = Tool(p.path, "--x");
        EXPECT_EQ(unknown.exitCode, p.usageStatus);
        EXPECT_EQ(unknown.err, std::string(p.name) + ": unknown option '--x' (see " + p.name + " --help)\n");
        EXPECT_EQ(unknown.out, "");
        if (p.valued) {
            // The option stands last on the command line, so no argument is left to be its value.
            RunResult missing = Tool(p.path, p.valued);
            EXPECT_EQ(missing.exitCode, p.usageStatus);
            EXPECT_EQ(missing.err, std::string(p.name) + ": " + p.valued + " needs a value (see " + p.name + " --help)\n");
        }
    }
    EXPECT_EQ(Files(), std::set<std::string>{});
}

// The icon's size is a whole number from 16 to 1024, nothing around it; a refusal writes no file.
TEST_F(ToolMistakes, KzrMakeIconRefusesEverySizeOutsideItsRange) {
    // 15 and 1025 lie one step outside the range. The inner quotes are for the shell: the program
    // receives " 64" with its leading space, and an empty argument for the last one.
    for (const char* size : {"15", "1025", "+64", "' 64'", "64px", "abc", "''"}) {
        SCOPED_TRACE(size);
        RunResult run = ToolHere(KZR_MAKE_ICON, Quote(KZR_LOGO_PCX) + " " + size + " icon.png");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err.rfind("kzr-make-icon: the size must be a whole number from 16 to 1024, not '", 0), 0u)
            << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
    // Checked before the accepted sizes run, as those do write icon.png into the same folder.
    EXPECT_EQ(Files(), std::set<std::string>{});
    // Both ends of the range are allowed.
    for (const char* size : {"16", "1024"}) {
        RunResult made = ToolHere(KZR_MAKE_ICON, Quote(KZR_LOGO_PCX) + " " + size + " icon.png");
        EXPECT_EQ(made.exitCode, 0) << made.err;
        // A PNG file begins with the byte 0x89, so the letters stand at positions 1 to 3.
        EXPECT_EQ(ReadAll(dir / "icon.png").substr(1, 3), "PNG");
    }
}

TEST_F(ToolMistakes, TwoDashesEndTheOptions) {
    WriteBytes(dir / "-song.mod", ImageText(Song()));
    // --seconds comes before the two dashes and still counts; the names after them are taken as
    // files although they start with '-'.
    RunResult run = ToolHere(KZR_RENDER, "--seconds 1 -- -song.mod -out.wav");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(dir / "-out.wav").substr(0, 4), "RIFF");
    RunResult info = ToolHere(KZR_RENDER, "--info -- -song.mod");
    EXPECT_EQ(info.exitCode, 0) << info.err;
    // Without the two dashes the same name is read as an option and refused, even though a file of
    // that name exists in the folder.
    RunResult refused = ToolHere(KZR_RENDER, "--info -song.mod");
    EXPECT_EQ(refused.err, "kzr-render: unknown option '-song.mod' (see kzr-render --help)\n");
}

}  // namespace
