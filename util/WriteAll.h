// writeAll: the one loop that hands a whole buffer to a file descriptor, going on after a
// write that a signal interrupted or that took only part. Used by the program's output
// buffers, the output files and the arena's pipes. Keeps no state; safe on any thread and in
// a forked child.
#pragma once

#include <cstddef>
#include <string_view>

namespace quarlow {

// Writes all `size` bytes at `data` to `fd`. Returns 0 when every byte was written, else the
// errno of the write that failed (EIO for a write that took nothing without saying why);
// bytes before the failure may have been written.
int writeAll(int fd, const char* data, std::size_t size);

inline int writeAll(int fd, std::string_view text) {
    return writeAll(fd, text.data(), text.size());
}

}  // namespace quarlow
