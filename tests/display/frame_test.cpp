// The show's timeline as it is seen: frames, palette uploads and the screen.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/app.h"
#include "display/display_state.h"
#include "display/frame.h"
#include "effects/patterns.h"
#include "effects/scroller.h"
#include "tests/intro_run.h"

namespace {

constexpr int kRowBytes = 640;
// Backgrounds are compared from row 229 down, because rows 220..227 take the scroller's band and
// row 228 keeps the logo's pixels.
constexpr int kFirstBackgroundRow = 229;

// The values index `patterns`, in the order the show goes through them. kUnknown is both the bound
// of the search and its answer when nothing matches.
enum Background { kSineGrid, kHyperbolaWheel, kRingWheel, kUnknown };

struct FrameSeen {
    // A running total taken as the frame is presented: the upload at index uploads - 1 is the last
    // one made before that picture.
    size_t uploads;  // palette uploads made so far
    int frameCounter;
    int fadeActive;
    Background background;
    std::vector<BYTE> row228;
    std::vector<BYTE> band;  // screen rows 220..227
};

class Timeline : public ::testing::Test {
protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);
        logoHeight = 220;
        for (auto& pattern : patterns) pattern.assign(kRowBytes * 480, 0);
        DrawSineGrid(patterns[kSineGrid].data());
        DrawHyperbolaWheel(patterns[kHyperbolaWheel].data());
        DrawRingWheel(patterns[kRingWheel].data());
    }

    Background Identify(const std::vector<BYTE>& screen) const {
        // All of rows 229..479 must match. A screen that mixes two backgrounds therefore equals
        // neither and gives kUnknown.
        for (int b = kSineGrid; b < kUnknown; b++) {
            if (std::equal(patterns[b].begin() + kFirstBackgroundRow * kRowBytes, patterns[b].end(),
                           screen.begin() + kFirstBackgroundRow * kRowBytes))
                return static_cast<Background>(b);
        }
        return kUnknown;
    }

    // Runs the show for `frames` frames; seen[n] is the screen after frame n (0: the first picture).
    void Watch(unsigned frames) {
        // F12 ends the run without the exit fade, so the uploads recorded are the timeline's own.
        // The pass that takes the key still draws, which is why `seen` may hold more than frames +
        // 1 pictures.
        PressKeyAtFrame(frames, VK_F12);
        HeadlessOnPresent([&](unsigned, const HeadlessScreen& screen) {
            FrameSeen frame{HeadlessPaletteUploads().size(), frameCounter, fadeActive, Identify(screen.indices),
                            {screen.indices.begin() + 228 * kRowBytes, screen.indices.begin() + 229 * kRowBytes},
                            {screen.indices.begin() + 220 * kRowBytes, screen.indices.begin() + 228 * kRowBytes}};
            seen.push_back(std::move(frame));
        });
        ASSERT_EQ(RunIntro(), 0);
        ASSERT_GE(seen.size(), frames + 1);
    }

    bool Uploaded(unsigned frame) const { return seen[frame].uploads > seen[frame - 1].uploads; }

    std::vector<BYTE> patterns[3];
    std::vector<FrameSeen> seen;
};

TEST_F(Timeline, CyclingFadesAndTheCycleOf552Frames) {
    // A cycle is 500 frames of colour cycling, 26 of fade-out (501..526) and 26 of fade-in
    // (527..552). Two cycles take 1104 frames.
    Watch(1110);
    for (unsigned n = 1; n <= 500; n++) ASSERT_EQ(seen[n].frameCounter, static_cast<int>(n));
    EXPECT_EQ(seen[500].fadeActive, 0);
    // The counter stands still through both fades; completing the fade-in on frame 552 resets it.
    for (unsigned n = 501; n <= 551; n++) {
        EXPECT_EQ(seen[n].frameCounter, 500) << n;
        EXPECT_EQ(seen[n].fadeActive, 1) << n;
    }
    EXPECT_EQ(seen[552].frameCounter, 0);
    EXPECT_EQ(seen[552].fadeActive, 0);
    EXPECT_EQ(seen[553].frameCounter, 1);
    EXPECT_EQ(seen[1052].frameCounter, 500);
    EXPECT_EQ(seen[1053].fadeActive, 1);
    // Every frame uploads, except the two that complete a fade.
    for (unsigned n = 1; n <= 1110; n++) {
        bool completesFade = n == 526 || n == 552 || n == 526 + 552 || n == 552 + 552;
        EXPECT_EQ(Uploaded(n), !completesFade) << n;
    }
}

TEST_F(Timeline, FadeOutToBlackAndBackToTheWheel) {
    Watch(560);
    const auto& uploads = HeadlessPaletteUploads();
    // Frame 525 makes the fade-out's last upload: 25 steps of 10 take 255 down to 5. Frame 526
    // reaches 0 without uploading, so the limit below is 5.
    const HeadlessPaletteUpload& darkest = uploads[seen[525].uploads - 1];
    const HeadlessPaletteUpload& restored = uploads[seen[551].uploads - 1];
    for (int i = 0; i < 85; i++) {
        EXPECT_LE(darkest.entries[i].peRed, 5) << i;
        EXPECT_LE(darkest.entries[i].peGreen, 5) << i;
        EXPECT_LE(darkest.entries[i].peBlue, 5) << i;
    }
    // Zeroed because BuildHuePalette leaves peFlags alone and the comparisons take all four bytes.
    PALETTEENTRY wheel[kHueBuilderEntries] = {};
    BuildHuePalette(wheel);
    // Frame 553 rotates once before it uploads, which carries wheel entry 1 to place 84.
    const HeadlessPaletteUpload& firstAfter = uploads[seen[553].uploads - 1];
    EXPECT_EQ(std::memcmp(&firstAfter.entries[84], &wheel[1], 4), 0) << "cycling starts again from the wheel";
    EXPECT_NE(std::memcmp(&restored.entries[1], &wheel[1], 4), 0) << "one step before the end of the fade-in";
}

TEST_F(Timeline, BackgroundsFollowSineHyperbolaRingSine) {
    // Backgrounds change on the frame that completes a fade-out, 526 + 552 * k; the last change
    // checked, k = 3, is frame 2182.
    Watch(2190);
    EXPECT_EQ(seen[0].background, kSineGrid);
    EXPECT_EQ(seen[525].background, kSineGrid);
    EXPECT_EQ(seen[526].background, kHyperbolaWheel);
    EXPECT_EQ(seen[526 + 551].background, kHyperbolaWheel);
    EXPECT_EQ(seen[526 + 552].background, kRingWheel);
    EXPECT_EQ(seen[526 + 2 * 552].background, kSineGrid);
    EXPECT_EQ(seen[526 + 3 * 552].background, kHyperbolaWheel);
    EXPECT_EQ(backgroundIndex, 1);
}

TEST_F(Timeline, TheBandLandsUnderTheLogoAndRow228IsNeverWritten) {
    Watch(700);
    for (unsigned n = 1; n <= 700; n++) ASSERT_EQ(seen[n].row228, seen[0].row228) << n;
    std::vector<BYTE> band(scrollBand, scrollBand + sizeof scrollBand);
    // scrollBand is read after the run and so belongs to the last picture presented, which need
    // not be number 700.
    EXPECT_EQ(seen.back().band, band);
    for (BYTE b : seen[700].band) ASSERT_TRUE(b == 86 || b == 255);
}

TEST_F(Timeline, AnInactiveFrameChangesNothing) {
    // RenderFrame is called here without a run. An unchanged call log shows that the inactive case
    // returns before any recorded host call.
    appActive = 0;
    unsigned calls = HeadlessCalls().size();
    int pos = scrollPos, bit = scrollBit, counter = frameCounter;
    RenderFrame();
    EXPECT_EQ(HeadlessCalls().size(), calls);
    EXPECT_EQ(scrollPos, pos);
    EXPECT_EQ(scrollBit, bit);
    EXPECT_EQ(frameCounter, counter);
}

}  // namespace
