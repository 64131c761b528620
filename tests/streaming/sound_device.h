// The intro's music loaded into the player, and a virtual clock that plays the
// headless sound device on: what the tests of the streaming share.
#pragma once

#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "player/loader.h"
#include "player/streaming.h"

constexpr unsigned kFramesPerBuffer = 30;  // half a second of the 60 Hz virtual clock

template <typename Base = ::testing::Test>
class SoundDeviceTest : public Base {
protected:
    // The module is loaded once a process: the player keeps it for the whole run.
    void SetUp() override {
        HeadlessReset();
        HeadlessRecord(true);
        LoadModule(&modPlayer, "#104");
        ASSERT_GT(modPlayer.songLength, 0);
        OpenClock();
    }
    void TearDown() override {
        StopPlayback(&modPlayer);
        clock->Release();
    }

    // Back to a fresh host, the module kept, for the next case of a table.
    void Fresh() {
        TearDown();
        HeadlessReset();
        HeadlessRecord(true);
        OpenClock();
    }

    // Plays `frames` refreshes. A refresh that returns a buffer ends once the
    // player's thread has replaced it, or has stopped streaming.
    void Play(unsigned frames) {
        for (unsigned i = 0; i < frames; i++) clock->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    }

    IDirectDraw* clock = nullptr;

private:
    void OpenClock() { ASSERT_EQ(DirectDrawCreate(nullptr, &clock, nullptr), DD_OK); }
};
