// kzr-make-music: synthesizes the intro's instruments, composes its song and
// writes both as a four-channel tracker module (31-sample layout, "M.K.").
//   kzr-make-music OUT.mod
// Everything comes from the constants and tables below, so the same program
// always writes the same bytes.
//
// The song, in A minor at speed 6 and tempo 125 (a row is a sixteenth note,
// 0.12 s; a pattern is four bars):
//   intro    pad swelling in over Am F C G, hats, soft bass and chip chords
//   build    four-on-the-floor kick, pulsing bass, syncopated chip arpeggios
//   verse a  full beat, the lead's verse melody
//   verse b  its answer, bending up into the chorus
//   chorus a the hook, over low chip chords in eighths
//   chorus b the hook's answer, falling off at the end
//   bridge a F G Em Am, half-time beat, gliding lead, the pad back
//   bridge b F G E E, snare roll and a slowing tempo into the drop
//   chorus c the hook with arpeggio ornaments, back at speed 6
//   chorus b again, then the outro: an echo of the hook fading into the intro
// Channels: 0 drums (left), 1 bass (right), 2 lead or chip (right),
// 3 pad or low chip chords (left).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string_view>
#include <vector>

#include "kzr_version.h"
#include "tools/common/made_file.h"

namespace {

const Program kMaker = {"kzr-make-music", KZR_VERSION,
                        "usage: kzr-make-music OUT.mod\n"
                        "Synthesizes the intro's instruments, composes its song and writes both as a\n"
                        "four-channel module.\n",
                        2};

// ---- Module layout --------------------------------------------------------

constexpr int kChannels = 4;
constexpr int kRowsPerPattern = 64;
constexpr int kRowsPerBar = 16;  // four beats of four rows
constexpr int kBarsPerPattern = kRowsPerPattern / kRowsPerBar;
constexpr int kSampleHeaders = 31;
constexpr int kTitleBytes = 20;
constexpr int kSampleNameBytes = 22;
constexpr int kOrderSlots = 128;
constexpr uint8_t kRestartByte = 0x7F;  // not read by the player; the customary value
constexpr char kSignature[] = "M.K.";
constexpr char kTitle[] = "morvath";
constexpr int kMaxSampleBytes = 131070;  // the 16-bit length field counts words

// ---- Pitch ----------------------------------------------------------------

constexpr double kAmigaClock = 3579545.25;  // playback rate in Hz = clock / period
constexpr int kBasePeriod = 428;            // C-2: a sample plays back at the rate it was made for
constexpr double kBaseRate = kAmigaClock / kBasePeriod;  // about 8363 Hz

// Finetune-0 periods from C-1 to B-3; the song keeps to F-1 (640) .. A#3 (120).
constexpr int kNotePeriods[36] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};
constexpr int kLowestNotePeriod = 640;
constexpr int kHighestNotePeriod = 120;

// ---- Instruments ----------------------------------------------------------

// Sample numbers, as they appear (in hex) in the cells below.
enum Instrument {
    kKick = 1,   // 01
    kSnare,      // 02
    kClosedHat,  // 03
    kOpenHat,    // 04
    kCrash,      // 05 a crash cymbal over a kick, for downbeats
    kBass,       // 06
    kChip,       // 07 square wave for arpeggio chords
    kLead,       // 08 pulse-width-modulated lead
    kPad,        // 09 the one looping sample
};

// Drums are always played at A-3, so they are made for the rate of that note.
constexpr int kDrumPeriod = 127;
constexpr double kDrumRate = kAmigaClock / kDrumPeriod;  // about 28185 Hz

// Melodic samples are tuned by their cycle length: a waveform of N samples per
// cycle sounds kBaseRate / N Hz at C-2, so with N a power of two every note
// name sounds its own pitch class, in some octave, in every instrument.
constexpr int kBassCycle = 128;  // C-2 sounds C2 (65 Hz)
constexpr int kPadCycle = 64;    // C-2 sounds C3
constexpr int kChipCycle = 32;   // C-2 sounds C4
constexpr int kLeadCycle = 32;

// ---- Cells ----------------------------------------------------------------

struct Cell {
    int sample = 0;
    int period = 0;  // 0 = no note
    int effect = 0;
    int param = 0;
};

using Bar = std::array<Cell, kRowsPerBar>;
using BarText = std::array<const char*, kRowsPerBar>;
using Track = std::array<Bar, kBarsPerPattern>;  // one channel of one pattern
using Pattern = std::array<Track, kChannels>;

// The song is fixed data: a malformed cell or step string is a mistake in
// this file, reported before anything is written.
[[noreturn]] void BadData(const char* what, std::string_view text) {
    std::fprintf(stderr, "kzr-make-music: bad %s \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
    std::exit(1);
}

[[noreturn]] void BadCell(std::string_view text) { BadData("cell", text); }

// Step strings give one character per row of a bar, each from the given set.
void CheckSteps(std::string_view steps, std::string_view allowed) {
    if (steps.size() != kRowsPerBar || steps.find_first_not_of(allowed) != std::string_view::npos) {
        BadData("step string", steps);
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "A-2", "C#3" or "---" (no note) to a period; -1 when malformed or out of range.
int ParseNote(std::string_view note) {
    if (note == "---") return 0;
    if (note.size() != 3) return -1;
    constexpr std::string_view kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
    size_t name = kNames.find(note.substr(0, 2));
    int octave = note[2] - '0';
    if (name == std::string_view::npos || name % 2 || octave < 1 || octave > 3) return -1;
    int period = kNotePeriods[(octave - 1) * 12 + static_cast<int>(name / 2)];
    if (period > kLowestNotePeriod || period < kHighestNotePeriod) return -1;
    return period;
}

// A cell as a tracker shows it: "A-2 08 C20" is note A-2, sample 08 and effect C
// with parameter 0x20 (sample and parameter in hex); "---", "--" and "---"
// leave a field empty, and "." is an empty cell.
Cell ParseCell(std::string_view text) {
    Cell cell;
    if (text == ".") return cell;
    if (text.size() != 10 || text[3] != ' ' || text[6] != ' ') BadCell(text);
    cell.period = ParseNote(text.substr(0, 3));
    if (cell.period < 0) BadCell(text);
    if (text.substr(4, 2) != "--") {
        int high = HexDigit(text[4]), low = HexDigit(text[5]);
        if (high < 0 || low < 0) BadCell(text);
        cell.sample = high * 16 + low;
    }
    if (text.substr(7, 3) != "---") {
        int effect = HexDigit(text[7]), high = HexDigit(text[8]), low = HexDigit(text[9]);
        if (effect < 0 || high < 0 || low < 0) BadCell(text);
        cell.effect = effect;
        cell.param = high * 16 + low;
    }
    return cell;
}

// ---- Bar builders -----------------------------------------------------------

Bar Silence() { return Bar{}; }

Bar Text(const BarText& text) {
    Bar bar;
    for (int row = 0; row < kRowsPerBar; row++) bar[row] = ParseCell(text[row]);
    return bar;
}

// A bar of one repeated cell: 'x' strikes it, '-' holds it (keeps its effect
// going without a new note) and '.' leaves the row empty.
Bar Rhythm(const char* strike, const char* hold, std::string_view steps) {
    CheckSteps(steps, "x-.");
    Cell struck = ParseCell(strike), held = ParseCell(hold);
    Bar bar;
    for (int row = 0; row < kRowsPerBar; row++) {
        if (steps[row] == 'x') bar[row] = struck;
        else if (steps[row] == '-') bar[row] = held;
    }
    return bar;
}

// One cell at the top of the bar and nothing after it.
Bar Held(const char* cell) { return Rhythm(cell, ".", "x..............."); }

Bar With(Bar bar, int row, const char* cell) {
    bar[row] = ParseCell(cell);
    return bar;
}

// Drum steps: one character per row.
struct DrumStep {
    char step;
    const char* cell;
};
constexpr char kDrumSteps[] = "KkSsHhoX.";
constexpr DrumStep kDrumKit[] = {
    {'K', "A-3 01 ---"},  // kick
    {'k', "A-3 01 C28"},  // soft kick
    {'S', "A-3 02 ---"},  // snare
    {'s', "A-3 02 C14"},  // ghost snare
    {'H', "A-3 03 ---"},  // closed hat
    {'h', "A-3 03 C12"},  // soft closed hat
    {'o', "A-3 04 ---"},  // open hat
    {'X', "A-3 05 ---"},  // crash over a kick
};

Bar Groove(std::string_view steps) {
    CheckSteps(steps, kDrumSteps);
    Bar bar;
    for (int row = 0; row < kRowsPerBar; row++) {
        for (const DrumStep& drum : kDrumKit) {
            if (drum.step == steps[row]) bar[row] = ParseCell(drum.cell);
        }
    }
    return bar;
}

// The bass notes of a chord, and riffs over them: 'R' root, 'O' octave, 'F'
// fifth, in lower case played softer; '.' empty.
struct BassChord {
    const char* root;
    const char* fifth;
    const char* octave;
};
constexpr int kEffectSetVolume = 0xC;
constexpr int kSoftBassVolume = 0x20;

Bar BassRiff(std::string_view riff, const BassChord& chord) {
    CheckSteps(riff, "RrFfOo.");
    Bar bar;
    for (int row = 0; row < kRowsPerBar; row++) {
        const char* note = nullptr;
        switch (riff[row] | 0x20) {  // lower case
            case 'r': note = chord.root; break;
            case 'f': note = chord.fifth; break;
            case 'o': note = chord.octave; break;
            default: continue;
        }
        int period = ParseNote(note);
        if (period <= 0) BadCell(note);
        bar[row] = Cell{kBass, period, 0, 0};
        if (riff[row] >= 'a') bar[row] = Cell{kBass, period, kEffectSetVolume, kSoftBassVolume};
    }
    return bar;
}

// The last two rows of a G bar glide the bass up to the next bar's A.
Bar GlideToA(Bar bar) { return With(With(bar, 14, "A-1 -- 306"), 15, "--- -- 300"); }

// ---- The song -----------------------------------------------------------------

// Drums, one step per row from kDrumKit.
constexpr char kHatsIntro[] = "..h...h...h...h.";
constexpr char kHatsIntroEnd[] = "..h...h...h.h.hh";
constexpr char kFourOnFloor[] = "K.h.K.h.K.h.K.h.";
constexpr char kFourOnFloorFill[] = "K.h.K.h.K.h.SsSS";
constexpr char kVerseBeat[] = "K.h.S.h.K.hKS.h.";
constexpr char kVerseFill[] = "K.h.S.h.K.hKS.SS";
constexpr char kChorusBeat[] = "K.H.S.HKK.H.S.Ho";
constexpr char kChorusCrash[] = "X.H.S.HKK.H.S.Ho";
constexpr char kChorusFill[] = "K.H.S.HKK.HsSsSS";
constexpr char kHalfTime[] = "K.h.h.h.S.h.h.hk";
constexpr char kHalfTimeFill[] = "K.h.h.h.S.h.SsSS";
constexpr char kOutroBeat[] = "k...h...k...h...";
constexpr char kOutroHats[] = "....h.......h...";

// Snare roll growing louder while the tempo slows (see kBassRitardando).
constexpr BarText kSnareRoll = {
    "A-3 02 C14", ".",          "A-3 02 C18", ".",
    "A-3 02 C1C", ".",          "A-3 02 C20", ".",
    "A-3 02 C24", "A-3 02 C26", "A-3 02 C28", "A-3 02 C2A",
    "A-3 02 C2C", "A-3 02 C30", "A-3 02 C34", "A-3 02 C38",
};

// Bass.
constexpr BassChord kBassAm = {"A-1", "E-2", "A-2"};
constexpr BassChord kBassF = {"F-1", "C-2", "F-2"};
constexpr BassChord kBassC = {"C-2", "G-2", "C-3"};
constexpr BassChord kBassG = {"G-1", "D-2", "G-2"};
constexpr BassChord kBassE = {"E-2", "B-2", "E-3"};

constexpr char kRiffIntro[] = "r...............";
constexpr char kRiffPulse[] = "R.R.R.O.R.R.R.O.";
constexpr char kRiffVerse[] = "R..r..O.R..rF.o.";
constexpr char kRiffOctaves[] = "R.O.R.O.R.O.R.O.";
constexpr char kRiffHalfTime[] = "R.........r.o...";

// Last bar of bridge b: the tempo slows to speed 7, then 8, for the drop.
constexpr BarText kBassRitardando = {
    "E-2 06 ---", ".", ".", ".",
    ".",          ".", ".", ".",
    "E-2 06 F07", ".", ".", ".",
    "--- -- F08", ".", ".", ".",
};

// Chip chords: arpeggios 037 (minor) and 047 (major), struck in these rhythms.
constexpr char kStabsDotted[] = "x-----x-----x---";
constexpr char kStabsDottedEnd[] = "x-----x-----x-x-";
constexpr char kStabsTresillo[] = "x--x--x-x--x--x-";
constexpr char kStabsEighths[] = "x-x-x-x-x-x-x-x-";
constexpr char kStabsSixteenths[] = "x-xx-xx-x-xx-xx-";
constexpr char kSustain[] = "x---------------";

// Pad: swells in the intro, and chord changes as notes with effect C and no
// sample number, which keep the pad playing at the new pitch.
constexpr BarText kPadSwellAm = {
    "A-2 09 C04", ".", ".", ".",
    "--- -- A10", ".", ".", ".",
    "--- -- A10", ".", ".", ".",
    "--- -- A10", ".", ".", ".",
};
constexpr BarText kPadSwellF = {
    "F-2 -- C14", ".", ".", ".",
    "--- -- A10", ".", ".", ".",
    "--- -- A10", ".", ".", ".",
    ".",          ".", ".", ".",
};
constexpr BarText kPadSwellE = {
    ".",          ".", ".", ".",
    "--- -- A10", ".", ".", ".",
    "--- -- A10", ".", ".", ".",
    "--- -- A10", ".", ".", ".",
};
constexpr BarText kPadFadeC = {
    "C-3 -- C18", ".", ".", ".",
    ".",          ".", ".", ".",
    "--- -- A01", ".", ".", ".",
    "--- -- A01", ".", ".", ".",
};
constexpr BarText kPadFadeG = {
    "G-2 -- C10", ".", ".", ".",
    ".",          ".", "--- -- A01", ".",
    ".",          ".", ".", ".",
    "--- -- A01", ".", ".", ".",
};

// Lead, verse: A4 .. F5, vibrato on the long notes.
constexpr BarText kVerseAm = {
    "A-2 08 ---", ".",          ".",          ".",
    "C-3 08 ---", ".",          "B-2 08 ---", ".",
    "A-2 08 ---", ".",          "--- -- 452", "--- -- 452",
    "--- -- 452", "--- -- A02", "E-2 08 C20", ".",
};
constexpr BarText kVerseF = {
    "F-2 08 ---", ".",          ".",          ".",
    "A-2 08 ---", ".",          "G-2 08 ---", ".",
    "F-2 08 ---", ".",          "--- -- 452", "--- -- 452",
    "--- -- 452", "--- -- A02", "E-2 08 C20", ".",
};
constexpr BarText kVerseC = {
    "G-2 08 ---", ".",          ".",          ".",
    "E-2 08 ---", ".",          "G-2 08 ---", ".",
    "C-3 -- 308", "--- -- 300", "--- -- 452", "--- -- 452",
    "--- -- 452", "--- -- 452", "--- -- 452", "--- -- A02",
};
constexpr BarText kVerseG = {
    "B-2 08 ---", ".",          ".",          "C-3 08 C20",
    "D-3 08 ---", ".",          "--- -- 452", "--- -- 452",
    "G-2 -- 308", "--- -- 300", "--- -- 300", "--- -- 452",
    "--- -- 452", "--- -- 452", "--- -- A04", "--- -- A04",
};
constexpr BarText kAnswerF = {
    "F-2 08 ---", ".",          ".",          ".",
    "A-2 08 ---", ".",          "C-3 08 ---", ".",
    "F-3 08 ---", ".",          "--- -- 441", "--- -- 441",
    "--- -- 441", "--- -- A02", "E-3 08 C20", ".",
};
constexpr BarText kAnswerC = {
    "E-3 08 ---", ".",          ".",          ".",
    "D-3 08 ---", ".",          "C-3 08 ---", ".",
    "D-3 08 ---", ".",          "E-3 08 ---", ".",
    "--- -- 441", "--- -- 441", "--- -- 441", "--- -- A02",
};
// Ends bending B4 up to the chorus's C5 (portamento up).
constexpr BarText kAnswerG = {
    "D-3 08 ---", ".",          "--- -- 441", "--- -- 441",
    "--- -- 441", "--- -- A02", "B-2 08 ---", ".",
    "G-2 08 ---", ".",          "A-2 08 ---", ".",
    "B-2 08 ---", ".",          "--- -- 101", "--- -- 101",
};

// Lead, the hook: a 3+3+2 figure and a long note, climbing by thirds.
constexpr BarText kHookAm = {
    "C-3 08 ---", ".",          ".",          "B-2 08 ---",
    ".",          ".",          "C-3 08 ---", ".",
    "E-3 08 ---", ".",          ".",          "--- -- 451",
    "--- -- 451", "--- -- 451", "--- -- 451", "--- -- A02",
};
constexpr BarText kHookF = {
    "A-2 08 ---", ".",          ".",          "G-2 08 ---",
    ".",          ".",          "A-2 08 ---", ".",
    "C-3 08 ---", ".",          ".",          "--- -- 452",
    "--- -- 452", "--- -- 452", "--- -- 452", "--- -- A02",
};
constexpr BarText kHookC = {
    "E-3 08 ---", ".",          ".",          "D-3 08 ---",
    ".",          ".",          "E-3 08 ---", ".",
    "G-3 08 ---", ".",          ".",          "--- -- 451",
    "--- -- 451", "--- -- 451", "--- -- 451", "--- -- A02",
};
constexpr BarText kHookG = {
    "D-3 08 ---", ".",          ".",          "C-3 08 ---",
    ".",          ".",          "D-3 08 ---", ".",
    "B-2 08 ---", ".",          ".",          "--- -- 452",
    "--- -- 452", "--- -- 452", "--- -- A04", "--- -- A04",
};
// The hook's answer: a glide up to A5, a run down, a fall-off at the end.
constexpr BarText kHookAnswerAm = {
    "C-3 08 ---", ".",          ".",          "B-2 08 ---",
    ".",          ".",          "C-3 08 ---", ".",
    "E-3 08 ---", ".",          ".",          ".",
    "A-3 -- 310", "--- -- 451", "--- -- 451", "--- -- 451",
};
constexpr BarText kHookAnswerF = {
    "A-3 08 ---", ".",          "--- -- 451", "--- -- 451",
    "G-3 08 ---", ".",          "F-3 08 ---", ".",
    "E-3 08 ---", ".",          ".",          ".",
    "C-3 08 ---", ".",          "--- -- 452", "--- -- 452",
};
constexpr BarText kHookAnswerC = {
    "E-3 08 ---", ".",          ".",          "D-3 08 ---",
    ".",          ".",          "E-3 08 ---", ".",
    "G-3 08 ---", ".",          ".",          "--- -- 451",
    "--- -- 451", "--- -- 451", "A-3 08 C20", ".",
};
constexpr BarText kHookAnswerG = {
    "G-3 08 ---", ".",          "--- -- 451", "--- -- 451",
    "F-3 08 ---", ".",          "E-3 08 ---", ".",
    "D-3 08 ---", ".",          "--- -- 452", "--- -- 452",
    "--- -- 452", "--- -- 203", "--- -- 203", "--- -- A08",
};
// The last chorus: back to speed 6, glides into the long notes, and the long
// notes turned into arpeggiated chords (F over C5, G over B4).
constexpr BarText kDropAm = {
    "C-3 08 F06", ".",          ".",          "B-2 08 ---",
    ".",          ".",          "C-3 08 ---", ".",
    "E-3 -- 310", ".",          ".",          "--- -- 451",
    "--- -- 451", "--- -- 451", "--- -- 451", "--- -- A02",
};
constexpr BarText kDropF = {
    "A-2 08 ---", ".",          ".",          "G-2 08 ---",
    ".",          ".",          "A-2 08 ---", ".",
    "C-3 08 ---", "--- -- 059", "--- -- 059", "--- -- 059",
    "--- -- 059", "--- -- 059", "--- -- 059", "--- -- 059",
};
constexpr BarText kDropC = {
    "E-3 08 ---", ".",          ".",          "D-3 08 ---",
    ".",          ".",          "E-3 08 ---", ".",
    "G-3 -- 308", ".",          ".",          "--- -- 451",
    "--- -- 451", "--- -- 451", "--- -- 451", "--- -- A02",
};
constexpr BarText kDropG = {
    "D-3 08 ---", ".",          ".",          "C-3 08 ---",
    ".",          ".",          "D-3 08 ---", ".",
    "B-2 08 ---", "--- -- 038", "--- -- 038", "--- -- 038",
    "--- -- 038", "--- -- 038", "--- -- A04", "--- -- A04",
};

// Lead, bridge: long notes joined by tone portamento, and a legato line
// (notes with effect C and no sample number).
constexpr BarText kBridgeF = {
    "A-2 08 ---", ".",          ".",          "--- -- 442",
    "--- -- 442", "--- -- 442", "--- -- 442", "--- -- 442",
    "C-3 -- 306", "--- -- 300", ".",          "--- -- 442",
    "--- -- 442", "--- -- 442", "--- -- 442", "--- -- 442",
};
constexpr BarText kBridgeG = {
    "B-2 08 ---", ".",          ".",          "--- -- 442",
    "--- -- 442", "--- -- 442", "--- -- 442", "--- -- 442",
    "D-3 -- 306", "--- -- 300", ".",          "--- -- 442",
    "--- -- 442", "--- -- 442", "--- -- A02", "--- -- A02",
};
constexpr BarText kBridgeEm = {
    "G-2 08 ---", ".",          ".",          "--- -- 442",
    "--- -- 442", "--- -- 442", "A-2 08 ---", ".",
    "B-2 08 ---", ".",          ".",          "--- -- 442",
    "--- -- 442", "--- -- 442", "--- -- 442", "--- -- 442",
};
constexpr BarText kBridgeAm = {
    "C-3 08 ---", ".",          ".",          ".",
    "B-2 -- C24", ".",          ".",          ".",
    "A-2 -- C20", ".",          "--- -- 442", "--- -- 442",
    "--- -- 442", "--- -- 442", "--- -- A02", "--- -- A02",
};
constexpr BarText kBridgeReturnF = {
    "C-3 08 ---", ".",          ".",          "--- -- 442",
    "--- -- 442", "--- -- 442", "--- -- 442", "--- -- 442",
    "A-2 -- 308", ".",          ".",          "--- -- 442",
    "--- -- 442", "--- -- 442", "--- -- 442", "--- -- 442",
};
constexpr BarText kBridgeReturnG = {
    "D-3 08 ---", ".",          ".",          "--- -- 442",
    "--- -- 442", "--- -- 442", "--- -- 442", "--- -- 442",
    "B-2 -- 308", ".",          ".",          "--- -- 442",
    "--- -- 442", "--- -- 442", "--- -- 442", "--- -- 442",
};
constexpr BarText kBridgeE = {
    "G#2 08 ---", ".",          ".",          ".",
    "B-2 08 ---", ".",          ".",          ".",
    "E-3 08 ---", ".",          ".",          "--- -- 451",
    "--- -- 451", "--- -- 451", "--- -- 451", "--- -- 451",
};
// Over the dominant: D5 C5 B4, then a rise (portamento up) into the drop.
constexpr BarText kBridgeRise = {
    "D-3 08 ---", ".",          ".",          ".",
    "C-3 08 ---", ".",          ".",          ".",
    "B-2 08 ---", ".",          "--- -- 102", "--- -- 102",
    "--- -- 102", "--- -- 102", "--- -- 102", "--- -- 102",
};

// Lead, outro: the hook once more, quieter each bar.
constexpr BarText kEchoAm = {
    "C-3 08 C18", ".",          ".",          "B-2 08 C18",
    ".",          ".",          "C-3 08 C18", ".",
    "E-3 08 C18", ".",          "--- -- 451", "--- -- 451",
    "--- -- 451", "--- -- 451", "--- -- A01", "--- -- A01",
};
constexpr BarText kEchoF = {
    "A-2 08 C14", ".",          ".",          "G-2 08 C14",
    ".",          ".",          "A-2 08 C14", ".",
    "C-3 08 C14", ".",          "--- -- 452", "--- -- 452",
    "--- -- 452", "--- -- 452", "--- -- A01", "--- -- A01",
};
constexpr BarText kEchoC = {
    "E-3 08 C10", ".",          ".",          "D-3 08 C10",
    ".",          ".",          "E-3 08 C10", ".",
    "G-3 08 C10", ".",          ".",          ".",
    "--- -- A01", "--- -- A01", "--- -- A01", "--- -- A01",
};

Track PadChords(const char* am, const char* f, const char* c, const char* g) {
    return {Held(am), Held(f), Held(c), Held(g)};
}

Pattern Intro() {
    return {{
        {Silence(), Silence(), Groove(kHatsIntro), Groove(kHatsIntroEnd)},
        {Silence(), Silence(), BassRiff(kRiffIntro, kBassC), GlideToA(BassRiff(kRiffIntro, kBassG))},
        {Silence(), Silence(), Rhythm("C-3 07 047", "--- -- 047", kStabsDotted),
         Rhythm("G-2 07 047", "--- -- 047", kStabsDottedEnd)},
        {Text(kPadSwellAm), Text(kPadSwellF), Held("C-3 -- C20"), Held("G-2 -- C20")},
    }};
}

Pattern Build() {
    return {{
        {Groove(kFourOnFloor), Groove(kFourOnFloor), Groove(kFourOnFloor), Groove(kFourOnFloorFill)},
        {BassRiff(kRiffPulse, kBassAm), BassRiff(kRiffPulse, kBassF), BassRiff(kRiffPulse, kBassC),
         GlideToA(BassRiff(kRiffPulse, kBassG))},
        {Rhythm("A-2 07 037", "--- -- 037", kStabsTresillo), Rhythm("F-2 07 047", "--- -- 047", kStabsTresillo),
         Rhythm("C-3 07 047", "--- -- 047", kStabsTresillo), Rhythm("G-2 07 047", "--- -- 047", kStabsTresillo)},
        PadChords("A-2 -- C1C", "F-2 -- C1C", "C-3 -- C1C", "G-2 -- C1C"),
    }};
}

Pattern Verse(const Track& lead) {
    return {{
        {Groove(kVerseBeat), Groove(kVerseBeat), Groove(kVerseBeat), Groove(kVerseFill)},
        {BassRiff(kRiffVerse, kBassAm), BassRiff(kRiffVerse, kBassF), BassRiff(kRiffVerse, kBassC),
         GlideToA(BassRiff(kRiffVerse, kBassG))},
        lead,
        PadChords("A-2 -- C18", "F-2 -- C18", "C-3 -- C18", "G-2 -- C18"),
    }};
}

// Low chip chords under the hook, struck in the given rhythm.
Track ChorusChords(std::string_view rhythm) {
    return {Rhythm("A-1 07 037", "--- -- 037", rhythm), Rhythm("F-1 07 047", "--- -- 047", rhythm),
            Rhythm("C-2 07 047", "--- -- 047", rhythm), Rhythm("G-1 07 047", "--- -- 047", rhythm)};
}

Pattern Chorus(const char* firstBeat, const Track& lead, const Bar& lastBass, std::string_view chordRhythm) {
    return {{
        {Groove(firstBeat), Groove(kChorusBeat), Groove(kChorusBeat), Groove(kChorusFill)},
        {BassRiff(kRiffOctaves, kBassAm), BassRiff(kRiffOctaves, kBassF), BassRiff(kRiffOctaves, kBassC), lastBass},
        lead,
        ChorusChords(chordRhythm),
    }};
}

Pattern BridgeA() {
    return {{
        {Groove(kHalfTime), Groove(kHalfTime), Groove(kHalfTime), Groove(kHalfTimeFill)},
        {BassRiff(kRiffHalfTime, kBassF), BassRiff(kRiffHalfTime, kBassG), BassRiff(kRiffHalfTime, kBassE),
         BassRiff(kRiffHalfTime, kBassAm)},
        {Text(kBridgeF), Text(kBridgeG), Text(kBridgeEm), Text(kBridgeAm)},
        {Rhythm("F-2 09 ---", "--- -- 432", kSustain), Rhythm("G-2 -- C1C", "--- -- 432", kSustain),
         Rhythm("E-2 -- C1C", "--- -- 432", kSustain), Rhythm("A-2 -- C1C", "--- -- 432", kSustain)},
    }};
}

Pattern BridgeB() {
    return {{
        {Groove(kHalfTime), Groove(kHalfTime), Groove(kHalfTime), Text(kSnareRoll)},
        {BassRiff(kRiffHalfTime, kBassF), BassRiff(kRiffHalfTime, kBassG), BassRiff(kRiffHalfTime, kBassE),
         Text(kBassRitardando)},
        {Text(kBridgeReturnF), Text(kBridgeReturnG), Text(kBridgeE), Text(kBridgeRise)},
        {Rhythm("F-2 -- C1C", "--- -- 432", kSustain), Rhythm("G-2 -- C1C", "--- -- 432", kSustain),
         Rhythm("E-2 -- C1C", "--- -- 432", kSustain), Text(kPadSwellE)},
    }};
}

Pattern Outro() {
    return {{
        {Groove(kOutroBeat), Groove(kOutroBeat), Groove(kOutroHats), Silence()},
        {Held("A-1 06 ---"), Held("F-1 06 C24"), Held("C-2 06 C1C"), Held("G-1 06 C14")},
        {Text(kEchoAm), Text(kEchoF), Text(kEchoC), Silence()},
        {Held("A-2 09 C20"), Held("F-2 -- C1C"), Text(kPadFadeC), Text(kPadFadeG)},
    }};
}

enum PatternId { kIntro, kBuild, kVerseA, kVerseB, kChorusA, kChorusB, kBridgeA, kBridgeB, kChorusC, kOutro };

// In PatternId order.
std::vector<Pattern> ComposePatterns() {
    Bar bassTurnaround = GlideToA(BassRiff(kRiffOctaves, kBassG));
    return {
        Intro(),
        Build(),
        Verse({Text(kVerseAm), Text(kVerseF), Text(kVerseC), Text(kVerseG)}),
        Verse({Text(kVerseAm), Text(kAnswerF), Text(kAnswerC), Text(kAnswerG)}),
        Chorus(kChorusCrash, {Text(kHookAm), Text(kHookF), Text(kHookC), Text(kHookG)}, bassTurnaround,
               kStabsEighths),
        Chorus(kChorusBeat, {Text(kHookAnswerAm), Text(kHookAnswerF), Text(kHookAnswerC), Text(kHookAnswerG)},
               BassRiff(kRiffOctaves, kBassG), kStabsEighths),
        BridgeA(),
        BridgeB(),
        Chorus(kChorusCrash, {Text(kDropAm), Text(kDropF), Text(kDropC), Text(kDropG)}, bassTurnaround,
               kStabsSixteenths),
        Outro(),
    };
}

constexpr PatternId kSongOrder[] = {
    kIntro, kBuild, kVerseA, kVerseB, kChorusA, kChorusB, kBridgeA, kBridgeB, kChorusC, kChorusB, kOutro,
};

// ---- Synthesis --------------------------------------------------------------

using Signal = std::vector<double>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Sample lengths are stored in words: an even number of bytes.
int SampleCount(double seconds, double rate) { return static_cast<int>(seconds * rate) & ~1; }

double Decay(double seconds, double timeConstant) { return std::exp(-seconds / timeConstant); }

double Attack(double seconds, double riseTime) { return seconds < riseTime ? seconds / riseTime : 1.0; }

// Cycle phase 0..1 of sample n in a waveform of the given cycle length,
// taken at the middle of the sample so that naive waveforms have no DC.
double CyclePhase(int n, int cycle) { return ((n % cycle) + 0.5) / cycle; }

// xorshift32 white noise in -1 .. 1.
double NextNoise(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state / 2147483648.0 - 1.0;
}

Signal WhiteNoise(int count, uint32_t seed) {
    Signal noise(count);
    for (double& value : noise) value = NextNoise(seed);
    return noise;
}

double OnePoleCoefficient(double cutoffHz, double rate) { return 1.0 - std::exp(-kTwoPi * cutoffHz / rate); }

void LowPass(Signal& signal, double cutoffHz, double rate) {
    double a = OnePoleCoefficient(cutoffHz, rate), state = 0.0;
    for (double& value : signal) value = state += a * (value - state);
}

void HighPass(Signal& signal, double cutoffHz, double rate) {
    double a = OnePoleCoefficient(cutoffHz, rate), state = 0.0;
    for (double& value : signal) {
        state += a * (value - state);
        value -= state;
    }
}

// Fades the last part of a sample linearly to silence, so that it ends on zero.
void FadeOut(Signal& signal, double fraction) {
    int count = static_cast<int>(signal.size() * fraction);
    int start = static_cast<int>(signal.size()) - count;
    for (int i = 0; i < count; i++) signal[start + i] *= 1.0 - static_cast<double>(i + 1) / count;
}

// Kick: a sine swept down from a click to a low thump, fast decay, a little drive.
Signal Kick() {
    constexpr double kLength = 0.40, kStartHz = 170.0, kEndHz = 48.0, kSweepTime = 0.035, kBodyTime = 0.16;
    constexpr double kDrive = 2.0, kFadedShare = 0.1;
    Signal kick(SampleCount(kLength, kDrumRate));
    double phase = 0.0;
    for (size_t n = 0; n < kick.size(); n++) {
        double t = n / kDrumRate;
        kick[n] = std::tanh(kDrive * std::sin(phase) * Decay(t, kBodyTime));
        phase += kTwoPi * (kEndHz + (kStartHz - kEndHz) * Decay(t, kSweepTime)) / kDrumRate;
    }
    FadeOut(kick, kFadedShare);
    return kick;
}

// Snare: two decaying tones for the drum's body and high-passed noise for the wires.
Signal Snare() {
    constexpr double kLength = 0.28, kToneHz = 185.0, kOvertoneHz = 330.0, kWireCutoffHz = 1200.0;
    constexpr double kToneTime = 0.05, kOvertoneTime = 0.03, kWireTime = 0.09;
    constexpr double kToneLevel = 0.55, kOvertoneLevel = 0.25, kWireLevel = 0.8;
    constexpr uint32_t kSeed = 0x5A17E;
    constexpr double kFadedShare = 0.1;
    Signal wires = WhiteNoise(SampleCount(kLength, kDrumRate), kSeed);
    HighPass(wires, kWireCutoffHz, kDrumRate);
    Signal snare(wires.size());
    for (size_t n = 0; n < snare.size(); n++) {
        double t = n / kDrumRate;
        snare[n] = kToneLevel * std::sin(kTwoPi * kToneHz * t) * Decay(t, kToneTime) +
                   kOvertoneLevel * std::sin(kTwoPi * kOvertoneHz * t) * Decay(t, kOvertoneTime) +
                   kWireLevel * wires[n] * Decay(t, kWireTime);
    }
    FadeOut(snare, kFadedShare);
    return snare;
}

// Hats and cymbals: noise high-passed twice, under an envelope.
struct Metal {
    double length;  // seconds
    double cutoffHz;
    double decayTime;  // seconds
    uint32_t seed;
};
constexpr Metal kClosedHatMetal = {.length = 0.09, .cutoffHz = 7000.0, .decayTime = 0.018, .seed = 0xC105ED};
constexpr Metal kOpenHatMetal = {.length = 0.45, .cutoffHz = 7000.0, .decayTime = 0.14, .seed = 0x0BE7};
constexpr Metal kCrashMetal = {.length = 1.6, .cutoffHz = 3000.0, .decayTime = 0.55, .seed = 0xC7A54};

Signal Cymbal(const Metal& kind) {
    constexpr double kStrikeTime = 0.002, kFadedShare = 0.1;
    Signal metal = WhiteNoise(SampleCount(kind.length, kDrumRate), kind.seed);
    HighPass(metal, kind.cutoffHz, kDrumRate);
    HighPass(metal, kind.cutoffHz, kDrumRate);
    for (size_t n = 0; n < metal.size(); n++) {
        double t = n / kDrumRate;
        metal[n] *= Attack(t, kStrikeTime) * Decay(t, kind.decayTime);
    }
    FadeOut(metal, kFadedShare);
    return metal;
}

// Crash: a long cymbal with a kick under its start, to mark a section's first beat.
Signal Crash() {
    constexpr double kCymbalLevel = 0.6, kKickLevel = 0.8;
    Signal crash = Cymbal(kCrashMetal);
    Signal kick = Kick();
    for (size_t n = 0; n < crash.size(); n++) {
        crash[n] *= kCymbalLevel;
        if (n < kick.size()) crash[n] += kKickLevel * kick[n];
    }
    return crash;
}

// Bass: a sawtooth through a low-pass whose cutoff falls after the attack, over a sine.
Signal Bass() {
    constexpr int kLength = 16384;
    constexpr double kOpenCutoffHz = 1600.0, kClosedCutoffHz = 280.0, kCloseTime = 0.15;
    constexpr double kRiseTime = 0.003, kDecayTime = 1.2;
    constexpr double kSawLevel = 0.7, kSineLevel = 0.5, kFadedShare = 0.15;
    Signal bass(kLength);
    double filtered = 0.0;
    for (int n = 0; n < kLength; n++) {
        double t = n / kBaseRate, phase = CyclePhase(n, kBassCycle);
        double cutoff = kClosedCutoffHz + (kOpenCutoffHz - kClosedCutoffHz) * Decay(t, kCloseTime);
        filtered += OnePoleCoefficient(cutoff, kBaseRate) * (2.0 * phase - 1.0 - filtered);
        bass[n] = (kSawLevel * filtered + kSineLevel * std::sin(kTwoPi * phase)) * Attack(t, kRiseTime) *
                  Decay(t, kDecayTime);
    }
    FadeOut(bass, kFadedShare);
    return bass;
}

// Chip: a plain square wave that dies away, for arpeggio chords.
Signal Chip() {
    constexpr int kLength = 12000;
    constexpr double kRiseTime = 0.001, kDecayTime = 0.45, kFadedShare = 0.15;
    Signal chip(kLength);
    for (int n = 0; n < kLength; n++) {
        double t = n / kBaseRate;
        chip[n] = (CyclePhase(n, kChipCycle) < 0.5 ? 1.0 : -1.0) * Attack(t, kRiseTime) * Decay(t, kDecayTime);
    }
    FadeOut(chip, kFadedShare);
    return chip;
}

// Lead: a pulse whose width drifts slowly, with some sawtooth, softened by a
// low-pass; a quick attack settles to a long, slowly falling sustain.
Signal Lead() {
    constexpr int kLength = 36000;
    constexpr double kWidth = 0.32, kWidthSwing = 0.12, kWidthHz = 0.6, kSawLevel = 0.25, kCutoffHz = 2600.0;
    constexpr double kRiseTime = 0.004, kSettleTime = 0.12, kSustainLevel = 0.7, kSustainTime = 4.0;
    constexpr double kFadedShare = 0.12;
    Signal lead(kLength);
    for (int n = 0; n < kLength; n++) {
        double t = n / kBaseRate, phase = CyclePhase(n, kLeadCycle);
        double width = kWidth + kWidthSwing * std::sin(kTwoPi * kWidthHz * t);
        double pulse = (phase < width ? 1.0 : -1.0) - (2.0 * width - 1.0);  // without its DC
        double envelope = Attack(t, kRiseTime) * (kSustainLevel + (1.0 - kSustainLevel) * Decay(t, kSettleTime)) *
                          Decay(t, kSustainTime);
        lead[n] = ((1.0 - kSawLevel) * pulse + kSawLevel * (2.0 * phase - 1.0)) * envelope;
    }
    LowPass(lead, kCutoffHz, kBaseRate);
    FadeOut(lead, kFadedShare);
    return lead;
}

// Pad: detuned band-limited sawtooths on a root and its fifth. Every partial
// makes a whole number of cycles in the loop, so the loop joins without a seam;
// the detuned voices drift through one beat per loop.
constexpr int kPadRise = 4096;   // samples before the loop: a soft swell
constexpr int kPadLoop = 16384;  // loop length
constexpr int kPadRootCycles = kPadLoop / kPadCycle;

struct PadVoice {
    int cyclesPerLoop;
    double level;
};
constexpr PadVoice kPadVoices[] = {
    {kPadRootCycles, 1.0},
    {kPadRootCycles - 1, 0.8},
    {kPadRootCycles + 1, 0.8},
    {kPadRootCycles * 3 / 2, 0.5},  // the fifth
    {kPadRootCycles * 3 / 2 - 1, 0.4},
    {kPadRootCycles * 3 / 2 + 1, 0.4},
};

Signal Pad() {
    constexpr double kCutoffHz = 900.0;  // gentle roll-off of the partials, at C-2
    constexpr uint32_t kPhaseSeed = 0x9AD;
    Signal pad(kPadRise + kPadLoop, 0.0);
    uint32_t seed = kPhaseSeed;
    for (const PadVoice& voice : kPadVoices) {
        for (int harmonic = 1; harmonic * voice.cyclesPerLoop < kPadLoop / 2; harmonic++) {
            int64_t cycles = int64_t{harmonic} * voice.cyclesPerLoop;
            double hz = cycles * kBaseRate / kPadLoop;
            double level = voice.level / harmonic / (1.0 + (hz / kCutoffHz) * (hz / kCutoffHz));
            double offset = std::numbers::pi * NextNoise(seed);
            for (int n = 0; n < kPadRise + kPadLoop; n++) {
                pad[n] += level * std::sin(kTwoPi * static_cast<double>(cycles * n % kPadLoop) / kPadLoop + offset);
            }
        }
    }
    for (int n = 0; n < kPadRise; n++) pad[n] *= std::pow(std::sin(std::numbers::pi / 2 * n / kPadRise), 2);
    return pad;
}

// Scales a signal so that its peak is full scale and rounds it to signed 8 bits.
std::vector<int8_t> Quantize(const Signal& signal) {
    constexpr double kFullScale = 127.0;
    double peak = 0.0;
    for (double value : signal) peak = std::fmax(peak, std::fabs(value));
    std::vector<int8_t> data(signal.size());
    for (size_t i = 0; i < signal.size(); i++) {
        data[i] = static_cast<int8_t>(std::clamp(std::lround(signal[i] * kFullScale / peak), -128L, 127L));
    }
    return data;
}

struct SampleRecord {
    const char* name;
    int volume;  // default volume, 0..64
    std::vector<int8_t> data;
    int loopStart = 0;   // bytes
    int loopLength = 0;  // bytes; 0 = plays once
};

// In Instrument order, from sample 1.
std::vector<SampleRecord> SynthesizeSamples() {
    return {
        {"kick", 56, Quantize(Kick())},
        {"snare", 44, Quantize(Snare())},
        {"closed hat", 28, Quantize(Cymbal(kClosedHatMetal))},
        {"open hat", 24, Quantize(Cymbal(kOpenHatMetal))},
        {"crash", 40, Quantize(Crash())},
        {"bass", 52, Quantize(Bass())},
        {"chip", 20, Quantize(Chip())},
        {"lead", 52, Quantize(Lead())},
        {"pad", 30, Quantize(Pad()), kPadRise, kPadLoop},
    };
}

// ---- Module writing ---------------------------------------------------------

void PutText(std::vector<uint8_t>& out, const char* text, int size) {
    int i = 0;
    for (; text[i] && i < size; i++) out.push_back(static_cast<uint8_t>(text[i]));
    for (; i < size; i++) out.push_back(0);
}

void PutWord(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutSampleHeader(std::vector<uint8_t>& out, const SampleRecord& sample) {
    constexpr int kFinetune = 0;
    constexpr int kNoLoopWords = 1;  // a one-word loop marks a sample that plays once
    PutText(out, sample.name, kSampleNameBytes);
    PutWord(out, static_cast<int>(sample.data.size() / 2));
    out.push_back(kFinetune);
    out.push_back(static_cast<uint8_t>(sample.volume));
    PutWord(out, sample.loopStart / 2);
    PutWord(out, sample.loopLength > 0 ? sample.loopLength / 2 : kNoLoopWords);
}

// Cell bytes: sample high nibble and period high bits, period low byte,
// sample low nibble and effect, parameter.
void PutCell(std::vector<uint8_t>& out, const Cell& cell) {
    out.push_back(static_cast<uint8_t>((cell.sample & 0xF0) | (cell.period >> 8)));
    out.push_back(static_cast<uint8_t>(cell.period));
    out.push_back(static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | cell.effect));
    out.push_back(static_cast<uint8_t>(cell.param));
}

void PutPattern(std::vector<uint8_t>& out, const Pattern& pattern) {
    for (int row = 0; row < kRowsPerPattern; row++) {
        for (int channel = 0; channel < kChannels; channel++) {
            PutCell(out, pattern[channel][row / kRowsPerBar][row % kRowsPerBar]);
        }
    }
}

std::vector<uint8_t> BuildModule(const std::vector<SampleRecord>& samples, const std::vector<Pattern>& patterns) {
    std::vector<uint8_t> out;
    PutText(out, kTitle, kTitleBytes);
    for (int i = 0; i < kSampleHeaders; i++) {
        PutSampleHeader(out, i < static_cast<int>(samples.size()) ? samples[i] : SampleRecord{"", 0, {}});
    }
    out.push_back(static_cast<uint8_t>(std::size(kSongOrder)));
    out.push_back(kRestartByte);
    for (int i = 0; i < kOrderSlots; i++) {
        out.push_back(i < static_cast<int>(std::size(kSongOrder)) ? static_cast<uint8_t>(kSongOrder[i]) : 0);
    }
    PutText(out, kSignature, 4);
    for (const Pattern& pattern : patterns) PutPattern(out, pattern);
    for (const SampleRecord& sample : samples) {
        out.insert(out.end(), sample.data.begin(), sample.data.end());
    }
    return out;
}

bool SamplesFit(const std::vector<SampleRecord>& samples) {
    for (const SampleRecord& sample : samples) {
        if (sample.data.size() % 2 || sample.data.size() > kMaxSampleBytes) {
            std::fprintf(stderr, "kzr-make-music: sample \"%s\" has %zu bytes\n", sample.name, sample.data.size());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> operands;
    if (int code = TakeMakerOperands(kMaker, argc, argv, 1, "the output file", &operands); code >= 0) return code;
    std::vector<SampleRecord> samples = SynthesizeSamples();
    if (!SamplesFit(samples)) return 1;
    return WriteMadeFile(kMaker.name, operands[0], BuildModule(samples, ComposePatterns())) ? 0 : 1;
}
