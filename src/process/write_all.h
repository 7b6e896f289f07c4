// Writing a whole buffer to a descriptor.
#pragma once

#include <cstddef>

namespace glyfo {

// Writes all `size` bytes of `data` to `fd`, going on after short writes and
// interruptions. False with errno set when a write fails or writes nothing
// (ENOSPC then).
bool WriteAll(int fd, const char* data, size_t size);

}  // namespace glyfo
