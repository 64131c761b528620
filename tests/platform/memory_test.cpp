// Global memory blocks: zero-filled, locked in place, counted while live.
#include <algorithm>

#include "tests/platform/standin_fixture.h"

namespace {

using platformMemory = StandinTest;

constexpr SIZE_T kBlockBytes = 88232;

// Two blocks are kept so that freeing one can be seen to leave the other counted: 2, then 1, then
// 0.
TEST_F(platformMemory, BlocksAreZeroFilledAndCountedUntilFreed) {
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, kBlockBytes);
    HGLOBAL second = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, kBlockBytes);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 2u);

    auto* bytes = static_cast<BYTE*>(GlobalLock(first));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(std::all_of(bytes, bytes + kBlockBytes, [](BYTE b) { return b == 0; }));
    std::fill(bytes, bytes + kBlockBytes, BYTE{0xAA});
    // The second lock brings the count to 2. The first unlock below leaves 1 and returns nonzero;
    // the next reaches 0 and returns zero, which is no failure.
    EXPECT_EQ(GlobalLock(first), bytes) << "a block stays where it is";
    EXPECT_TRUE(GlobalUnlock(first)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(first));
    EXPECT_FALSE(GlobalUnlock(first)) << "a block that is not locked";
    EXPECT_EQ(GlobalLock(first), bytes);
    EXPECT_FALSE(GlobalUnlock(first)) << "the count stayed at 0: one lock, one unlock";

    // GlobalFree returns null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(first), nullptr);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 1u);
    EXPECT_EQ(GlobalFree(first), first) << "a freed handle is refused";
    EXPECT_EQ(GlobalLock(first), nullptr);
    EXPECT_EQ(GlobalFree(second), nullptr);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 0u);
}

// Blocks asked for zero-filled are zero, also where a freed block written all over lay.
TEST_F(platformMemory, ZeroInitBlocksAreZeroWhereAFreedBlockLay) {
    // GHND asks for a movable block and GPTR for a fixed one, both zero-filled. Each round frees a
    // block full of 0xAA, so the second and third rounds can meet memory that was written over.
    for (UINT flags : {GHND, GPTR, GHND}) {
        HGLOBAL block = GlobalAlloc(flags, kBlockBytes);
        ASSERT_NE(block, nullptr);
        auto* bytes = static_cast<BYTE*>(GlobalLock(block));
        ASSERT_NE(bytes, nullptr);
        EXPECT_TRUE(std::all_of(bytes, bytes + kBlockBytes, [](BYTE b) { return b == 0; })) << "flags " << flags;
        std::fill(bytes, bytes + kBlockBytes, BYTE{0xAA});
        GlobalUnlock(block);
        EXPECT_EQ(GlobalFree(block), nullptr);
    }
}

TEST_F(platformMemory, AnInjectedFailureAllocatesNothing) {
    // The first allocation has to work, so that the count of 1 below shows the failed one added
    // nothing.
    HeadlessFailCall("GlobalAlloc", 2, 0);
    HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 16), nullptr);
    EXPECT_EQ(HeadlessLiveGlobalBlocks(), 1u);
    GlobalFree(first);
}

}  // namespace
