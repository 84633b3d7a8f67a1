/*
 * Creates an in-memory file, lets the caller fill it, then seals and rewinds it before handing
 * over the descriptor.
 */
#include "platform/memory_file.hpp"

#include "platform/interrupted_call.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace kelvanor {

IoResult<UniqueFd> sealed_memory_file(const char* name, const std::function<bool(int fd)>& fill) {
    UniqueFd file(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file) {
        return fail_errno(errno);
    }
    if (!fill(file.get())) {
        return fail_errno(errno != 0 ? errno : EIO);
    }
    constexpr int kSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;
    // Sealing must follow the fill, since it forbids writes. The rewind matters because an
    // inherited descriptor shares its offset.
    if (retry_interrupted([&] { return ::fcntl(file.get(), F_ADD_SEALS, kSeals); }) != 0 ||
        ::lseek(file.get(), 0, SEEK_SET) != 0) {
        return fail_errno(errno);
    }
    return file;
}

} // namespace kelvanor
