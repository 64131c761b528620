// Global memory: zero-filled blocks behind handles, locked in place. The
// sound buffers are allocated and freed on the player's thread, so the block
// table has a lock.
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/core/calls.h"
#include "platform/core/core.h"

namespace {

struct GlobalBlock {
    void* data;
    unsigned locks;
    unsigned generation;  // the reset the block was allocated after
};

struct BlockTable {
    std::mutex mutex;
    std::unordered_map<HGLOBAL, GlobalBlock> blocks;
    unsigned generation = 0;
};
BlockTable table;

GlobalBlock* FindBlock(HGLOBAL handle) {
    auto found = table.blocks.find(handle);
    return found == table.blocks.end() ? nullptr : &found->second;
}

}  // namespace

unsigned StandinLiveGlobalBlocks() {
    std::lock_guard<std::mutex> lock(table.mutex);
    unsigned live = 0;
    for (const auto& [handle, block] : table.blocks) live += block.generation == table.generation;
    return live;
}

void StandinResetMemory() {
    std::lock_guard<std::mutex> lock(table.mutex);
    table.generation++;  // blocks from before stay valid but are no longer counted
}

HGLOBAL WINAPI GlobalAlloc(UINT, SIZE_T bytes) {
    if (InjectedNull("GlobalAlloc")) return nullptr;
    void* data = std::calloc(bytes ? bytes : 1, 1);
    if (!data) return nullptr;
    // The handle is a value of its own, not the address, as for a movable block.
    HGLOBAL handle = new char;
    std::lock_guard<std::mutex> lock(table.mutex);
    table.blocks[handle] = {data, 0, table.generation};
    return handle;
}

LPVOID WINAPI GlobalLock(HGLOBAL handle) {
    if (InjectedNull("GlobalLock")) return nullptr;
    std::lock_guard<std::mutex> lock(table.mutex);
    GlobalBlock* block = FindBlock(handle);
    if (!block) return nullptr;
    block->locks++;
    return block->data;
}

BOOL WINAPI GlobalUnlock(HGLOBAL handle) {
    BOOL result = FALSE;
    if (Injected("GlobalUnlock", &result)) return result;
    std::lock_guard<std::mutex> lock(table.mutex);
    GlobalBlock* block = FindBlock(handle);
    if (!block) return FALSE;
    if (block->locks > 0) block->locks--;
    return block->locks > 0;  // TRUE while the block stays locked
}

HGLOBAL WINAPI GlobalFree(HGLOBAL handle) {
    if (InjectedNull("GlobalFree")) return handle;  // an injected failure frees nothing
    std::lock_guard<std::mutex> lock(table.mutex);
    GlobalBlock* block = FindBlock(handle);
    if (!block) return handle;  // failure: the handle comes back
    std::free(block->data);
    table.blocks.erase(handle);
    delete static_cast<char*>(handle);
    return nullptr;
}
