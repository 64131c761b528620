// kzr-shot run as a program: the screen after frame N as palette indices and as
// colours, and what it refuses.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/pcx.h"
#include "kzr_version.h"
#include "tests/tools/tool_run.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kLogoRows = 220;
// Directly below the logo, so the band covers rows 220 to 227.
constexpr int kBandRows = 8;
constexpr int kLogoBytes = 40470;

// Each test starts with the logo decoded straight from its PCX file, which gives a reference for
// the picture that does not come from the program being run. The logo tests compare the program's
// output against these indices and this palette.
class KzrShot : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        // A fatal assertion here also keeps the test body from running, so no test compares
        // against a half-filled logo.
        std::vector<BYTE> file = ReadBytes(KZR_LOGO_PCX);
        ASSERT_EQ(file.size(), static_cast<size_t>(kLogoBytes));
        PcxHeader header;
        BYTE* pixels = DecodePcxImage(file.data(), kLogoBytes, &header, logoPalette);
        ASSERT_NE(pixels, nullptr);
        // The decoder's buffer is copied, 640 * 220 = 140800 indices, and released at once with
        // free, so the fixture owns only the vector.
        logo.assign(pixels, pixels + kWidth * kLogoRows);
        std::free(pixels);
    }
    int Shot(const std::string& args) { return RunIn(dir, Quote(KZR_SHOT) + " " + args).exitCode; }

    // The palette indices of the screen after `frame`.
    std::vector<BYTE> Indices(unsigned frame) {
        fs::path out = dir / ("frame" + std::to_string(frame) + ".pgm");
        EXPECT_EQ(Shot("--indices " + std::to_string(frame) + " '" + out.string() + "'"), 0);
        std::vector<BYTE> file = ReadBytes(out);
        // The header must match byte for byte, since its 15 characters are also where the pixels
        // are taken to begin.
        const std::string header = "P5\n640 480\n255\n";
        EXPECT_EQ(std::string(file.begin(), file.begin() + header.size()), header);
        return std::vector<BYTE>(file.begin() + header.size(), file.end());
    }

    std::vector<BYTE> logo;
    BYTE logoPalette[kPcxPaletteBytes];
};

// True when the test holds for all 640 pixels of the row. It takes a plain function pointer, so
// the lambdas passed in must not capture anything.
bool Row(const std::vector<BYTE>& screen, int row, bool (*test)(BYTE)) {
    for (int x = 0; x < kWidth; x++)
        if (!test(screen[row * kWidth + x])) return false;
    return true;
}

TEST_F(KzrShot, TheLogoTheScrollerAndTheBackgroundsAsTheShowGoes) {
    std::vector<BYTE> first = Indices(0), frame300 = Indices(300), frame600 = Indices(600);
    ASSERT_EQ(first.size(), static_cast<size_t>(kWidth * kHeight));
    for (const auto* screen : {&first, &frame300, &frame600}) {
        EXPECT_TRUE(std::equal(logo.begin(), logo.end(), screen->begin())) << "rows 0..219 hold the logo";
        // Starts at row 229; row 228, just under the band, is left out here and in the background
        // comparison below.
        for (int row = kLogoRows + kBandRows + 1; row < kHeight; row++)
            ASSERT_TRUE(Row(*screen, row, [](BYTE b) { return b <= 84; })) << "a hue pattern on row " << row;
    }
    // The band: nothing drawn at first, then text coming in from the right over the initial zeros.
    for (int row = kLogoRows; row < kLogoRows + kBandRows; row++) {
        EXPECT_TRUE(Row(frame300, row, [](BYTE b) { return b == 0 || b == 86 || b == 255; }));
        EXPECT_TRUE(Row(frame600, row, [](BYTE b) { return b == 0 || b == 86 || b == 255; }));
    }
    // After 300 frames the rightmost 300 columns hold text, the rest the band's initial zeros.
    int drawn = 0, lit = 0;
    for (int row = kLogoRows; row < kLogoRows + kBandRows; row++) {
        for (int x = 0; x < kWidth; x++) {
            BYTE b = frame300[row * kWidth + x];
            // Checks both directions: columns 0 to 339 must be zero and columns 340 to 639 must
            // not be, which ties the text's progress to one column per frame.
            EXPECT_EQ(b == 0, x < kWidth - 300) << row << "," << x;
            drawn += b != 0;
            lit += b == 255;
        }
    }
    EXPECT_EQ(drawn, 300 * kBandRows);
    // Without this, a band filled with nothing but 86 would pass.
    EXPECT_GT(lit, 0);
    // The first background stays until frame 526, when the second comes in.
    auto below = [](const std::vector<BYTE>& s) { return std::vector<BYTE>(s.begin() + 229 * kWidth, s.end()); };
    // Frames 0 and 300 both fall before the change at 526 and frame 600 after it, so the first
    // pair must match and the second must differ.
    EXPECT_EQ(below(first), below(frame300));
    EXPECT_NE(below(frame300), below(frame600));
}

TEST_F(KzrShot, APngShowsTheIndicesThroughThePalette) {
    fs::path out = dir / "shot.png";
    ASSERT_EQ(Shot("0 '" + out.string() + "'"), 0);
    png_image image{};
    // libpng's simplified API requires the version to be set before the read begins.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, out.c_str()));
    EXPECT_EQ(image.width, static_cast<png_uint_32>(kWidth));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(kHeight));
    // Set after the header is read, because that call fills in the file's own format, and before
    // the buffer is sized, because PNG_IMAGE_SIZE depends on it: 640 * 480 * 3 = 921600 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    for (int i = 0; i < kWidth * kLogoRows; i++) {
        // Palette entries are three bytes each, so index 10 uses bytes 30 to 32. Only the logo
        // rows are compared, as their indices are known from the PCX file.
        const BYTE* colour = logoPalette + 3 * logo[i];
        ASSERT_TRUE(rgb[3 * i] == colour[0] && rgb[3 * i + 1] == colour[1] && rgb[3 * i + 2] == colour[2]) << i;
    }
}

TEST_F(KzrShot, HelpAndVersionGoToStandardOutput) {
    // The last case shows that help wins over a frame and output name given with it.
    for (const char* args : {"--help", "-h", "--help 3 x.png"}) {
        RunResult run = RunIn(dir, Quote(KZR_SHOT) + " " + args);
        EXPECT_EQ(run.exitCode, 0) << args;
        EXPECT_EQ(run.out.rfind("usage: kzr-shot FRAME OUT.png|OUT.ppm\n", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("--indices"), std::string::npos);
        EXPECT_EQ(run.err, "");
    }
    RunResult version = RunIn(dir, Quote(KZR_SHOT) + " --version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, std::string("kzr-shot ") + KZR_VERSION + "\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(KzrShot, RefusesBadArgumentsWithOneLine) {
    const std::string out = Quote((dir / "x.png").string());
    // In turn: no arguments, no output name, a frame that is not a number, a negative one, an
    // unknown option, an argument too many, and a frame above 4294967295, the largest 32-bit
    // unsigned value.
    const std::vector<std::string> refused = {"", "12", "abc " + out, "-3 " + out, "--frames 3 " + out,
                                              "3 " + out + " extra", "99999999999 " + out};
    for (const std::string& args : refused) {
        RunResult run = RunIn(dir, Quote(KZR_SHOT) + " " + args);
        EXPECT_EQ(run.exitCode, 2) << args;
        EXPECT_EQ(run.err.rfind("kzr-shot: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(dir / "x.png")) << args;
    }
    // These arguments are well formed but the directory does not exist, so the status is 1,
    // distinct from the 2 for bad usage.
    EXPECT_EQ(Shot("1 '" + (dir / "no" / "such" / "dir.png").string() + "'"), 1);
}

}  // namespace
