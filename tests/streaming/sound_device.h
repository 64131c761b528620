// The intro's music loaded into the player, and a virtual clock that plays the
// headless sound device on: what the tests of the streaming share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

    // Plays `frames` refreshes, each time waiting until the player's thread has
    // replaced a returned buffer (or the streaming has ended).
    void Play(unsigned frames) {
        for (unsigned i = 0; i < frames; i++) {
            clock->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
            HeadlessAudioSettle();
            auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (modPlayer.playing && HeadlessAudioQueued() < 2 && std::chrono::steady_clock::now() < limit)
                std::this_thread::yield();
        }
    }

    IDirectDraw* clock = nullptr;

private:
    void OpenClock() { ASSERT_EQ(DirectDrawCreate(nullptr, &clock, nullptr), DD_OK); }
};
