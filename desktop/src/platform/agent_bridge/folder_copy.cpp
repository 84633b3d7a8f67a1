/*
 * Recreates a folder tree beneath another folder, working from two open descriptors. copy_level
 * lists one folder, passes regular files to copy_file and calls itself for subfolders, which it
 * creates first. Names are opened relative to a folder descriptor with O_NOFOLLOW, so a link
 * swapped in after the fstatat check makes the open fail instead of leading elsewhere. The first
 * failure travels up as false, and what was already copied stays in place.
 */
#include "platform/agent_bridge/folder_copy.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor {
namespace {

// Deeper than any workspace a game needs; a deeper one is the agent's doing.
constexpr int kMaxDepth = 32;

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// A write may take fewer bytes than offered, so the rest is offered again until none is left. A
// return of 0 counts as failure, which keeps the loop from spinning.
bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool copy_file(int from_folder, int to_folder, const char* name, mode_t mode) {
    const Fd in(::openat(from_folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // O_EXCL fails on a name the target already holds, so nothing there is overwritten. The mask
    // drops special bits and write access for group and others: 0666 becomes 0644, before the
    // umask applies.
    const Fd out(::openat(to_folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode & 0755));
    if (in.fd < 0 || out.fd < 0) {
        return false;
    }
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!write_all(out.fd, buffer.data(), static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

bool copy_level(int from, int to, int depth) {
    // The top folder is depth 0, so one at depth 32 is still copied and one at 33 fails the whole
    // copy.
    if (depth > kMaxDepth) {
        return false;
    }
    // closedir also closes the descriptor behind the listing, so it gets a duplicate and `from`
    // stays usable. Both share one read position, hence the rewind.
    const int listed = ::dup(from);
    DIR* folder = listed < 0 ? nullptr : ::fdopendir(listed);
    if (folder == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return false;
    }
    ::rewinddir(folder);
    bool copied = true;
    while (copied) {
        // readdir returns null at the end and on an error alike; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (entry == nullptr) {
            copied = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat info {};
        if (::fstatat(from, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            copied = false;
        } else if (S_ISREG(info.st_mode)) {
            copied = copy_file(from, to, name, info.st_mode);
        } else if (S_ISDIR(info.st_mode)) {
            // 0700 instead of the source's mode lets a read-only source folder still be filled
            // here.
            if (::mkdirat(to, name, 0700) != 0) {
                copied = false;
                break;
            }
            const Fd inner_from(
                ::openat(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const Fd inner_to(::openat(to, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            copied = inner_from.fd >= 0 && inner_to.fd >= 0 &&
                     copy_level(inner_from.fd, inner_to.fd, depth + 1);
        }
    }
    ::closedir(folder);
    return copied;
}

} // namespace

bool copy_folder(int from, int to) {
    return copy_level(from, to, 0);
}

} // namespace kelvanor
