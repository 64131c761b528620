// DirectDraw as the program uses it: the exclusive mode, the back buffer's
// lock, BltFast as the present, palette uploads seen at once, the release
// accounting, and injected faults on the nth call.
#include <algorithm>
#include <numeric>

#include "tests/platform/standin_fixture.h"

namespace {

using platformDirectDraw = DisplayTest;
using platformDisplayMode = StandinTest;

// Walks the order a program has to keep: create the object, take the exclusive level, then set the
// mode. Each refusal must leave the mode unset.
TEST_F(platformDisplayMode, TheModeNeedsTheExclusiveLevelAndIsOnly640x480x8) {
    HWND window = CreateTestWindow();
    IDirectDraw* directDraw = nullptr;
    ASSERT_EQ(DirectDrawCreate(nullptr, &directDraw, nullptr), DD_OK);
    EXPECT_EQ(directDraw->SetDisplayMode(640, 480, 8), DDERR_NOEXCLUSIVEMODE);
    ASSERT_EQ(directDraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
    // The first differs in resolution alone, the second in depth alone, the third in resolution
    // again but downwards.
    const DWORD otherModes[][3] = {{800, 600, 8}, {640, 480, 16}, {320, 200, 8}};
    for (const auto& mode : otherModes) {
        EXPECT_EQ(directDraw->SetDisplayMode(mode[0], mode[1], mode[2]), DDERR_INVALIDMODE) << mode[0];
    }
    EXPECT_FALSE(HeadlessDisplayModeSet());
    ASSERT_EQ(directDraw->SetDisplayMode(640, 480, 8), DD_OK);
    EXPECT_TRUE(HeadlessDisplayModeSet());

    DDSURFACEDESC desc = PrimaryDescription();
    // DirectDraw checks a structure by its dwSize, so a size 4 bytes short makes the whole
    // description invalid.
    desc.dwSize = sizeof desc - 4;
    IDirectDrawSurface* primary = reinterpret_cast<IDirectDrawSurface*>(&desc);  // must be overwritten
    EXPECT_EQ(directDraw->CreateSurface(&desc, &primary, nullptr), DDERR_INVALIDPARAMS);
    EXPECT_EQ(primary, nullptr);

    // A count of 0 shows that the failed CreateSurface kept no reference to the object.
    EXPECT_EQ(directDraw->Release(), 0u);
    EXPECT_FALSE(HeadlessDisplayModeSet()) << "releasing the object gives the mode back";
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
}

TEST_F(platformDirectDraw, LockGivesTheBackBuffer640BytesARow) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    EXPECT_EQ(desc.dwWidth, 640u);
    EXPECT_EQ(desc.dwHeight, 480u);
    EXPECT_EQ(desc.lPitch, 640);
    auto* pixels = static_cast<BYTE*>(desc.lpSurface);
    ASSERT_NE(pixels, nullptr);
    // The pitch equals the width, so the surface is one run of 640 * 480 bytes and can be scanned
    // without stepping by rows.
    EXPECT_TRUE(std::all_of(pixels, pixels + 640 * 480, [](BYTE b) { return b == 0; })) << "zero at creation";

    // The first lock is still held here, and a surface takes one lock at a time.
    DDSURFACEDESC again{};
    again.dwSize = sizeof again;
    EXPECT_EQ(back->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
    EXPECT_EQ(back->Unlock(pixels), DD_OK);
    EXPECT_EQ(back->Unlock(pixels), DDERR_NOTLOCKED);
    // Tried after the unlock, so the refusal comes from the size of 0 and not from a busy surface.
    again.dwSize = 0;
    EXPECT_EQ(back->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_INVALIDPARAMS);
}

// BltFast onto the primary surface is a present: the screen shows a copy and
// the back buffer keeps its contents.
TEST_F(platformDirectDraw, BltFastPresentsACopyOfTheRectangle) {
    std::vector<BYTE> picture(640 * 480);
    // The bytes wrap at 256. As 640 is 2 * 256 + 128, each row starts 128 away from the one above,
    // and a copy shifted by a row would not match.
    std::iota(picture.begin(), picture.end(), BYTE{0});
    DrawBack([&](BYTE* pixels) { std::copy(picture.begin(), picture.end(), pixels); });
    std::vector<unsigned> presents;
    // Runs inside the present and captures locals by reference.
    HeadlessOnPresent([&](unsigned present, const HeadlessScreen& screen) {
        presents.push_back(present);
        EXPECT_EQ(screen.indices, picture);
    });
    ASSERT_EQ(Present(), DD_OK);
    EXPECT_EQ(presents, std::vector<unsigned>{1});
    EXPECT_EQ(HeadlessPresents(), 1u);
    EXPECT_EQ(HeadlessLastScreen().indices, picture);

    // Removed before the next present, whose screen no longer equals `picture` and would fail the
    // callback's check.
    HeadlessOnPresent(nullptr);
    DrawBack([](BYTE* pixels) { std::fill(pixels, pixels + 640 * 480, BYTE{9}); });
    // Right and bottom are exclusive, so the band is 10 wide and 8 high. Placed at (100, 0) it
    // covers x 100 to 109 and y 0 to 7.
    RECT band{10, 220, 20, 228};
    ASSERT_EQ(primary->BltFast(100, 0, back, &band, DDBLTFAST_WAIT), DD_OK);
    const auto& shown = HeadlessLastScreen().indices;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const bool inBand = y < 8 && x >= 100 && x < 110;
            // The whole back buffer holds 9 by now, so a 9 outside the band would mean that more
            // than the rectangle was copied.
            ASSERT_EQ(shown[y * 640 + x], inBand ? 9 : picture[y * 640 + x]) << x << "," << y;
        }
    }
    // Its right edge of 700 lies beyond the 640 columns. The refused copy is no present, so the
    // count stays at 2.
    RECT outside{600, 0, 700, 10};
    EXPECT_EQ(primary->BltFast(0, 0, back, &outside, DDBLTFAST_WAIT), DDERR_INVALIDRECT);
    EXPECT_EQ(HeadlessPresents(), 2u);
}

TEST_F(platformDirectDraw, APaletteUploadChangesTheScreenAtOnce) {
    EXPECT_EQ(HeadlessLastScreen().palette[10].peRed, 1) << "the palette's colours since SetPalette";
    PALETTEENTRY update[2] = {{200, 100, 50, 0}, {7, 8, 9, 0}};
    ASSERT_EQ(palette->SetEntries(0, 10, 2, update), DD_OK);
    // The new colours must be visible although no picture has been presented.
    EXPECT_EQ(HeadlessPresents(), 0u);
    const auto& shown = HeadlessLastScreen().palette;
    EXPECT_EQ(shown[10].peRed, 200);
    EXPECT_EQ(shown[11].peBlue, 9);
    // The upload covered entries 10 and 11; 12 is the first one behind it and keeps its old
    // colour.
    EXPECT_EQ(shown[12].peRed, 1);

    // Colours given through CreatePalette and SetPalette are not logged as uploads, so the single
    // SetEntries call is the only entry.
    ASSERT_EQ(HeadlessPaletteUploads().size(), 1u);
    const HeadlessPaletteUpload& upload = HeadlessPaletteUploads()[0];
    EXPECT_EQ(upload.first, 10u);
    EXPECT_EQ(upload.count, 2u);
    ASSERT_EQ(upload.entries.size(), 2u);
    EXPECT_EQ(upload.entries[0].peGreen, 100);
    EXPECT_EQ(upload.result, DD_OK);

    IDirectDrawPalette* offScreen = nullptr;
    ASSERT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT, colours.data(), &offScreen, nullptr), DD_OK);
    PALETTEENTRY black{0, 0, 0, 0};
    EXPECT_EQ(offScreen->SetEntries(0, 10, 1, &black), DD_OK);
    EXPECT_EQ(HeadlessLastScreen().palette[10].peRed, 200) << "a palette not on the primary is not shown";
    // Entries 255 and 256 are asked for, one past the end. The refused call is still logged, with
    // its error as the result.
    EXPECT_EQ(palette->SetEntries(0, 255, 2, update), DDERR_INVALIDPARAMS);
    EXPECT_EQ(HeadlessPaletteUploads().back().result, DDERR_INVALIDPARAMS);
    offScreen->Release();
}

// A palette made without DDPCAPS_ALLOW256 keeps entry 0 black and entry 255
// white on the screen, whatever the program puts there; with it all 256 are the
// program's.
TEST_F(platformDirectDraw, WithoutAllow256TheSystemKeepsEntries0And255) {
    const PALETTEENTRY black{0, 0, 0, 0};
    const PALETTEENTRY white{255, 255, 255, 0};
    const PALETTEENTRY red{200, 0, 0, 0};
    // Compares the three colours and leaves out peFlags, which is not part of what the screen
    // shows.
    auto same = [](const PALETTEENTRY& a, const PALETTEENTRY& b) {
        return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue;
    };
    EXPECT_TRUE(same(HeadlessLastScreen().palette[0], black)) << "from CreatePalette on";
    EXPECT_TRUE(same(HeadlessLastScreen().palette[255], white));
    EXPECT_TRUE(same(HeadlessLastScreen().palette[1], colours[1]));
    std::vector<PALETTEENTRY> reds(256, red);
    ASSERT_EQ(palette->SetEntries(0, 0, 256, reds.data()), DD_OK);
    EXPECT_TRUE(same(HeadlessLastScreen().palette[0], black));
    EXPECT_TRUE(same(HeadlessLastScreen().palette[255], white));
    EXPECT_TRUE(same(HeadlessLastScreen().palette[254], red));
    // The log holds what was passed in, red at entry 0, while the screen shows black there; a test
    // must choose which of the two it means.
    EXPECT_TRUE(same(HeadlessPaletteUploads().back().entries[0], red)) << "the upload as the program made it";

    IDirectDrawPalette* all = nullptr;
    ASSERT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, reds.data(), &all, nullptr), DD_OK);
    // The palette was red in all 256 entries when created, so putting it on the primary is enough
    // to show 0 and 255 in red, with no upload.
    ASSERT_EQ(primary->SetPalette(all), DD_OK);
    EXPECT_TRUE(same(HeadlessLastScreen().palette[0], red));
    EXPECT_TRUE(same(HeadlessLastScreen().palette[255], red));
    PALETTEENTRY last = white;
    // White with blue 7 differs from both the system's white and the red already there, so a match
    // proves that the upload itself reached entry 255.
    last.peBlue = 7;
    ASSERT_EQ(all->SetEntries(0, 255, 1, &last), DD_OK);
    EXPECT_TRUE(same(HeadlessLastScreen().palette[255], last));
    // The fixture's palette goes back on the screen before `all` is released.
    primary->SetPalette(palette);
    all->Release();
}

TEST_F(platformDirectDraw, ReleasingInTheProgramsOrderLeavesNothingAndGivesTheModeBack) {
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 4u) << "DirectDraw, primary, back and palette";
    // Each Release must return 0, so no other reference is left at that point. The palette goes
    // after the primary it is set on, and DirectDraw last, because its release is what gives the
    // mode back.
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(palette->Release(), 0u);
    EXPECT_TRUE(HeadlessDisplayModeSet());
    EXPECT_EQ(directDraw->Release(), 0u);
    // The objects are gone, so the fixture's pointers are cleared before its teardown.
    back = primary = nullptr;
    palette = nullptr;
    directDraw = nullptr;
    EXPECT_FALSE(HeadlessDisplayModeSet());
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 0u);
    for (const char* kind : {"DirectDraw", "Primary", "Back", "Palette"}) EXPECT_EQ(HeadlessReleases(kind), 1u) << kind;
}

TEST_F(platformDirectDraw, AnObjectNotReleasedIsALeak) {
    palette->Release();
    palette = nullptr;
    // The mode goes back with the DirectDraw object even though surfaces remain, so a restored
    // mode does not prove that nothing leaked.
    directDraw->Release();
    directDraw = nullptr;
    EXPECT_FALSE(HeadlessDisplayModeSet());
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 2u) << "the primary and its back buffer";
    primary->Release();
    primary = nullptr;
    // `back` still holds its own reference, so releasing the primary takes away one object, not
    // two, and no release of kind Back is counted.
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 1u) << "the back buffer outlives its primary while referenced";
    EXPECT_EQ(HeadlessReleases("Back"), 0u);
}

// The nth call fails with the injected result; calls that produce something
// produce nothing; nth 0 fails every call. Each call is logged by name.
TEST_F(platformDirectDraw, InjectedFaultsHitTheNthCall) {
    HeadlessFailCall("Lock", 2, DDERR_SURFACELOST);
    HeadlessFailCall("CreatePalette", 0, DDERR_OUTOFMEMORY);
    // Must be 0 for the fault to land where the test expects it: had the setup locked already,
    // call 2 would not be the loop's second pass.
    const unsigned locksBefore = HeadlessCallCount("Lock");
    HRESULT results[3];
    void* surfaces[3];
    for (int i = 0; i < 3; ++i) {
        DDSURFACEDESC desc{};
        desc.dwSize = sizeof desc;
        // A non-null value in advance, so the null seen after the failed lock must have been
        // written by it.
        desc.lpSurface = &desc;
        results[i] = back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
        surfaces[i] = desc.lpSurface;
        // A failed lock holds nothing. Had it left the surface locked, the third pass would get
        // DDERR_SURFACEBUSY.
        if (results[i] == DD_OK) back->Unlock(desc.lpSurface);
    }
    EXPECT_EQ(locksBefore, 0u);
    EXPECT_EQ(results[0], DD_OK);
    EXPECT_EQ(results[1], DDERR_SURFACELOST);
    EXPECT_EQ(surfaces[1], nullptr) << "no pointer from a failed lock";
    EXPECT_EQ(results[2], DD_OK);
    EXPECT_EQ(surfaces[0], surfaces[2]);

    for (int i = 0; i < 2; ++i) {
        // Starts as a valid pointer for the same reason: a failed call has to overwrite it with
        // null.
        IDirectDrawPalette* made = palette;
        EXPECT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT, colours.data(), &made, nullptr), DDERR_OUTOFMEMORY);
        EXPECT_EQ(made, nullptr);
    }
    EXPECT_EQ(HeadlessLiveDisplayObjects(), 4u);

    const auto& calls = HeadlessCalls();
    // The two Locks in a row are the failed second pass, which has no Unlock. Failed calls are
    // logged like the others.
    const std::vector<std::string> expected = {"Lock", "Unlock", "Lock", "Lock", "Unlock", "CreatePalette",
                                               "CreatePalette"};
    ASSERT_GE(calls.size(), expected.size());
    // Compares the tail of the log, since the fixture's setup calls stand before it.
    EXPECT_EQ(std::vector<std::string>(calls.end() - expected.size(), calls.end()), expected);
}

// Each upload to the screen's palette takes kHeadlessPaletteUploadMicroseconds
// of the virtual clock; a refresh that passes meanwhile shows the palette as
// it stands then. Uploads to a palette not on the screen take no time.
TEST_F(platformDirectDraw, UploadsToTheScreenTakeTimeAndRunPastRefreshes) {
    constexpr unsigned kUploads = 9;  // 18 ms: the first refresh (16.7 ms at 60 Hz) passes during the last
    std::vector<std::pair<unsigned, BYTE>> refreshes;  // (refresh, red of entry 10 on the screen)
    HeadlessOnRefresh([&](unsigned refresh, const HeadlessScreen& screen) {
        refreshes.emplace_back(refresh, screen.palette[10].peRed);
    });
    for (unsigned i = 1; i <= kUploads; ++i) {
        PALETTEENTRY entry{BYTE(i), 0, 0, 0};
        ASSERT_EQ(palette->SetEntries(0, 10, 1, &entry), DD_OK);
    }
    EXPECT_EQ(HeadlessMicroseconds(), kUploads * kHeadlessPaletteUploadMicroseconds);
    EXPECT_EQ(HeadlessFrames(), 1u);
    // Eight uploads end at 16 ms and the ninth runs to 18 ms, across the refresh at 16.7 ms. That
    // refresh already shows red 9, so an upload changes the colours first and takes its time
    // afterwards.
    EXPECT_EQ(refreshes, (std::vector<std::pair<unsigned, BYTE>>{{1, BYTE(kUploads)}}));

    IDirectDrawPalette* offScreen = nullptr;
    ASSERT_EQ(directDraw->CreatePalette(DDPCAPS_8BIT, colours.data(), &offScreen, nullptr), DD_OK);
    PALETTEENTRY entry{};
    // At 2 ms each these would add 40 ms and run past two refreshes; the clock must not move at
    // all.
    for (int i = 0; i < 20; ++i) offScreen->SetEntries(0, 10, 1, &entry);
    offScreen->Release();
    EXPECT_EQ(HeadlessMicroseconds(), kUploads * kHeadlessPaletteUploadMicroseconds);

    // The clock stands at 18000 microseconds. The wait ends on the refresh grid at 2 * 1000000 /
    // 60 = 33333, not a full period later at about 34667.
    ASSERT_EQ(directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    EXPECT_EQ(HeadlessFrames(), 2u);
    EXPECT_EQ(HeadlessMicroseconds(), 2 * 1000000u / kHeadlessRefreshHz) << "a wait goes to the next refresh";
    EXPECT_EQ(refreshes.size(), 2u);
}

TEST_F(platformDirectDraw, EachVerticalBlankWaitIsOneRefreshOfTheVirtualClock) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
    EXPECT_EQ(HeadlessFrames(), 3u);
    PALETTEENTRY entry{};
    palette->SetEntries(0, 0, 1, &entry);
    // The upload starts right on the third refresh and its 2 ms end well before the fourth, so it
    // is logged under frame 3.
    EXPECT_EQ(HeadlessPaletteUploads().back().frame, 3u);
}

}  // namespace
