// memcpy and memmove as wasm's memory.copy instruction (this file is built
// with bulk memory). Emscripten's own memcpy hands every copy of 512 bytes or
// more to JavaScript (HEAPU8.copyWithin): a call out of the wasm for each row
// a present copies onto the screen, 480 a frame. memory.copy copies as if
// through a buffer, so it is a memmove as well.
#include <cstddef>

extern "C" {

void* memcpy(void* destination, const void* source, size_t bytes) {
    __builtin_memmove(destination, source, bytes);
    return destination;
}

void* memmove(void* destination, const void* source, size_t bytes) {
    __builtin_memmove(destination, source, bytes);
    return destination;
}

}  // extern "C"
