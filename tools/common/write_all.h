// Writing a whole buffer to a descriptor (a file, a pipe, standard output).
#pragma once

#include <cstddef>

// Writes all `size` bytes, again after short writes and interruptions; false
// when the descriptor takes no more, with its errno in `*error` when given.
bool WriteAll(int fd, const void* data, size_t size, int* error = nullptr);
