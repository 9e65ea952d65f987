#pragma once

// Writing a whole buffer to a descriptor, for the platform layer's files.

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace platform::internal {

/// Writes all of data, going on after interruptions and short writes. False with errno set
/// when the system refuses a write (a full disk: ENOSPC or EFBIG).
inline bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = ::write(fd, data.data(), data.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (count == 0) {
            errno = ENOSPC;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

} // namespace platform::internal
