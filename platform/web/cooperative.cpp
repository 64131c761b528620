// The web build's threads: cooperative fibers on the browser's main thread.
//
// The link points the program's pthread, futex, sleep and yield calls here
// (--wrap). Each thread is an emscripten fiber; nothing preempts it: it runs
// until it waits, then switches to the next thread that is ready. When none is,
// the first thread yields to the browser (ASYNCIFY) until the nearest deadline
// or until the page wakes it. See docs/design.md, "The threads and what they
// share".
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
constexpr size_t kUnwindBytes = 64 * 1024;   // ASYNCIFY's buffer for a suspended fiber's call stack
// The C stack's alignment: compiled code assumes aligned frames (it forms
// addresses within them by OR), so a fiber's stack must begin and end on it.
constexpr uintptr_t kStackAlignment = 16;
constexpr double kLongestTurnMs = 100;      // a yield to the browser with no nearer deadline
constexpr double kFrameTurnMs = 25;         // a yield in a run of short sleeps: until the next animation frame, at most this
constexpr double kShortWaitMs = 4;          // a sleep shorter than this is short (see ShortWait)
constexpr double kTurnSpacingMs = 10;       // the longest the first thread keeps the main thread from the browser
constexpr double kRunGapMs = 100;           // a short sleep within this of the last one continues its run

double NowMs() { return emscripten_get_now(); }

// What a blocked thread waits for; `Ready` says when it may run.
struct Wait {
    enum Kind { kNone, kMutex, kCondition, kWord, kJoin, kTime } kind = kNone;
    void* object = nullptr;        // the mutex, condition variable, futex word or thread
    uint32_t value = 0;            // the futex word's expected value, or the condition's signal count at the start
    double deadlineMs = 0;         // 0: none
    uint32_t wakes = 0;            // the futex word's wake count at the start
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
    double lastTurnMs = 0;         // when the first thread last yielded to the browser
    bool lastWaitShort = false;    // the first thread's previous wait was a short sleep
    double lastShortDeadlineMs = 0;  // and when it was to end
    std::unordered_map<void*, uint32_t> signals;  // a condition variable's signals so far
    std::unordered_map<const void*, uint32_t> wakes;  // a futex word's wakes so far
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

// A mutex's state lives at the start of the pthread_mutex_t (zero: unlocked).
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

// Yields to the browser's event loop (animation frames, input, the sound's
// messages) for `ms` or until the page wakes the program. The page first moves
// the sound rendered since the last yield to its worklet.
EM_ASYNC_JS(void, BrowserTurn, (double ms), {
    kzrHost.turn();
    await kzrHost.rest(ms);
});

// A run of the first thread's short sleeps (the exit fade's palette uploads)
// yields until each animation frame, so every refresh shows the fade's progress.
// See docs/design.md, "The threads and what they share".
bool ShortWait(const Wait& wait) { return wait.kind == Wait::kTime && wait.deadlineMs - NowMs() < kShortWaitMs; }

// When a sleep of `lengthMs` on the current thread ends. In a run each sleep
// ends `lengthMs` after the previous one's deadline, so the run lasts as long
// as its sleeps add up to, however long the yields between them were.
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

// While another thread is due within kShortWaitMs (the sound's threads stopping
// at the end of the show) the first thread does not yield, except once every
// kTurnSpacingMs: a yield would last as long as the page's own work.
bool KeepsBrowserThread(const Thread& first) {
    if (NowMs() - scheduler.lastTurnMs >= kTurnSpacingMs) return false;
    return first.wait.kind != Wait::kWord && OtherThreadDueSoon(first);
}

// Yields until the nearest deadline, or in a run of short sleeps until the next
// animation frame (the run's own deadlines are made up afterwards).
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

// Round-robin: switches to the next ready thread after the current one until
// the current one is ready; each thread checks its own wait when resumed.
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
            SwitchTo(all.front());  // only the first thread yields to the browser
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

// A signal wakes every waiter, as a spurious wakeup may: each rechecks its predicate.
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

// A wake wakes every waiter on the futex word.
int __wrap_emscripten_futex_wake(volatile void* word, int) {
    scheduler.wakes[const_cast<void*>(word)]++;
    return 0;
}

}  // extern "C"
