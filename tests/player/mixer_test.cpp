// The mixer: interpolation and the shift, the sides, single-shot ends and
// loops checked against a plain sample-by-sample mix, and the cases the chunk
// formula cannot take as it stands (zero step, empty loop, step longer than
// the loop, positions far past the loop), which must still mix exactly the
// samples asked for and stay inside the data. Sample data is allocated at its
// exact size, so a sanitizer build sees any read beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "player/mixer.h"
#include "player/tables.h"
#include "tests/player/module_fixture.h"

namespace {

// Calls MixChannels on players put together by hand rather than loaded, so each test controls the
// bytes, loop, position and step exactly. MixPlayer allocates the channels and sample records,
// SetSample fills a record, Play starts a channel on it, and Slices receives the mix between guard
// entries. Positions and steps are fixed point with ten fraction bits, so kOne is one sample byte.
// A constant byte v at volume 64 comes out as 64 * v, which is where expected values such as 640
// for a byte of 10 come from.
constexpr int32_t kOne = 1024;

// The player's deleter takes over both arrays. Zero filling leaves the channels that a test does
// not start without a sample, so they add nothing to the mix.
PlayerPtr MixPlayer(int channels) {
    PlayerPtr player = NewPlayer();
    player->channelCount = channels;
    player->channels = static_cast<ModChannel*>(std::calloc(channels, sizeof(ModChannel)));
    player->sampleSlots = 32;
    player->samples = static_cast<ModSample*>(std::calloc(32, sizeof(ModSample)));
    BuildVolumeTable(player.get(), kFullVolumeStep);
    return player;
}

// Sample n with the loader's invariants: length + 1 bytes, loopEnd at most
// length, the loop's first value repeated after its end.
void SetSample(ModPlayer* player, int n, const std::vector<int8_t>& bytes, int32_t loopStart = 0,
               int32_t loopLength = 2) {
    ModSample& s = player->samples[n];
    // Null the first time, where free does nothing, so a slot can be filled once or again.
    std::free(s.data);
    s.length = static_cast<int32_t>(bytes.size());
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    // Only the end is cut to the data, while loopLength keeps its value: start 0 and length 200 on
    // 100 bytes give loopEnd 100 with loopLength still 200.
    s.loopEnd = std::min(loopStart + loopLength, s.length);
    // The extra byte is the right-hand neighbour when the last sample is interpolated. For a
    // sample that plays once it stays zero, so the end runs toward silence.
    s.data = static_cast<int8_t*>(std::calloc(bytes.size() + 1, 1));
    std::copy(bytes.begin(), bytes.end(), s.data);
    // The repeated byte lets interpolation at the loop's last sample run toward its first. Loops
    // of two bytes or fewer skip this, and the test on loopStart keeps the read within the length
    // + 1 bytes: start 150 on 100 bytes is left alone.
    if (s.length > 0 && loopLength > 2 && loopStart <= s.length) s.data[s.loopEnd] = s.data[loopStart];
}

// The inverse of the step calculation at 44100 frames a second. The added half step keeps float
// rounding away from a whole-step boundary: step 1024 gives about 44121.5 Hz, in the middle of the
// range from 44100 to about 44143 that means 1024.
float FrequencyForStep(int32_t step) { return (static_cast<float>(step) + 0.5f) * 44100.0f / 1024.0f; }

// A failed ASSERT_EQ returns from this helper only, not from the calling test, and outVolume then
// keeps its old value. outVolume selects a row of the volume table, so it runs from 0 to 64.
void Play(ModPlayer* player, int channel, int sample, int32_t position, int32_t step, int32_t outVolume = 64) {
    ModChannel& ch = player->channels[channel];
    ch.sample = sample;
    ch.position = position;
    ch.frequency = FrequencyForStep(step);
    ASSERT_EQ(ChannelStep(ch), step);
    ch.outVolume = outVolume;
}

// Slices with guard entries on both sides, all filled with a marker first.
struct Slices {
    static constexpr int32_t kGuard = 64;
    // Not zero, so an entry the mixer fails to write shows up where a test expects silence.
    static constexpr int32_t kMarker = 0x5A5A5A5A;
    explicit Slices(int32_t count)
        : count(count), left(count + 2 * kGuard, kMarker), right(count + 2 * kGuard, kMarker) {}
    void Mix(ModPlayer* player) { MixChannels(&left[kGuard], &right[kGuard], count, player); }
    int32_t L(int32_t i) const { return left[kGuard + i]; }
    int32_t R(int32_t i) const { return right[kGuard + i]; }
    bool GuardsIntact() const {
        for (const auto* side : {&left, &right}) {
            for (int32_t g = 0; g < kGuard; ++g)
                if ((*side)[g] != kMarker || (*side)[kGuard + count + g] != kMarker) return false;
        }
        return true;
    }
    int32_t count;
    std::vector<int32_t> left, right;
};

// a is the byte at the position, b the one after it, frac the way from a to b in 1/1024, and value
// the expected left output.
struct InterpolationCase {
    int8_t a, b;
    int32_t outVolume;
    int32_t frac;
    int32_t value;
};

TEST(MixChannels, InterpolatesThroughTheVolumeTableAndShiftsArithmetically) {
    // The expected value is (a * volume * (1024 - frac) + b * volume * frac) >> 10. For 16 and 32
    // at volume 64, halfway, that is (1024 * 512 + 2048 * 512) >> 10 = 1536. For -1 and 0 at
    // volume 1 it is -512 >> 10 = -1, where a division would give 0.
    const InterpolationCase cases[] = {
        {16, 32, 64, 512, 1536},   {-1, 0, 1, 512, -1},    {-128, 127, 64, 0, -8192},
        {127, -128, 64, 1023, -8177}, {100, 100, 0, 300, 0}, {-3, -3, 1, 1, -3},
    };
    for (const InterpolationCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.a) << ", " << int(c.b) << " frac " << c.frac);
        PlayerPtr player = MixPlayer(4);
        // The default loop (start 0, length 2) plays once, so position 1 plus a fraction is read
        // in place, with a at index 1 and b at index 2.
        SetSample(player.get(), 1, {0, c.a, c.b, 0});
        Play(player.get(), 0, 1, kOne + c.frac, 1000, c.outVolume);
        Slices slices(1);
        slices.Mix(player.get());
        EXPECT_EQ(slices.L(0), c.value);
        EXPECT_EQ(slices.R(0), 0);
        EXPECT_EQ(player->channels[0].position, kOne + c.frac + 1000);
    }
}

// A full-length loop of equal bytes makes every interpolated value 10, so the fraction cannot
// disturb the 640. 100 steps of 300 end at 30000, short of the loop end at 65536.
TEST(MixChannels, ChannelSidesRepeatLeftRightRightLeft) {
    const bool left[8] = {true, false, false, true, true, false, false, true};
    for (int j = 0; j < 8; ++j) {
        PlayerPtr player = MixPlayer(8);
        SetSample(player.get(), 1, std::vector<int8_t>(64, 10), 0, 64);
        Play(player.get(), j, 1, 0, 300);
        Slices slices(100);
        slices.Mix(player.get());
        for (int32_t i = 0; i < 100; ++i) {
            ASSERT_EQ(slices.L(i), left[j] ? 640 : 0) << "channel " << j;
            ASSERT_EQ(slices.R(i), left[j] ? 0 : 640) << "channel " << j;
        }
    }
}

// Channel 0 sits exactly on its loop end (436 + 4324 = 4760 bytes, 4874240 in fixed point), where
// mixing even one frame would first wrap it. A count of zero must leave that undone.
TEST(MixChannels, CountZeroChangesNothing) {
    PlayerPtr player = MixPlayer(4);
    std::vector<int8_t> bytes(5000, 1);
    SetSample(player.get(), 1, bytes, 436, 4324);
    Play(player.get(), 0, 1, 4760 * kOne, 194);
    Play(player.get(), 1, 1, 100, 194);
    Slices slices(0);
    slices.Mix(player.get());
    EXPECT_TRUE(slices.GuardsIntact());
    EXPECT_EQ(player->channels[0].position, 4874240);
    EXPECT_EQ(player->channels[1].position, 100);
}

// Channel 0 has a step and full volume but still names sample 0, which holds no data, so the
// missing sample alone must silence it.
TEST(MixChannels, SilentChannelsKeepTheirPositionAndClearTheSlices) {
    PlayerPtr player = MixPlayer(4);
    player->channels[0].position = 777;
    player->channels[0].frequency = FrequencyForStep(100);
    player->channels[0].outVolume = 64;
    Slices slices(50);
    slices.Mix(player.get());
    for (int32_t i = 0; i < 50; ++i) {
        ASSERT_EQ(slices.L(i), 0);
        ASSERT_EQ(slices.R(i), 0);
    }
    EXPECT_TRUE(slices.GuardsIntact());
    EXPECT_EQ(player->channels[0].position, 777);
}

// From the last byte one step moves the position from 101376 to 102400, the end of the 100 bytes.
// It must stay there through the rest of the slice and the next one.
TEST(MixChannels, SingleShotSampleEndsAndStaysSilent) {
    PlayerPtr player = MixPlayer(4);
    std::vector<int8_t> bytes(100, 0);
    bytes[99] = 50;
    SetSample(player.get(), 1, bytes, 0, 2);  // loop end 2: plays once
    Play(player.get(), 0, 1, 99 * kOne, 1024);
    Slices first(10);
    first.Mix(player.get());
    EXPECT_EQ(first.L(0), 64 * 50);
    for (int32_t i = 1; i < 10; ++i) EXPECT_EQ(first.L(i), 0);
    EXPECT_EQ(player->channels[0].position, 102400);
    Slices later(10);
    later.Mix(player.get());
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(later.L(i), 0);
    EXPECT_EQ(player->channels[0].position, 102400);
}

// Subtracting the loop length, 4324 * 1024, from the loop end gives 446464, which is byte 436. The
// byte after the loop repeats the 7, so the output would be the same without the wrap, and only
// the position shows that it happened.
TEST(MixChannels, LoopEndWrapsOnceBeforeMixing) {
    PlayerPtr player = MixPlayer(4);
    std::vector<int8_t> bytes(4800, 0);
    bytes[436] = 7;
    SetSample(player.get(), 1, bytes, 436, 4324);
    Play(player.get(), 0, 1, 4874240, 194);
    Slices slices(1);
    slices.Mix(player.get());
    EXPECT_EQ(slices.L(0), 64 * 7);
    EXPECT_EQ(player->channels[0].position, 446464 + 194);
}

// Length 2 does not by itself mean no loop: here loopEnd is 102. The step of one whole byte keeps
// the fraction at zero, so the byte after the loop, left at 0 by SetSample, has no weight.
TEST(MixChannels, TwoByteLoopRepeatsItsTwoBytes) {
    PlayerPtr player = MixPlayer(4);
    std::vector<int8_t> bytes(200, 0);
    bytes[100] = 10;
    bytes[101] = 20;
    SetSample(player.get(), 1, bytes, 100, 2);
    Play(player.get(), 0, 1, 100 * kOne, 1024);
    Slices slices(6);
    slices.Mix(player.get());
    const int32_t expected[] = {640, 1280, 640, 1280, 640, 1280};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(slices.L(i), expected[i]) << i;
}

// One channel mixed sample by sample with a test at every step, as the chunks must come out.
int32_t ReferenceMix(std::vector<int32_t>* out, int32_t offset, int32_t count, const ModChannel& ch,
                     const ModSample& s, const int32_t* row) {
    int32_t step = ChannelStep(ch);
    int32_t pos = ch.position;
    // The loop's end decides, not its length: start 0 with length 2 ends at 2 and plays once.
    bool looping = s.loopEnd > 2;
    for (int32_t k = 0; k < count; ++k) {
        // Tested before the read, so the returned position may still lie at or past the loop end.
        // One subtraction is enough because the caller keeps the step within one loop length and
        // the start less than one loop length past the end.
        if (looping && pos >= s.loopEnd * kOne) pos -= s.loopLength * kOne;
        if (!looping && pos >= s.length * kOne) break;
        int32_t i = pos >> 10, frac = pos & 1023;
        // The row is indexed by the byte taken as unsigned, so -1 reads entry 255.
        int32_t a = row[static_cast<uint8_t>(s.data[i])], b = row[static_cast<uint8_t>(s.data[i + 1])];
        (*out)[offset + k] += (a * (kOne - frac) + b * frac) >> 10;
        pos += step;
    }
    return pos;
}

TEST(MixChannels, ChunksMatchASampleBySampleMixAcrossSlices) {
    // The fixed seed repeats the same trials on every run with one standard library. Another
    // library's distribution may turn the same random numbers into other trials.
    std::mt19937 random(1998);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        PlayerPtr player = MixPlayer(4);
        std::vector<ModChannel> reference(4);
        for (int j = 0; j < 4; ++j) {
            std::vector<int8_t> bytes(uniform(4, 400));
            for (int8_t& b : bytes) b = static_cast<int8_t>(uniform(-128, 127));
            int32_t length = static_cast<int32_t>(bytes.size());
            bool looping = uniform(0, 2) > 0;
            // At least 3, so that loopEnd is above 2 and the sample loops even from start 0.
            int32_t loopLength = looping ? uniform(3, length) : 2;
            int32_t loopStart = looping ? uniform(0, length - loopLength) : 0;
            SetSample(player.get(), j + 1, bytes, loopStart, loopLength);
            // Within what one subtraction per chunk brings back into the loop.
            int32_t maxStep = looping ? std::min(loopLength * kOne, 3000) : 3000;
            // A single-shot channel may start up to 5000, almost five bytes, past its end, and
            // must then stay silent.
            int32_t maxStart = looping ? std::min(loopStart + 2 * loopLength, length) * kOne - 1 : length * kOne + 5000;
            Play(player.get(), j, j + 1, uniform(0, maxStart), uniform(1, maxStep), uniform(0, 64));
            // Copied after Play, so both mixes start from the same state. From here on only the
            // reference's position is moved.
            reference[j] = player->channels[j];
        }
        int32_t total = uniform(0, 3000);
        std::vector<int32_t> left(total), right(total), refLeft(total), refRight(total);
        for (int32_t done = 0; done < total;) {
            // May be 0, so empty slices fall among the others, and positions must carry over every
            // cut.
            int32_t n = std::min(uniform(0, 900), total - done);
            MixChannels(left.data() + done, right.data() + done, n, player.get());
            for (int j = 0; j < 4; ++j) {
                auto* side = (j == 0 || j == 3) ? &refLeft : &refRight;
                reference[j].position = ReferenceMix(side, done, n, reference[j], player->samples[j + 1],
                                                     player->volumeTable[reference[j].outVolume]);
            }
            done += n;
        }
        ASSERT_EQ(left, refLeft);
        ASSERT_EQ(right, refRight);
        for (int j = 0; j < 4; ++j) ASSERT_EQ(player->channels[j].position, reference[j].position) << j;
    }
}

struct OddCase {
    const char* what;
    int32_t length;
    int32_t loopStart;
    int32_t loopLength;
    int32_t position;
    float frequency;
    bool sounds;           // the channel is heard at all
    int32_t lowestAfter;   // where the position may be in the end, in bytes,
    int32_t highestAfter;  // up to this one (exclusive) plus one step
};

// Channel 0 plays the odd case over a steady channel 3 on the same side.
// Every entry of the slice must hold the steady channel's value plus the odd
// one's, within the odd sample's value range, and nothing outside the slice.
TEST(MixChannels, OddChannelsMixExactlyTheSlice) {
    const float kHuge = 3579545.25f;  // period 1
    // At 40 Hz the step, 40 * 1024 / 44100, is below 1 and becomes zero, so the channel is silent
    // in spite of its data. kHuge steps about 81 bytes a frame, hence the 82 in the single-shot
    // case. 255 << 18 is byte 65280. Loop start 150 on 100 bytes puts the loop end at 100, and
    // falling back by the length of 20 keeps the position from 80 up to 100.
    const OddCase cases[] = {
        {"zero step: no frequency", 100, 0, 2, 0, 0.0f, false, 0, 1},
        {"zero step: 40 Hz", 100, 10, 50, 20 * kOne, 40.0f, false, 20, 21},
        {"empty loop ends at the loop end", 100, 50, 0, 0, FrequencyForStep(300), true, 50, 51},
        {"step longer than the loop", 100, 10, 2, 0, FrequencyForStep(5000), true, 10, 12},
        {"huge step, looping", 300, 100, 100, 0, kHuge, true, 100, 200},
        {"huge step, once", 300, 0, 2, 0, kHuge, true, 300, 300 + 82},
        {"offset past the loop", 300, 100, 100, 255 << 18, FrequencyForStep(200), true, 100, 200},
        // 65280 lies 80 past a whole number of loops from 100: it plays on from 180, so
        // 22940 bytes later at 120 (from the loop's start it would be at 140).
        {"offset far past the loop keeps its phase", 300, 100, 100, 255 << 18, FrequencyForStep(1024), true, 120, 121},
        {"offset past a single-shot sample", 300, 0, 2, 255 << 18, FrequencyForStep(200), false, 65280, 65281},
        {"loop longer than the sample", 100, 0, 200, 0, FrequencyForStep(700), true, 0, 100},
        {"loop start beyond the sample", 100, 150, 20, 0, FrequencyForStep(700), true, 80, 100},
        {"loop of the whole sample, huge step", 64, 0, 64, 63 * kOne, kHuge, true, 0, 64},
    };
    constexpr int8_t kValue = 5;
    constexpr int32_t kSteady = 64 * 3;
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerPtr player = MixPlayer(4);
        SetSample(player.get(), 1, std::vector<int8_t>(c.length, kValue), c.loopStart, c.loopLength);
        SetSample(player.get(), 2, std::vector<int8_t>(64, 3), 0, 64);
        // Set field by field, since Play takes a whole step while some cases give a raw frequency.
        ModChannel& odd = player->channels[0];
        odd.sample = 1;
        odd.position = c.position;
        odd.frequency = c.frequency;
        odd.outVolume = 64;
        Play(player.get(), 3, 2, 0, 512);
        int32_t step = ChannelStep(odd);
        bool heard = false;
        // The same channel goes on through all four slices, 22940 frames in all, so each begins
        // where the one before left it.
        for (int32_t count : {1, 7, 882, 22050}) {
            Slices slices(count);
            slices.Mix(player.get());
            ASSERT_TRUE(slices.GuardsIntact()) << count;
            for (int32_t i = 0; i < count; ++i) {
                int32_t own = slices.L(i) - kSteady;
                // A range and not one value, because a single-shot sample runs toward the zero
                // byte after its last one.
                ASSERT_TRUE(own >= 0 && own <= 64 * kValue) << "entry " << i << " of " << count << ": " << own;
                heard = heard || own > 0;
                ASSERT_EQ(slices.R(i), 0);
            }
        }
        EXPECT_EQ(heard, c.sounds);
        EXPECT_GE(odd.position, c.lowestAfter * kOne);
        // A position that has just passed the end is not wrapped until the next frame is mixed, so
        // it may rest up to one step beyond.
        EXPECT_LT(odd.position, c.highestAfter * kOne + step);
    }
}

}  // namespace
