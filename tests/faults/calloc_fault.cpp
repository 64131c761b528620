#include "tests/faults/calloc_fault.h"

#include <atomic>

namespace {
std::atomic<size_t> refusedSize{0};
std::atomic<bool> refused{false};
}  // namespace

extern "C" void* __real_calloc(size_t count, size_t size);

extern "C" void* __wrap_calloc(size_t count, size_t size) {
    size_t wanted = refusedSize.load();
    if (wanted && count * size == wanted && refusedSize.compare_exchange_strong(wanted, 0)) {
        refused = true;
        return nullptr;
    }
    return __real_calloc(count, size);
}

void FailNextCalloc(size_t bytes) {
    refused = false;
    refusedSize = bytes;
}

bool CallocRefused() { return refused; }
