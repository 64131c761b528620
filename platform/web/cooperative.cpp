// The web program's threads: cooperative ones on the page's thread.
//
// The program, the stand-in's core and the player are the same code as on the
// other platforms; the link points their thread, lock, condition, sleep and
// futex calls here (--wrap). A thread is an emscripten fiber with stacks of its
// own. A thread that must wait names what it waits for and hands the browser
// thread to the next one that may go on. The program's first thread is the one
// that gives the browser its turns: when no thread may go on, its calls unwind
// (ASYNCIFY) to the browser until the nearest deadline, or until the page
// changes a word a thread waits on (it ends the turn then: the vertical blank
// at each animation frame, the start, the page's visibility), so the page's
// animation frames, input and sound messages run, and each thread is resumed
// at the moment its wait ends, as a woken thread would be. Nothing preempts a
// thread: each runs until it waits.
#include <emscripten.h>
#include <emscripten/fiber.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "platform/web/web_host.h"

namespace {

constexpr size_t kThreadStackBytes = 512 * 1024;
constexpr size_t kUnwindBytes = 64 * 1024;   // a thread's call chain while it waits
// The C stack's alignment: compiled code takes its frames to be aligned to it
// (and forms addresses within them by OR), so a thread's stack must begin and
// end on it.
constexpr uintptr_t kStackAlignment = 16;
constexpr double kLongestTurnMs = 100;      // a browser turn with no deadline nearer ends after this
constexpr double kFrameTurnMs = 25;         // a turn given in a run of short waits lasts until the page's animation frame, at most this
constexpr double kShortWaitMs = 4;          // a wait shorter than this is short (see ShortWait)
constexpr double kTurnSpacingMs = 10;       // how long a wait for a thread due soon keeps the browser's thread at most
constexpr double kRunGapMs = 100;           // a short wait this long after the last one still continues its run

double NowMs() { return emscripten_get_now(); }

// What a waiting thread waits for; it may go on once `Ready` says so.
struct Wait {
    enum Kind { kNone, kMutex, kCondition, kWord, kJoin, kTime } kind = kNone;
    void* object = nullptr;        // the mutex, condition, word or thread
    uint32_t value = 0;            // the word's value, or the condition's signal count, when the wait began
    double deadlineMs = 0;         // 0: none
    uint32_t wakes = 0;            // the word's wakes when the wait began
};

struct Thread {
    emscripten_fiber_t fiber;
    std::vector<uint8_t> stack;
    std::vector<uint8_t> unwind;
    void* (*start)(void*) = nullptr;
    void* argument = nullptr;
    void* result = nullptr;
    bool finished = false;
    Wait wait;
};

struct Mutex {
    Thread* owner;
    unsigned depth;
};

struct Scheduler {
    std::vector<Thread*> threads;  // the program's first thread first
    Thread* current = nullptr;
    double lastTurnMs = 0;         // when the browser last had its turn
    bool lastWaitShort = false;    // the first thread's previous wait was a short one
    double lastShortDeadlineMs = 0;  // and when it was to end
    std::unordered_map<void*, uint32_t> signals;  // a condition's signals so far
    std::unordered_map<const void*, uint32_t> wakes;  // a word's wakes so far
};
Scheduler scheduler;

Thread* First() {
    if (scheduler.threads.empty()) {
        auto* first = new Thread;
        first->unwind.resize(kUnwindBytes);
        emscripten_fiber_init_from_current_context(&first->fiber, first->unwind.data(), first->unwind.size());
        scheduler.threads.push_back(first);
        scheduler.current = first;
    }
    return scheduler.threads.front();
}

Thread* Current() {
    First();
    return scheduler.current;
}

// A mutex's state lives in the first words of the pthread_mutex_t (zero: free).
Mutex& MutexOf(pthread_mutex_t* mutex) { return *reinterpret_cast<Mutex*>(mutex); }
static_assert(sizeof(Mutex) <= sizeof(pthread_mutex_t));

bool Ready(const Thread& thread) {
    const Wait& w = thread.wait;
    if (thread.finished) return false;
    if (w.deadlineMs && NowMs() >= w.deadlineMs) return true;
    switch (w.kind) {
        case Wait::kNone: return true;
        case Wait::kMutex: return MutexOf(static_cast<pthread_mutex_t*>(w.object)).owner == nullptr;
        case Wait::kCondition: return scheduler.signals[w.object] != w.value;
        case Wait::kWord:
            return *static_cast<volatile uint32_t*>(w.object) != w.value || scheduler.wakes[w.object] != w.wakes;
        case Wait::kJoin: return static_cast<const Thread*>(w.object)->finished;
        case Wait::kTime: return false;
    }
    return true;
}

void SwitchTo(Thread* next) {
    Thread* from = scheduler.current;
    if (next == from) return;
    scheduler.current = next;
    emscripten_fiber_swap(&from->fiber, &next->fiber);
}

// The browser's turn: its tasks run (animation frames, input, the sound's
// messages) until `ms` have passed or the page wakes the program (kzrHost.rest
// in the page). The page first moves the sound made since its last turn to
// its worklet.
EM_ASYNC_JS(void, BrowserTurn, (double ms), {
    kzrHost.turn();
    await kzrHost.rest(ms);
});

// A run of short waits of the first thread (the exit fade's palette uploads,
// one after the other with no present between them) gives the browser turns
// that last until its next animation frame, whatever the waits' own length,
// so that every refresh of the run shows how far it has come, and the page's
// own work between refreshes (a test watching every picture) has the thread.
// Each wait of a run ends its length after the one before it was to end, so
// the waits that came due during a turn end at once after it and the run
// lasts as long as its waits add up to. A single short wait (one upload in a
// frame) gives a turn of its own length. While the first thread waits for the
// other threads with one of them due within kShortWaitMs (the end of the show
// stopping the sound's threads) it keeps the browser's thread, but for a turn
// every kTurnSpacingMs: a turn there would last as long as the page's own
// work, which the end of the show need not wait for.
bool ShortWait(const Wait& wait) { return wait.kind == Wait::kTime && wait.deadlineMs - NowMs() < kShortWaitMs; }

// When a sleep of `lengthMs` on the current thread ends.
double SleepDeadlineMs(double lengthMs) {
    const double now = NowMs();
    const bool inRun = scheduler.current == scheduler.threads.front() && scheduler.lastWaitShort &&
                       lengthMs < kShortWaitMs && now - scheduler.lastShortDeadlineMs < kRunGapMs;
    return (inRun ? scheduler.lastShortDeadlineMs : now) + lengthMs + 1e-3;
}

bool OtherThreadDueSoon(const Thread& first) {
    for (const Thread* thread : scheduler.threads) {
        if (thread == &first || thread->finished || !thread->wait.deadlineMs) continue;
        if (thread->wait.deadlineMs - NowMs() < kShortWaitMs) return true;
    }
    return false;
}

bool KeepsBrowserThread(const Thread& first) {
    if (NowMs() - scheduler.lastTurnMs >= kTurnSpacingMs) return false;
    return first.wait.kind != Wait::kWord && OtherThreadDueSoon(first);
}

// Gives the browser its turn until the nearest deadline, or in a run of short
// waits of the first thread until the page's animation frame (the run's own
// deadlines are made up afterwards).
void GiveBrowserTurn(bool inShortRun) {
    double turn = inShortRun ? kFrameTurnMs : kLongestTurnMs;
    for (const Thread* thread : scheduler.threads) {
        if (thread->finished || !thread->wait.deadlineMs) continue;
        if (inShortRun && thread == scheduler.threads.front()) continue;
        turn = std::min(turn, std::max(0.0, thread->wait.deadlineMs - NowMs()));
    }
    BrowserTurn(turn);
    scheduler.lastTurnMs = NowMs();
}

// Lets the other threads run, from the one after the current, until the
// current one may go on; each thread checks its own wait when resumed.
void WaitFor(const Wait& wait) {
    Thread* self = Current();
    self->wait = wait;
    const bool first = self == scheduler.threads.front();
    const bool shortWait = first && ShortWait(wait);
    while (!Ready(*self)) {
        auto& all = scheduler.threads;
        const size_t at = std::find(all.begin(), all.end(), self) - all.begin();
        Thread* next = nullptr;
        for (size_t step = 1; step < all.size() && !next; ++step) {
            Thread* candidate = all[(at + step) % all.size()];
            if (Ready(*candidate)) next = candidate;
        }
        if (next) {
            SwitchTo(next);
        } else if (first) {
            const bool inShortRun = shortWait && scheduler.lastWaitShort;
            if (inShortRun || !KeepsBrowserThread(*self)) GiveBrowserTurn(inShortRun);
        } else {
            SwitchTo(all.front());  // the first thread gives the browser its turn
        }
    }
    if (first) {
        scheduler.lastWaitShort = shortWait;
        if (shortWait) scheduler.lastShortDeadlineMs = wait.deadlineMs;
    }
    self->wait = Wait{};
}

double DeadlineMs(const timespec* at, clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    const double left = (at->tv_sec - now.tv_sec) * 1e3 + (at->tv_nsec - now.tv_nsec) / 1e6;
    return NowMs() + std::max(left, 0.0) + 1e-3;  // never 0, which means none
}

void Entry(void* argument) {
    auto* thread = static_cast<Thread*>(argument);
    thread->result = thread->start(thread->argument);
    thread->finished = true;
    WaitFor(Wait{Wait::kTime});  // never resumed: a fiber's entry must not return
}

void Lock(pthread_mutex_t* mutex) {
    Mutex& m = MutexOf(mutex);
    Thread* self = Current();
    if (m.owner == self) {
        m.depth++;
        return;
    }
    if (m.owner) WaitFor(Wait{Wait::kMutex, mutex});
    m.owner = self;
    m.depth = 1;
}

int ConditionWait(pthread_cond_t* condition, pthread_mutex_t* mutex, double deadlineMs) {
    Mutex& m = MutexOf(mutex);
    const unsigned depth = m.depth;
    const uint32_t seen = scheduler.signals[condition];
    m.owner = nullptr;
    m.depth = 0;
    WaitFor(Wait{Wait::kCondition, condition, seen, deadlineMs});
    const bool signalled = scheduler.signals[condition] != seen;
    Lock(mutex);
    m.depth = depth;
    return signalled ? 0 : ETIMEDOUT;
}

}  // namespace

extern "C" {

int __wrap_pthread_create(pthread_t* handle, const pthread_attr_t*, void* (*start)(void*), void* argument) {
    First();
    auto* thread = new Thread;
    thread->stack.resize(kThreadStackBytes + kStackAlignment);
    thread->unwind.resize(kUnwindBytes);
    thread->start = start;
    thread->argument = argument;
    const uintptr_t at = reinterpret_cast<uintptr_t>(thread->stack.data());
    const uintptr_t bottom = (at + kStackAlignment - 1) & ~(kStackAlignment - 1);
    emscripten_fiber_init(&thread->fiber, Entry, thread, reinterpret_cast<void*>(bottom), kThreadStackBytes,
                          thread->unwind.data(), thread->unwind.size());
    scheduler.threads.push_back(thread);
    *handle = reinterpret_cast<pthread_t>(thread);
    return 0;
}

int __wrap_pthread_join(pthread_t handle, void** result) {
    auto* thread = reinterpret_cast<Thread*>(handle);
    auto& all = scheduler.threads;
    if (thread == Current() || std::find(all.begin(), all.end(), thread) == all.end()) return EINVAL;
    WaitFor(Wait{Wait::kJoin, thread});
    if (result) *result = thread->result;
    all.erase(std::find(all.begin(), all.end(), thread));
    delete thread;
    return 0;
}

// A detached thread (the sound's feeder, which runs as long as the program) is
// never joined: it stays in the schedule, and once ended is never resumed.
int __wrap_pthread_detach(pthread_t handle) {
    auto* thread = reinterpret_cast<Thread*>(handle);
    const auto& all = scheduler.threads;
    return std::find(all.begin(), all.end(), thread) == all.end() ? ESRCH : 0;
}

pthread_t __wrap_pthread_self() { return reinterpret_cast<pthread_t>(Current()); }

int __wrap_pthread_mutex_lock(pthread_mutex_t* mutex) {
    Lock(mutex);
    return 0;
}

int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex) {
    Mutex& m = MutexOf(mutex);
    if (m.owner && m.owner != Current()) return EBUSY;
    Lock(mutex);
    return 0;
}

int __wrap_pthread_mutex_unlock(pthread_mutex_t* mutex) {
    Mutex& m = MutexOf(mutex);
    if (m.owner != Current()) return EPERM;
    if (--m.depth == 0) m.owner = nullptr;
    return 0;
}

int __wrap_pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex) {
    return ConditionWait(condition, mutex, 0);
}

int __wrap_pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* at) {
    return ConditionWait(condition, mutex, DeadlineMs(at, CLOCK_REALTIME));
}

// A signal wakes every waiter: each checks its own predicate, as after a spurious wakeup.
int __wrap_pthread_cond_broadcast(pthread_cond_t* condition) {
    scheduler.signals[condition]++;
    return 0;
}

int __wrap_pthread_cond_signal(pthread_cond_t* condition) { return __wrap_pthread_cond_broadcast(condition); }

int __wrap_nanosleep(const timespec* length, timespec* left) {
    First();
    WaitFor(Wait{Wait::kTime, nullptr, 0, SleepDeadlineMs(length->tv_sec * 1e3 + length->tv_nsec / 1e6)});
    if (left) *left = timespec{};
    return 0;
}

int __wrap_sched_yield() {
    WaitFor(Wait{Wait::kTime, nullptr, 0, NowMs() + 1e-3});
    return 0;
}

int __wrap_emscripten_futex_wait(volatile void* word, uint32_t value, double limitMs) {
    const double deadline = limitMs == INFINITY ? 0 : NowMs() + limitMs + 1e-3;
    void* object = const_cast<void*>(word);
    const uint32_t wakes = scheduler.wakes[object];
    WaitFor(Wait{Wait::kWord, object, value, deadline, wakes});
    const bool woken = *static_cast<volatile uint32_t*>(word) != value || scheduler.wakes[object] != wakes;
    return woken ? 0 : -ETIMEDOUT;
}

// A wake reaches every waiter on the word, which then goes on as woken.
int __wrap_emscripten_futex_wake(volatile void* word, int) {
    scheduler.wakes[const_cast<void*>(word)]++;
    return 0;
}

}  // extern "C"
