/*
 * Keeps one armed allocation size, zero meaning none, shared by the wrapped calloc and malloc: the
 * first request of exactly that size disarms it and gets null, while other requests go on to the
 * real allocator.
 */
#include "tests/faults/calloc_fault.h"

#include <atomic>

namespace {
std::atomic<size_t> refusedSize{0};
std::atomic<bool> refused{false};

// Whether this allocation of `bytes` is the one to refuse.
bool Refuse(size_t bytes) {
    size_t wanted = refusedSize.load();
    if (!wanted || bytes != wanted || !refusedSize.compare_exchange_strong(wanted, 0)) return false;
    refused = true;
    return true;
}
}  // namespace

extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __real_malloc(size_t size);

extern "C" void* __wrap_calloc(size_t count, size_t size) {
    return Refuse(count * size) ? nullptr : __real_calloc(count, size);
}

extern "C" void* __wrap_malloc(size_t size) { return Refuse(size) ? nullptr : __real_malloc(size); }

void FailNextAllocation(size_t bytes) {
    // Cleared before arming, so that a refusal on another thread right afterwards is not wiped
    // out.
    refused = false;
    refusedSize = bytes;
}

bool AllocationRefused() { return refused; }
