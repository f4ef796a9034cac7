#include "WriteAll.h"

#include <unistd.h>

#include <cerrno>

namespace quarlow {

int writeAll(int fd, const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        // errno is read at once, on the thread that wrote. A descriptor that takes nothing
        // without saying why counts as an I/O error.
        if (written <= 0) return written < 0 ? errno : EIO;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace quarlow
