// kzr-make-logo against the committed resources/logo.pcx: the program
// reproduces the file byte for byte, and the file has the exact form the
// intro's decoder and display set-up rely on.

#include <gtest/gtest.h>

#include "tests/tools/tool_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 245;
constexpr int kVisibleRows = 220;  // the scroller and the background cover the rest
constexpr size_t kFileSize = 40470;
constexpr size_t kHeaderSize = 128;
// The file ends with the marker byte and 256 palette entries of 3 bytes: the marker is at 40470 -
// 769 = 39701 and the palette starts at 39702.
constexpr size_t kMarkerOffset = kFileSize - 769;
constexpr size_t kPaletteOffset = kFileSize - 768;
// The background is also the lowest colour the logo may use, so the range check below accepts it.
constexpr int kBackground = 86;
constexpr int kFirstLogoColour = 86;
constexpr int kLastLogoColour = 254;

// Only zero or not zero can be read from the result, since system() may return the exit code in an
// encoded form. The arguments are passed to the shell as they are, so callers quote paths
// themselves.
int RunMakeLogo(const std::string& arguments) {
  std::string command = std::string("\"") + KZR_MAKE_LOGO + "\" " + arguments + " >/dev/null 2>&1";
  return std::system(command.c_str());
}

std::filesystem::path OutputPath(const char* name) {
  return std::filesystem::path(::testing::TempDir()) / (std::string("kzr_make_logo_") + name + ".pcx");
}

// Low byte first: the bytes 128 and 2 give 128 + 2 * 256 = 640.
unsigned Get16(const std::vector<uint8_t>& file, size_t offset) { return file[offset] | file[offset + 1] << 8; }

// Strict reading of the encoded stream: runs of 1..63 that stay inside their
// line, ending exactly at the palette marker.
struct Decoded {
  std::vector<uint8_t> pixels;
  size_t end = 0;     // offset just past the last byte read
  std::string fault;  // empty when the stream keeps every rule
};

// Decodes until the picture is full or the data reaches the marker. Faults do not stop it, and a
// later fault replaces an earlier one, so the text names the last one found.
Decoded DecodeStrictly(const std::vector<uint8_t>& file) {
  Decoded d;
  size_t at = kHeaderSize;
  while (d.pixels.size() < size_t(kWidth) * kHeight) {
    if (at >= kMarkerOffset) {
      d.fault = "the data runs into the palette marker";
      break;
    }
    uint8_t b = file[at++];
    size_t length = 1;
    uint8_t value = b;
    // A byte from 192 up is a count in its low six bits, and the next byte is the value: 197 then
    // 86 gives five pixels of 86. A lower byte is a single pixel.
    if (b >= 192) {
      length = b & 63;
      value = file[at++];
      if (length == 0) d.fault = "a count of zero at offset " + std::to_string(at - 2);
    }
    // At the start of a line the remainder is 0, so the full 640 are left. A single pixel always
    // fits, so only a two-byte run can fail here, and at - 2 is its count byte.
    size_t leftInLine = kWidth - d.pixels.size() % kWidth;
    if (length > leftInLine) d.fault = "a run crosses the end of a line at offset " + std::to_string(at - 2);
    d.pixels.insert(d.pixels.end(), length, value);
  }
  // If the last run took the marker as its value, this would lie past the marker, and the caller's
  // comparison would show it.
  d.end = at;
  return d;
}

class CommittedLogo : public ::testing::Test {
 protected:
  void SetUp() override {
    file = ReadBytes(KZR_LOGO_PCX);
    // With the size fixed, the offsets into header, marker and palette are inside the file for
    // every test of this class.
    ASSERT_EQ(file.size(), kFileSize);
  }
  std::vector<uint8_t> file;
};

TEST(MakeLogo, ReproducesTheCommittedFile) {
  std::filesystem::path out = OutputPath("reproduce");
  // A file left by an earlier run must not pass for a newly written one.
  std::filesystem::remove(out);
  const std::string path = out.string();
  ASSERT_EQ(RunMakeLogo("\"" + path + "\""), 0);
  std::vector<uint8_t> made = ReadBytes(out);
  std::vector<uint8_t> committed = ReadBytes(KZR_LOGO_PCX);
  // Equal sizes come first, as the loop indexes both files with one counter.
  ASSERT_EQ(made.size(), committed.size());
  for (size_t i = 0; i < made.size(); i++) ASSERT_EQ(made[i], committed[i]) << "first difference at byte " << i;
  std::filesystem::remove(out);
}

TEST(MakeLogo, FailsWithoutExactlyOneWritableOutput) {
  // No output, two outputs, and one output in a directory that does not exist.
  EXPECT_NE(RunMakeLogo(""), 0);
  EXPECT_NE(RunMakeLogo("a.pcx b.pcx"), 0);
  EXPECT_NE(RunMakeLogo("/nonexistent-directory/logo.pcx"), 0);
}

TEST_F(CommittedLogo, HeaderHoldsTheVersion5ImageFieldsAndZerosElsewhere) {
  struct Field {
    size_t offset, size;
    unsigned value;
    const char* name;
  };
  // Offset, size, expected value and name of each field. The maxima are inclusive: 639 and 244
  // stand for 640 columns and 245 rows.
  const Field fields[] = {
      {0, 1, 10, "Manufacturer"}, {1, 1, 5, "Version"},      {2, 1, 1, "Encoding"},   {3, 1, 8, "BitsPerPixel"},
      {4, 2, 0, "Xmin"},          {6, 2, 0, "Ymin"},         {8, 2, 639, "Xmax"},     {10, 2, 244, "Ymax"},
      {12, 2, 72, "HDpi"},        {14, 2, 72, "VDpi"},       {65, 1, 1, "NPlanes"},   {66, 2, 640, "BytesPerLine"},
      {68, 2, 1, "PaletteInfo"},
  };
  // Marks the bytes that a listed field covers; all the others in the 128-byte header must be
  // zero.
  std::vector<bool> named(kHeaderSize, false);
  for (const Field& f : fields) {
    unsigned value = f.size == 1 ? file[f.offset] : Get16(file, f.offset);
    EXPECT_EQ(value, f.value) << f.name;
    for (size_t k = 0; k < f.size; k++) named[f.offset + k] = true;
  }
  for (size_t i = 0; i < kHeaderSize; i++)
    if (!named[i]) {
      EXPECT_EQ(file[i], 0) << "header byte " << i;
    }
}

TEST_F(CommittedLogo, PaletteFollowsTheMarkerWithBlackUpTo86AndWhiteAt255) {
  EXPECT_EQ(file[kMarkerOffset], 12);
  // Entry 86 is the background, so it has to be black along with the entries below it.
  for (int entry = 0; entry <= 86; entry++)
    for (int c = 0; c < 3; c++) EXPECT_EQ(file[kPaletteOffset + 3 * entry + c], 0) << "entry " << entry;
  for (int c = 0; c < 3; c++) EXPECT_EQ(file[kPaletteOffset + 3 * 255 + c], 255);
}

TEST_F(CommittedLogo, EncodedDataKeepsToLinesAndEndsJustBeforeTheMarker) {
  Decoded d = DecodeStrictly(file);
  // The three checks work together: no broken rule, a full picture, and no byte left over or taken
  // beyond the data.
  EXPECT_EQ(d.fault, "");
  EXPECT_EQ(d.pixels.size(), size_t(kWidth) * kHeight);
  EXPECT_EQ(d.end, kMarkerOffset);
}

TEST_F(CommittedLogo, PixelsUseLogoColoursAndLeaveTheHiddenRowsBlack) {
  Decoded d = DecodeStrictly(file);
  // Decoding can stop early, so the size is checked before the rows are indexed.
  ASSERT_EQ(d.pixels.size(), size_t(kWidth) * kHeight);
  for (size_t i = 0; i < d.pixels.size(); i++) {
    ASSERT_GE(d.pixels[i], kFirstLogoColour) << "pixel " << i;
    ASSERT_LE(d.pixels[i], kLastLogoColour) << "pixel " << i;
  }
  // Starts at pixel 220 * 640 = 140800, the first one below the visible rows.
  for (size_t i = size_t(kVisibleRows) * kWidth; i < d.pixels.size(); i++)
    ASSERT_EQ(d.pixels[i], kBackground) << "row " << i / kWidth;
}

// The letters fill the visible well: most of the width and of rows 10..215,
// on a black border.
TEST_F(CommittedLogo, ArtFillsTheVisibleWellOnBlack) {
  Decoded d = DecodeStrictly(file);
  ASSERT_EQ(d.pixels.size(), size_t(kWidth) * kHeight);
  // The limits start reversed, so a picture without any drawn pixel gives a width of -640 and
  // fails the checks below.
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
  size_t drawn = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      if (d.pixels[y * kWidth + x] == kBackground) continue;
      drawn++;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  // The drawing must span at least 576 of the 640 columns, and more than 46933 pixels, a third of
  // the visible area, must differ from the background.
  EXPECT_GE(right - left + 1, kWidth * 9 / 10);
  EXPECT_LE(top, 20);
  EXPECT_GE(bottom, 195);
  EXPECT_GT(drawn, size_t(kWidth) * kVisibleRows / 3);
  for (int y = 0; y < kHeight; y++) {
    EXPECT_EQ(d.pixels[y * kWidth], kBackground) << "left column, row " << y;
    EXPECT_EQ(d.pixels[y * kWidth + kWidth - 1], kBackground) << "right column, row " << y;
  }
}

}  // namespace
