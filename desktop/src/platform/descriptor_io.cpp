#include "platform/descriptor_io.hpp"

#include "platform/interrupted_call.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace kelvanor {

IoResult<void> write_all(const UniqueFd& fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n =
            retry_interrupted([&] { return ::write(fd.get(), bytes.data(), bytes.size()); });
        if (n < 0)
            return fail_errno(errno);
        if (n == 0) // only a zero-length write may answer nothing
            return fail_io(std::make_error_code(std::errc::io_error));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

IoResult<std::string> read_capped(const UniqueFd& fd, std::size_t max_bytes,
                                  std::size_t expected_size) {
    if (expected_size > max_bytes)
        return fail_io(std::make_error_code(std::errc::file_too_large));
    // One byte past the expected end shows whether the file grew.
    std::string content;
    content.resize(std::min(std::max<std::size_t>(expected_size, 4095), max_bytes) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            if (content.size() > max_bytes)
                return fail_io(std::make_error_code(std::errc::file_too_large));
            content.resize(content.size() > max_bytes / 2 ? max_bytes + 1 : content.size() * 2);
        }
        const ssize_t n = retry_interrupted(
            [&] { return ::read(fd.get(), content.data() + used, content.size() - used); });
        if (n < 0)
            return fail_errno(errno);
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (used > max_bytes)
        return fail_io(std::make_error_code(std::errc::file_too_large));
    content.resize(used);
    return content;
}

} // namespace kelvanor
