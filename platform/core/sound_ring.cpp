// The sound ring's feeder, consumer, silent clock and stop (sound_ring.h).
//
// The feeder and the consumer each keep their own slot in the ring, moved on
// modulo its capacity, so that the ring may have any size and the counters
// still wrap freely; a consumer outside the program (the page) finds its slot
// from the read counter instead, and its ring's size is a power of two.
#include "platform/core/sound_ring.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/core/core.h"

namespace {

// How often the feeder looks at the ring when nothing woke it: for the silent
// clock, and seldom, since on the web each look ends the browser's turn.
constexpr auto kLookSlice = std::chrono::milliseconds(50);

struct Feeder {
    SoundRing ring{};
    uint32_t writeSlot = 0;  // the feeder's
    uint32_t readSlot = 0;   // the consumer's
    std::atomic<bool> running{false};
    std::thread thread;
    // The feeder thread's own, from the device's start.
    bool deviceStarted = false;
    bool silent = false;
    uint32_t silentFirst = 0;  // the read counter when the silent clock started
    std::chrono::steady_clock::time_point silentStart;
};
Feeder feeder;

BYTE* Slot(uint32_t slot) { return feeder.ring.frames + static_cast<size_t>(slot) * kSoundFrameBytes; }

// The consumer's step: `count` frames are taken.
void Take(uint32_t read, uint32_t count) {
    feeder.readSlot = (feeder.readSlot + count) % feeder.ring.capacity;
    feeder.ring.read->store(read + count, std::memory_order_release);
}

// The silent clock: takes what the real-time rate has played since it
// started, at most what was written.
void TakeSilently() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                               feeder.silentStart);
    const auto played = static_cast<uint32_t>(elapsed.count() * kSoundRate / 1000000);
    const uint32_t read = feeder.ring.read->load(std::memory_order_relaxed);
    const uint32_t written = feeder.ring.written->load(std::memory_order_relaxed);
    Take(read, std::min(feeder.silentFirst + played - read, written - read));
}

// Pulls up to `room` frames into the ring, over its end if need be; returns how many came.
uint32_t Pull(uint32_t room) {
    uint32_t filled = 0;
    while (filled < room) {
        const uint32_t wanted = std::min(room - filled, feeder.ring.capacity - feeder.writeSlot);
        const auto got =
            static_cast<uint32_t>(StandinAudioPull(Slot(feeder.writeSlot), wanted * kSoundFrameBytes) / kSoundFrameBytes);
        feeder.writeSlot = (feeder.writeSlot + got) % feeder.ring.capacity;
        filled += got;
        if (got < wanted) break;
    }
    return filled;
}

void StartDevice() {
    feeder.deviceStarted = true;
    feeder.silent = !HostSoundStartDevice();
    feeder.silentFirst = feeder.ring.read->load(std::memory_order_relaxed);
    feeder.silentStart = std::chrono::steady_clock::now();
}

// Fills the ring's room and starts the device once the ring holds enough.
void Fill() {
    const SoundRing& ring = feeder.ring;
    const uint32_t written = ring.written->load(std::memory_order_relaxed);
    const uint32_t filled = written - ring.read->load(std::memory_order_acquire);
    const uint32_t pulled = Pull(ring.capacity - filled);
    if (pulled > 0) ring.written->store(written + pulled, std::memory_order_release);
    if (!feeder.deviceStarted && filled + pulled >= ring.startFrames) StartDevice();
}

// Each look fills the ring, then sleeps until the consumer makes room, the
// program writes a buffer or the slice passes. The word is read before the
// fill, so that no wake during it is lost, and after the silent clock's take,
// which on the web moves the word itself.
void FeederMain() {
    while (feeder.running.load(std::memory_order_acquire)) {
        if (feeder.silent) TakeSilently();
        const uint32_t seen = feeder.ring.feederWord->load(std::memory_order_acquire);
        Fill();
        HostSoundWaitFeeder(seen, kLookSlice);
    }
}

}  // namespace

void SoundRingStart(const SoundRing& ring) {
    feeder.ring = ring;
    feeder.writeSlot = ring.written->load() % ring.capacity;
    feeder.readSlot = feeder.writeSlot;
    feeder.deviceStarted = false;
    feeder.silent = false;
    feeder.running.store(true);
    feeder.thread = std::thread(FeederMain);
}

void SoundRingStop() {
    if (!feeder.thread.joinable()) return;
    feeder.running.store(false);
    HostSoundWakeFeeder();
    feeder.thread.join();
    HostSoundStopDevice();
    feeder.ring.read->store(feeder.ring.written->load());
    feeder.readSlot = feeder.writeSlot;
}

uint32_t SoundRingConsume(BYTE* out, uint32_t count) {
    const SoundRing& ring = feeder.ring;
    const uint32_t read = ring.read->load(std::memory_order_relaxed);
    const uint32_t copied = std::min(count, ring.written->load(std::memory_order_acquire) - read);
    const uint32_t first = std::min(copied, ring.capacity - feeder.readSlot);
    std::memcpy(out, Slot(feeder.readSlot), static_cast<size_t>(first) * kSoundFrameBytes);
    std::memcpy(out + static_cast<size_t>(first) * kSoundFrameBytes, ring.frames,
                static_cast<size_t>(copied - first) * kSoundFrameBytes);
    std::memset(out + static_cast<size_t>(copied) * kSoundFrameBytes, 0,
                static_cast<size_t>(count - copied) * kSoundFrameBytes);
    Take(read, copied);
    return copied;
}
