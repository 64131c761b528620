/*
 * Calls write until the buffer is used up; an empty one succeeds without a call.
 */
#include "tools/common/write_all.h"

#include <unistd.h>

#include <cerrno>

bool WriteAll(int fd, const void* data, size_t size, int* error) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // A return of 0 sets no errno, so EIO is reported instead of a stale value.
            if (error) *error = written < 0 ? errno : EIO;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}
