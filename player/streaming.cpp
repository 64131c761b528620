// The music on the sound device: two half-second buffers stay queued; each one
// the device returns is released and, while `playing` is set, replaced by the
// next. No waveOut call may be made in the device's callback (it can deadlock),
// so WaveDoneCallback only hands the buffer to the player's thread, which
// reports whether it is busy (PlatformWorkerIdle) for hosts on a virtual clock.
// A stop waits at most kStopWaitLimit for the buffers the reset returns. See
// docs/design.md, "The threads and what they share".
#include "player/streaming.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "player/output_block.h"
#include "player/render.h"

namespace {

constexpr UINT kSimpleBeep = static_cast<UINT>(-1);
const char kWriteFailedText[] = "Failed to write block to device";
constexpr WORD kOutputChannels = 2;
constexpr WORD kOutputBits = 16;
constexpr DWORD kOutputRate = 44100;
constexpr WORD kFrameBytes = kOutputChannels * kOutputBits / 8;
// Far longer than a device takes to return its buffers after a reset.
constexpr auto kStopWaitLimit = std::chrono::seconds(2);
const char kBuffersKeptNote[] = "kzr: the sound device kept its buffers after the reset; closing it without them\n";

const WAVEFORMATEX kOutputFormat = {WAVE_FORMAT_PCM, kOutputChannels, kOutputRate, kOutputRate * kFrameBytes,
                                    kFrameBytes, kOutputBits, 0};

struct ReturnedBuffer {
    HWAVEOUT device;
    WAVEHDR* header;
};

// What the notification, the player thread and the main thread share. It
// lives for the whole run and is never destroyed, so that the program may end
// while the thread still waits.
struct PlayerQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<ReturnedBuffer> returned;  // handed back by the device, not yet released
    // Submitted and not yet released, less those a stopped device kept.
    std::vector<ReturnedBuffer> onDevice;
    // A returned buffer is being released and, while playing, replaced: a stop
    // waits for this too, so that the next start never finds the thread still
    // deciding about a buffer of the stopped device.
    bool handling = false;
    // A start is queueing its two buffers. A device may hand a buffer back as
    // soon as it has it: the thread takes up a returned buffer only once the
    // start has set `playing` or failed, so that the buffer is replaced when
    // the music runs and only released when it does not.
    bool starting = false;
    bool threadShouldEnd = false;
    bool threadRunning = false;  // started and not yet ended
    std::thread thread;
    // Held by every rendering that follows a returned buffer, so that a stop
    // can wait for one in progress before it resets the device.
    std::mutex renderMutex;
};
PlayerQueue& queue = *new PlayerQueue;

// Called with queue.mutex held.
void ForgetBuffer(const WAVEHDR* header) {
    std::erase_if(queue.onDevice, [header](const ReturnedBuffer& b) { return b.header == header; });
}

// What ends the thread's wait: something to do.
bool ThreadHasWork() { return queue.threadShouldEnd || (!queue.returned.empty() && !queue.starting); }

// Called with queue.mutex held after every change of what the thread has to
// do: wakes the waiters and tells the platform whether the thread is idle.
void Changed() {
    PlatformWorkerIdle(!queue.threadRunning || (!queue.handling && !ThreadHasWork()));
    queue.changed.notify_all();
}

void ShowWriteFailure() { MessageBoxA(nullptr, kWriteFailedText, nullptr, MB_OK); }

void ReleaseReturnedBuffer(const ReturnedBuffer& returned) {
    waveOutUnprepareHeader(returned.device, returned.header, sizeof(WAVEHDR));
    ReleaseOutputBlock(reinterpret_cast<WaveBlock*>(returned.header->dwUser));
}

// A failed submission ends the streaming. A success stores nothing, so that a
// stop which cleared `playing` during this rendering is not undone.
void RenderNextBuffer(ModPlayer* player) {
    std::lock_guard<std::mutex> rendering(queue.renderMutex);
    if (player->playing && !RenderBuffer(player)) player->playing = 0;
}

void PlayerThreadMain() {
    std::unique_lock<std::mutex> lock(queue.mutex);
    for (;;) {
        queue.changed.wait(lock, ThreadHasWork);
        if (queue.returned.empty()) break;
        ReturnedBuffer returned = queue.returned.front();
        queue.returned.pop_front();
        queue.handling = true;
        lock.unlock();
        ModPlayer* player = reinterpret_cast<WaveBlock*>(returned.header->dwUser)->player;
        ReleaseReturnedBuffer(returned);
        lock.lock();
        ForgetBuffer(returned.header);  // before the next block, which may take the same address
        lock.unlock();
        RenderNextBuffer(player);
        lock.lock();
        queue.handling = false;
        Changed();
    }
    queue.threadRunning = false;
    Changed();
}

void StartPlayerThread() {
    if (queue.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.threadShouldEnd = false;
        queue.threadRunning = true;
        Changed();
    }
    queue.thread = std::thread(PlayerThreadMain);
}

void SetStarting(bool starting) {
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.starting = starting;
    Changed();
}

void EndPlayerThread() {
    if (!queue.thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.threadShouldEnd = true;
        Changed();
    }
    queue.thread.join();
}

// Waits, at most kStopWaitLimit on the platform's clock, until every buffer on
// `device` has been returned and released and the thread is done with the
// last; false when some were kept, which are then left to it.
bool AwaitBuffersReleased(HWAVEOUT device) {
    auto onThisDevice = [device](const ReturnedBuffer& b) { return b.device == device; };
    std::unique_lock<std::mutex> lock(queue.mutex);
    auto allReleased = [&] {
        return !queue.handling && std::none_of(queue.onDevice.begin(), queue.onDevice.end(), onThisDevice);
    };
    if (PlatformWaitFor(queue.changed, lock, kStopWaitLimit, allReleased)) return true;
    std::erase_if(queue.onDevice, onThisDevice);
    return false;
}

// Resets the open device once no rendering is in progress, waits until every
// buffer it returned has been released, and closes it. Buffers the device
// keeps past the wait are left to it.
void StopDevice(ModPlayer* player) {
    { std::lock_guard<std::mutex> noRendering(queue.renderMutex); }
    waveOutReset(player->waveOut);
    if (!AwaitBuffersReleased(player->waveOut)) OutputDebugStringA(kBuffersKeptNote);
    waveOutClose(player->waveOut);
    player->waveOut = nullptr;
}

}  // namespace

WaveBlock* ObtainDeviceBlock(ModPlayer* player) {
    WaveBlock* block = ObtainOutputBlock(player);
    if (!block) ShowWriteFailure();
    return block;
}

int SubmitToDevice(WaveBlock* block) {
    HWAVEOUT device = block->player->waveOut;
    WAVEHDR* header = block->header;
    header->lpData = reinterpret_cast<LPSTR>(OutputPcm(block));
    header->dwBufferLength = kPcmBytes;
    header->dwFlags = 0;
    header->dwLoops = 0;
    header->dwUser = reinterpret_cast<DWORD_PTR>(block);
    waveOutPrepareHeader(device, header, sizeof(WAVEHDR));
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.onDevice.push_back({device, header});
    }
    if (waveOutWrite(device, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) return 1;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        ForgetBuffer(header);
    }
    waveOutUnprepareHeader(device, header, sizeof(WAVEHDR));
    ReleaseOutputBlock(block);
    ShowWriteFailure();
    return 0;
}

void CALLBACK WaveDoneCallback(HWAVEOUT device, UINT message, DWORD_PTR, DWORD_PTR param1, DWORD_PTR) {
    if (message != WOM_DONE) return;
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.returned.push_back({device, reinterpret_cast<WAVEHDR*>(param1)});
    Changed();
}

void StartPlayback(ModPlayer* player) {
    if (player->playing == 1) return;
    StartPlayerThread();
    if (player->waveOut) StopDevice(player);
    if (waveOutOpen(&player->waveOut, WAVE_MAPPER, &kOutputFormat, reinterpret_cast<DWORD_PTR>(WaveDoneCallback), 0,
                    CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
        player->waveOut = nullptr;
        MessageBeep(kSimpleBeep);
    }
    ResetSong(player);
    SetStarting(true);
    if (RenderBuffer(player) && RenderBuffer(player)) player->playing = 1;
    SetStarting(false);
}

// A stop can come while a start waits in its failure's message box (which
// runs the window's messages): the start it cuts short holds no buffer back.
void StopPlayback(ModPlayer* player) {
    player->playing = 0;
    SetStarting(false);
    if (player->waveOut) StopDevice(player);
    EndPlayerThread();
}
