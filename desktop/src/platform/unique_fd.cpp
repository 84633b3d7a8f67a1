#include "platform/unique_fd.hpp"

#include <cerrno>
#include <unistd.h>

namespace kelvanor {

void UniqueFd::reset(int fd) {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

IoResult<void> UniqueFd::close() {
    // The descriptor is gone whatever close answers (EINTR included), so it
    // is never closed twice.
    const int rc = ::close(std::exchange(fd_, -1));
    if (rc != 0)
        return fail_errno(errno);
    return {};
}

} // namespace kelvanor
