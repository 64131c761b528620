// waveOut: the output device for 44100 Hz 16-bit stereo PCM. Each open gives a
// handle of its own, also while others are open (as after a refused close); the
// host's output mixes them all. Written buffers play in order as the host pulls
// their bytes (StandinAudioPull). A buffer pulled to its end goes to the
// device's notification thread, which returns it through WOM_DONE, so the
// program's callback never runs on the caller's thread nor in the host's audio
// callback; WOM_OPEN and WOM_CLOSE come on the thread that opens and closes. A
// program handed a buffer counts as busy until it reports itself idle
// (PlatformWorkerIdle; see workers.cpp).
//
// waveOutReset returns every queued buffer through WOM_DONE and waits for those
// callbacks to finish. No waveOut call may be made from the callback: a reset
// from there would not wait, and a close is refused.
//
// For tests the device can keep its buffers, as a broken driver does: it plays
// none and a reset returns none.
#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/calls.h"
#include "platform/core/core.h"

namespace {

constexpr DWORD kRate = 44100;
constexpr WORD kChannels = 2;
constexpr WORD kBits = 16;
constexpr DWORD kCallbackTypeMask = 0x00070000;

struct WaveDevice {
    LPWAVECALLBACK callback = nullptr;
    DWORD_PTR instance = 0;
    std::deque<WAVEHDR*> queue;     // written and still playing, in order
    size_t frontPlayed = 0;         // bytes of the first queued buffer already played
    std::deque<WAVEHDR*> finished;  // played out, WOM_DONE still to come
    bool notifying = false;         // a WOM_DONE callback is running
    bool closing = false;
    std::condition_variable wake;   // for the notification thread
    std::condition_variable idle;   // every finished buffer has been returned
    std::thread notifier;
};

std::mutex deviceMutex;
std::vector<WaveDevice*> devices;  // the open handles, oldest first, guarded by deviceMutex
bool keepsBuffers;                 // guarded by deviceMutex
unsigned buffersPlayed;            // played to their end since the reset, guarded by deviceMutex

HWAVEOUT Handle(const WaveDevice* open) { return reinterpret_cast<HWAVEOUT>(const_cast<WaveDevice*>(open)); }

WaveDevice* Lookup(HWAVEOUT handle) {
    auto found = std::find_if(devices.begin(), devices.end(), [&](WaveDevice* open) { return Handle(open) == handle; });
    return found == devices.end() ? nullptr : *found;
}

bool ValidFormat(const WAVEFORMATEX* format) {
    return format->wFormatTag == WAVE_FORMAT_PCM && format->nChannels == kChannels &&
           format->nSamplesPerSec == kRate && format->wBitsPerSample == kBits;
}

void Send(LPWAVECALLBACK callback, HWAVEOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1) {
    if (callback) callback(handle, message, instance, param1, 0);
}

// Called with deviceMutex held.
void Finish(WaveDevice& open, WAVEHDR* header) {
    header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    open.finished.push_back(header);
    open.wake.notify_one();
}

bool Idle(const WaveDevice& open) { return open.finished.empty() && !open.notifying; }

void NotifierMain(WaveDevice* open) {
    std::unique_lock<std::mutex> lock(deviceMutex);
    for (;;) {
        open->wake.wait(lock, [&] { return open->closing || !open->finished.empty(); });
        if (open->finished.empty()) return;
        WAVEHDR* header = open->finished.front();
        open->finished.pop_front();
        open->notifying = true;
        lock.unlock();
        // The program has work in hand from the buffer on, until it says otherwise.
        if (open->callback) PlatformWorkerIdle(false);
        Send(open->callback, Handle(open), WOM_DONE, open->instance, reinterpret_cast<DWORD_PTR>(header));
        lock.lock();
        open->notifying = false;
        if (Idle(*open)) open->idle.notify_all();
    }
}

// Ends the device's notification thread once it has returned every finished
// buffer (or, when `drop`, without returning them) and forgets the device.
// Its queue is empty by then, so the output plays nothing more from it.
void EndDevice(WaveDevice* open, bool drop) {
    std::unique_lock<std::mutex> lock(deviceMutex);
    if (drop) {
        open->queue.clear();
        open->finished.clear();
    }
    open->closing = true;
    open->wake.notify_all();
    std::thread notifier = std::move(open->notifier);
    lock.unlock();
    notifier.join();
    lock.lock();
    devices.erase(std::find(devices.begin(), devices.end(), open));
    delete open;
}

// Called with deviceMutex held: copies up to `bytes` of the device's queue.
size_t Play(WaveDevice& open, BYTE* out, size_t bytes) {
    size_t filled = 0;
    while (!open.queue.empty() && filled < bytes) {
        WAVEHDR* front = open.queue.front();
        const size_t count = std::min<size_t>(front->dwBufferLength - open.frontPlayed, bytes - filled);
        std::memcpy(out + filled, front->lpData + open.frontPlayed, count);
        filled += count;
        open.frontPlayed += count;
        if (open.frontPlayed == front->dwBufferLength) {
            open.queue.pop_front();
            open.frontPlayed = 0;
            buffersPlayed++;
            Finish(open, front);
        }
    }
    return filled;
}

// Adds `bytes` of 16-bit samples into `sum`, clipped, as a mixer does.
void MixInto(BYTE* sum, const BYTE* more, size_t bytes) {
    for (size_t at = 0; at + sizeof(int16_t) <= bytes; at += sizeof(int16_t)) {
        int16_t a;
        int16_t b;
        std::memcpy(&a, sum + at, sizeof a);
        std::memcpy(&b, more + at, sizeof b);
        const int16_t mixed = static_cast<int16_t>(std::clamp(a + b, INT16_MIN, INT16_MAX));
        std::memcpy(sum + at, &mixed, sizeof mixed);
    }
}

bool OnNotifierThread(const WaveDevice& open) { return std::this_thread::get_id() == open.notifier.get_id(); }

MMRESULT CheckHeader(const WAVEHDR* header, UINT headerSize) {
    if (!header || headerSize < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    return MMSYSERR_NOERROR;
}

// Checks the handle and the header, then changes the header's flags.
MMRESULT ChangeHeader(HWAVEOUT handle, WAVEHDR* header, UINT headerSize, DWORD set, DWORD clear) {
    std::lock_guard<std::mutex> lock(deviceMutex);
    if (!Lookup(handle)) return MMSYSERR_INVALHANDLE;
    if (MMRESULT problem = CheckHeader(header, headerSize)) return problem;
    header->dwFlags = (header->dwFlags & ~clear) | set;
    return MMSYSERR_NOERROR;
}

}  // namespace

size_t StandinAudioPull(BYTE* out, size_t bytes) {
    std::lock_guard<std::mutex> lock(deviceMutex);
    if (devices.empty() || keepsBuffers) return 0;
    size_t filled = Play(*devices.front(), out, bytes);
    if (devices.size() > 1) {
        std::vector<BYTE> more(bytes);
        for (size_t d = 1; d < devices.size(); ++d) {
            const size_t got = Play(*devices[d], more.data(), bytes);
            if (got > filled) std::memset(out + filled, 0, got - filled);
            MixInto(out, more.data(), got);
            filled = std::max(filled, got);
        }
    }
    return filled;
}

bool StandinAudioOpen() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    return !devices.empty();
}

unsigned StandinAudioQueued() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    size_t queued = 0;
    for (const WaveDevice* open : devices) queued += open->queue.size() + open->finished.size();
    return static_cast<unsigned>(queued);
}

// Only the thread that opens and closes settles, so no device goes away meanwhile.
void StandinAudioSettle(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(deviceMutex);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (size_t d = 0; d < devices.size(); ++d) {
        WaveDevice& open = *devices[d];
        open.idle.wait_until(lock, deadline, [&] { return Idle(open); });
    }
}

bool StandinAudioNotifiersIdle() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    return std::all_of(devices.begin(), devices.end(), [](const WaveDevice* open) { return Idle(*open); });
}

unsigned StandinAudioBuffersPlayed() {
    std::lock_guard<std::mutex> lock(deviceMutex);
    return buffersPlayed;
}

void StandinAudioKeepBuffers(bool keep) {
    std::lock_guard<std::mutex> lock(deviceMutex);
    keepsBuffers = keep;
}

void StandinResetAudio() {
    StandinAudioKeepBuffers(false);
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        buffersPlayed = 0;
    }
    if (!StandinAudioOpen()) return;
    HostAudioStop();
    while (StandinAudioOpen()) {
        std::unique_lock<std::mutex> lock(deviceMutex);
        WaveDevice* oldest = devices.front();
        lock.unlock();
        EndDevice(oldest, true);
    }
}

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                            DWORD_PTR instance, DWORD flags) {
    MMRESULT result = MMSYSERR_NOERROR;
    if (handle) *handle = nullptr;
    if (Injected("waveOutOpen", &result)) return result;
    if (!handle || !format) return MMSYSERR_INVALPARAM;
    if (deviceId != WAVE_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
    if (!ValidFormat(format)) return WAVERR_BADFORMAT;
    const DWORD callbackType = flags & kCallbackTypeMask;
    if (!(callbackType == CALLBACK_NULL || (callbackType == CALLBACK_FUNCTION && callback))) {
        return MMSYSERR_INVALPARAM;
    }
    LPWAVECALLBACK function = callbackType == CALLBACK_FUNCTION ? reinterpret_cast<LPWAVECALLBACK>(callback) : nullptr;
    auto* open = new WaveDevice;
    open->callback = function;
    open->instance = instance;
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        open->notifier = std::thread(NotifierMain, open);
        devices.push_back(open);
        first = devices.size() == 1;
    }
    if (first && !HostAudioStart()) {
        EndDevice(open, true);
        return MMSYSERR_NODRIVER;
    }
    const HWAVEOUT opened = Handle(open);
    *handle = opened;
    Send(function, opened, WOM_OPEN, instance, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT headerSize) {
    MMRESULT result = MMSYSERR_NOERROR;
    if (Injected("waveOutPrepareHeader", &result)) return result;
    return ChangeHeader(handle, header, headerSize, WHDR_PREPARED, 0);
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT handle, LPWAVEHDR header, UINT headerSize) {
    MMRESULT result = MMSYSERR_NOERROR;
    if (Injected("waveOutUnprepareHeader", &result)) return result;
    return ChangeHeader(handle, header, headerSize, 0, WHDR_PREPARED);
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT handle, LPWAVEHDR header, UINT headerSize) {
    MMRESULT result = MMSYSERR_NOERROR;
    if (Injected("waveOutWrite", &result)) return result;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        WaveDevice* open = Lookup(handle);
        if (!open) return MMSYSERR_INVALHANDLE;
        if (MMRESULT problem = CheckHeader(header, headerSize)) return problem;
        if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        open->queue.push_back(header);
    }
    HostAudioWritten();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT handle) {
    MMRESULT result = MMSYSERR_NOERROR;
    if (Injected("waveOutReset", &result)) return result;
    std::unique_lock<std::mutex> lock(deviceMutex);
    WaveDevice* open = Lookup(handle);
    if (!open) return MMSYSERR_INVALHANDLE;
    if (keepsBuffers) return MMSYSERR_NOERROR;
    for (WAVEHDR* header : open->queue) Finish(*open, header);
    open->queue.clear();
    open->frontPlayed = 0;
    if (!OnNotifierThread(*open)) open->idle.wait(lock, [&] { return Idle(*open); });
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT handle) {
    MMRESULT result = MMSYSERR_NOERROR;
    if (Injected("waveOutClose", &result)) return result;
    LPWAVECALLBACK function = nullptr;
    DWORD_PTR instance = 0;
    WaveDevice* open = nullptr;
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        open = Lookup(handle);
        if (!open) return MMSYSERR_INVALHANDLE;
        if (!open->queue.empty()) return WAVERR_STILLPLAYING;
        if (OnNotifierThread(*open)) return MMSYSERR_ERROR;
        function = open->callback;
        instance = open->instance;
        last = devices.size() == 1;
    }
    if (last) HostAudioStop();
    EndDevice(open, false);
    Send(function, handle, WOM_CLOSE, instance, 0);
    return MMSYSERR_NOERROR;
}
