// The hand-over of the core's queued sound buffers to a device that pulls
// frames, for the hosts that have such a device (SDL's, the page's): a ring
// buffer of 44 100 Hz 16-bit stereo frames, its feeder thread (the producer:
// it pulls the queued buffers in order, StandinAudioPull, whenever the ring
// has room), the device that consumes it, started once the ring holds enough,
// or where no device plays it a silent clock that takes the frames at the
// real-time rate, and the stop that drops what is still queued. Why the hosts
// size it as they do: docs/design.md, the sound's path.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/platform.h"

constexpr uint32_t kSoundRate = 44100;
constexpr uint32_t kSoundFrameBytes = 4;  // 16-bit stereo

// Where the host keeps the ring (the web host: where the page reads it). The
// counters count frames and wrap: only their difference is used.
struct SoundRing {
    BYTE* frames;                       // `capacity` frames
    uint32_t capacity;
    std::atomic<uint32_t>* written;     // frames written, by the feeder only
    std::atomic<uint32_t>* read;        // frames taken, by the consumer only
    std::atomic<uint32_t>* feederWord;  // the futex word the feeder waits on (HostSoundWakeFeeder)
    uint32_t startFrames;               // the device starts once the ring holds this many
};

// Starts the feeder on `ring`, which is empty (read == written).
void SoundRingStart(const SoundRing& ring);
// Ends the feeder (no pull runs after this returns), stops the device
// (HostSoundStopDevice) and drops what the ring still holds, as closing a
// device drops its queue. Does nothing when the feeder is not running.
void SoundRingStop();
// The device's consumer, which never blocks nor allocates: copies up to
// `count` frames into `out`, silence after what the ring holds, and returns
// how many frames it copied.
uint32_t SoundRingConsume(BYTE* out, uint32_t count);

// What a host that plays the ring gives it. HostSoundStartDevice runs on the
// feeder thread once the ring holds `startFrames`: true when a device now
// consumes the ring, false when none does (the silent clock then takes the
// frames). HostSoundStopDevice runs in SoundRingStop once the feeder has ended,
// whether or not a device started. HostSoundWaitFeeder returns once the
// feeder's word differs from `seen`, it was woken (HostSoundWakeFeeder: the
// program wrote a buffer, the consumer made room, the stop) or `limit` passed.
bool HostSoundStartDevice();
void HostSoundStopDevice();
void HostSoundWaitFeeder(uint32_t seen, std::chrono::milliseconds limit);
void HostSoundWakeFeeder();
