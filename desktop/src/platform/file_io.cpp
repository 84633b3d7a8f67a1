/*
 * Wraps the POSIX file calls so that a failure comes back as the errno of the step that failed.
 * Regular files are opened through checked_regular, which judges the descriptor already open
 * rather than the name, so the type it accepts is that of the file later read or written. Names
 * and descriptors are described by the same info_of, which is what lets same_file compare an
 * identity seen at a name with the file then opened. The functions that take a folder descriptor
 * look names up relative to it, so they stay in that folder even when its path is renamed.
 */
#include "platform/file_io.hpp"

#include "platform/interrupted_call.hpp"
#include "platform/state_file.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Reads errno, so it must run before any other call that may set it. In a return statement the
// answer is built before local descriptors are destroyed, so closing them cannot change the
// reported error.
std::unexpected<std::error_code> fail_now() {
    return fail_errno(errno);
}

PathInfo info_of(const struct stat& st) {
    PathInfo info;
    info.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    info.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005. The cast comes
    // before the product so that it is computed in 64 bits.
    info.modified_ns =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    info.changed_ns =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
        info.kind = PathKind::regular;
    } else if (S_ISDIR(st.st_mode)) {
        info.kind = PathKind::folder;
    } else if (S_ISLNK(st.st_mode)) {
        info.kind = PathKind::link;
    } else {
        info.kind = PathKind::other;
    }
    return info;
}

// Must be called straight after the stat call, while errno is still its own. A default PathInfo
// has the kind absent, so a missing name, or a file where a folder was expected on the way, is a
// success; other failures, such as a refused permission, stay errors.
IoResult<PathInfo> stat_result(int rc, const struct stat& st) {
    if (rc == 0)
        return info_of(st);
    if (errno == ENOENT || errno == ENOTDIR)
        return PathInfo{};
    return fail_now();
}

// A descriptor just opened must be a regular file within the cap.
IoResult<UniqueFd> checked_regular(UniqueFd fd, std::uint64_t max_bytes) {
    // This function owns the descriptor, so every refusal below closes it on return. A failed open
    // arrives here as an empty UniqueFd, with errno still set by the open.
    if (!fd)
        return fail_now();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail_now();
    if (S_ISDIR(st.st_mode))
        return fail_io(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(st.st_mode))
        return fail_io(std::make_error_code(std::errc::invalid_argument));
    // A size equal to the cap passes, so a cap of UINT64_MAX refuses nothing.
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes)
        return fail_io(std::make_error_code(std::errc::file_too_large));
    return fd;
}

int open_flags(FileAccess access) {
    // Non-blocking on a read so that a FIFO planted at the name cannot hang
    // the reader before the type check refuses it.
    constexpr int always = O_NOFOLLOW | O_CLOEXEC;
    switch (access) {
    case FileAccess::read:
        return always | O_RDONLY | O_NONBLOCK;
    // O_APPEND makes the kernel place each write at the current end of the file, wherever the
    // offset was left by a read.
    case FileAccess::append:
        return always | O_RDWR | O_APPEND | O_CREAT;
    case FileAccess::write_fresh:
        return always | O_RDWR | O_CREAT | O_TRUNC;
    // With O_EXCL the open fails with EEXIST when anything holds the name, so a secret never lands
    // in a file that already had other permissions or readers.
    case FileAccess::create_secret:
        return always | O_WRONLY | O_CREAT | O_EXCL;
    }
    // Reached only with a value outside the enumeration: it opens read only and creates nothing.
    return always | O_RDONLY;
}

unsigned create_mode(FileAccess access) {
    // Used by open only when it creates the file; the mode of an existing one is left as it is,
    // and the process umask may clear bits from this one.
    return access == FileAccess::create_secret ? 0600 : 0644;
}

} // namespace

IoResult<PathInfo> inspect_path(const fs::path& path) {
    struct stat st {};
    const int rc = ::lstat(path.c_str(), &st);
    return stat_result(rc, st);
}

bool name_in_use(const fs::path& path) {
    const auto info = inspect_path(path);
    return info && info->kind != PathKind::absent;
}

IoResult<UniqueFd> open_regular_file(const fs::path& path, FileAccess access,
                                     std::uint64_t max_bytes, FinalLink link) {
    // O_TRUNC would empty whatever the name holds before the type check, so
    // a fresh write truncates only once the file is known to be regular.
    const bool truncate = access == FileAccess::write_fresh;
    // Only a read may follow a link: a write never goes through one.
    const bool follow = link == FinalLink::follow && access == FileAccess::read;
    // Starts from the flags of the access and masks out up to two: O_TRUNC for a fresh write,
    // whose work ftruncate does below, and O_NOFOLLOW for a read allowed to follow. Where
    // O_NOFOLLOW stays, a link at the name makes open fail with ELOOP.
    const int flags = open_flags(access) & ~(truncate ? O_TRUNC : 0) & ~(follow ? O_NOFOLLOW : 0);
    // The caller's cap is not applied to a fresh write, because the old content it would measure
    // is about to be dropped.
    auto fd = TRY(checked_regular(UniqueFd(::open(path.c_str(), flags, create_mode(access))),
                                  truncate ? UINT64_MAX : max_bytes));
    if (truncate && ::ftruncate(fd.get(), 0) != 0)
        return fail_now();
    return fd;
}

IoResult<std::uint64_t> file_size(const UniqueFd& fd) {
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail_now();
    return static_cast<std::uint64_t>(st.st_size);
}

IoResult<PathInfo> inspect_open_file(const UniqueFd& fd) {
    struct stat st {};
    const int rc = ::fstat(fd.get(), &st);
    if (rc != 0)
        return fail_now();
    return info_of(st);
}

IoResult<std::string> read_regular_file(const fs::path& path, std::size_t max_bytes,
                                        FinalLink link) {
    auto fd = TRY(open_regular_file(path, FileAccess::read, max_bytes, link));
    const auto size = TRY(file_size(fd));
    return read_capped(fd, max_bytes, static_cast<std::size_t>(size));
}

IoResult<std::size_t> read_some(const UniqueFd& fd, char* buffer, std::size_t size) {
    // Fewer bytes than asked is a success, and the caller reads again until it gets 0.
    const ssize_t n = retry_interrupted([&] { return ::read(fd.get(), buffer, size); });
    if (n < 0)
        return fail_now();
    return static_cast<std::size_t>(n);
}

IoResult<std::size_t> read_at(const UniqueFd& fd, char* buffer, std::size_t size,
                              std::uint64_t offset) {
    const ssize_t n = retry_interrupted(
        [&] { return ::pread(fd.get(), buffer, size, static_cast<off_t>(offset)); });
    if (n < 0)
        return fail_now();
    return static_cast<std::size_t>(n);
}

// The string gets its full size first, is filled in place and is then cut to what was read. Asking
// for 10 bytes at offset 100 of a 106-byte file reads 6, then 0, and answers 6 bytes. An error on
// a later round drops the bytes already read.
IoResult<std::string> read_span_at(const UniqueFd& fd, std::uint64_t offset, std::size_t size) {
    std::string found(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const std::size_t n = TRY(read_at(fd, found.data() + got, size - got, offset + got));
        if (n == 0)
            break;
        got += n;
    }
    found.resize(got);
    return found;
}

// A failed write returns before the sync. After any failure here some of the bytes may already be
// in the file, so the caller cannot assume that nothing was appended.
IoResult<void> append_and_sync(const UniqueFd& fd, std::string_view bytes) {
    TRY(write_all(fd, bytes));
    return sync_file(fd);
}

IoResult<void> sync_file(const UniqueFd& fd) {
    if (::fsync(fd.get()) != 0)
        return fail_now();
    return {};
}

IoResult<void> sync_file_data(const UniqueFd& fd) {
    if (::fdatasync(fd.get()) != 0)
        return fail_now();
    return {};
}

// SYNC_FILE_RANGE_WRITE alone starts the writing and does not wait for its end. A length of 0
// means up to the end of the file, not an empty range.
void start_writeback(const UniqueFd& fd, std::uint64_t offset, std::uint64_t length) {
    (void)::sync_file_range(fd.get(), static_cast<off_t>(offset), static_cast<off_t>(length),
                            SYNC_FILE_RANGE_WRITE);
}

IoResult<void> sync_folder(const fs::path& folder) {
    // Syncing a file does not promise that its name in the folder is on storage; that takes an
    // fsync of the folder itself, hence this descriptor.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0)
        return fail_now();
    return {};
}

IoResult<void> remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) != 0)
        return fail_now();
    return {};
}

IoResult<bool> same_file(const UniqueFd& fd, const FileIdentity& named) {
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0)
        return fail_now();
    return info_of(opened).identity == named;
}

IoResult<void> make_folder(const fs::path& folder, unsigned mode) {
    // Looked at first: mkdir itself never follows a final link, but a link
    // to a folder would answer EEXIST and pass for the folder.
    const auto info = TRY(inspect_path(folder));
    // An existing folder is taken as it is: `mode` applies only to one created here.
    if (info.kind == PathKind::folder)
        return {};
    if (info.kind == PathKind::link)
        return fail_errno(ELOOP);
    if (info.kind != PathKind::absent)
        return fail_errno(ENOTDIR);
    if (::mkdir(folder.c_str(), mode) == 0)
        return {};
    if (errno != EEXIST)
        return fail_now();
    // Made by someone else meanwhile: it must still be a real folder.
    const auto again = TRY(inspect_path(folder));
    if (again.kind == PathKind::folder)
        return {};
    return fail_errno(again.kind == PathKind::link ? ELOOP : ENOTDIR);
}

// mkdir checks and creates in one step, so of two callers racing for the same name only one
// succeeds.
IoResult<void> make_new_folder(const fs::path& folder, unsigned mode) {
    if (::mkdir(folder.c_str(), mode) != 0)
        return fail_now();
    return {};
}

IoResult<fs::path> make_folders_under(const fs::path& base, const fs::path& relative) {
    TRY(ensure_private_dir(base));
    fs::path folder = base;
    for (const fs::path& part : relative) {
        // These parts could lead out of `base`: ".." climbs, and a part with a root would replace
        // the path built so far. The check runs as the folders are made, so "a/../b" creates a,
        // then fails with EINVAL and leaves a in place. A trailing slash yields an empty last part
        // and fails too.
        if (part.empty() || part == "." || part == ".." || part.has_root_path())
            return fail_errno(EINVAL);
        folder /= part;
        TRY(make_folder(folder));
    }
    return folder;
}

IoResult<UniqueFd> open_folder(const fs::path& folder, FinalLink link) {
    const int nofollow = link == FinalLink::refuse ? O_NOFOLLOW : 0;
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | nofollow | O_CLOEXEC));
    if (!fd)
        return fail_now();
    return fd;
}

IoResult<UniqueFd> open_folder_handle(const fs::path& folder) {
    // O_PATH only locates the folder: it needs no read permission on it, and the descriptor cannot
    // be listed itself but serves as the starting point of the calls that open names inside.
    UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd)
        return fd;
    // Kept aside because the lstat below may overwrite errno.
    const int error = errno;
    // O_DIRECTORY answers ENOTDIR for a link as for a file; a link is told
    // apart so that the caller can refuse it as a link.
    struct stat st {};
    if (error == ENOTDIR && ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return fail_errno(ELOOP);
    return fail_errno(error);
}

IoResult<std::vector<std::string>> list_folder(const UniqueFd& folder, std::size_t max_entries) {
    // The listing reads through its own descriptor, so the caller's keeps
    // its position and stays open after the listing is closed.
    const int copy = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return fail_now();
    DIR* dir = ::fdopendir(copy); // owns the copy from here
    // When fdopendir fails it has not taken the copy, which must then be closed here; errno is
    // saved first because close may change it.
    if (!dir) {
        const int error = errno;
        ::close(copy);
        return fail_errno(error);
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    std::error_code failure;
    // readdir answers null both at the end and on an error, and only errno tells them apart, so it
    // must be 0 before each call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            // Tested before the name is added: with a cap of 2, two names pass and a third fails
            // the whole listing rather than cutting it short.
            if (names.size() == max_entries) {
                failure = std::make_error_code(std::errc::file_too_large);
                break;
            }
            names.emplace_back(name);
        }
        errno = 0;
    }
    // Reads errno before closedir can change it, and only when the loop was not stopped by the
    // cap.
    if (!failure && errno != 0)
        failure = std::error_code(errno, std::generic_category());
    ::closedir(dir);
    if (failure)
        return fail_io(failure);
    return names;
}

// The no-follow flags here and in the two opens below concern only the last component, so `name`
// should be a single name, as list_folder gives it.
IoResult<PathInfo> inspect_in_folder(const UniqueFd& folder, const std::string& name) {
    struct stat st {};
    const int rc = ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    return stat_result(rc, st);
}

IoResult<UniqueFd> open_regular_in_folder(const UniqueFd& folder, const std::string& name) {
    return checked_regular(
        UniqueFd(::openat(folder.get(), name.c_str(), open_flags(FileAccess::read))), UINT64_MAX);
}

IoResult<UniqueFd> open_folder_in_folder(const UniqueFd& folder, const std::string& name) {
    UniqueFd fd(
        ::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return fail_now();
    return fd;
}

IoResult<bool> lock_open_file(const UniqueFd& fd, FileLockKind kind, bool wait) {
    // LOCK_NB turns the wait for another holder into EWOULDBLOCK, the one failure answered as
    // false; without it the call blocks until the lock is free.
    const int operation = (kind == FileLockKind::shared ? LOCK_SH : LOCK_EX) | (wait ? 0 : LOCK_NB);
    if (retry_interrupted([&] { return ::flock(fd.get(), operation); }) == 0)
        return true;
    if (errno == EWOULDBLOCK && !wait)
        return false;
    return fail_now();
}

// A flock lock belongs to the open file, not to one descriptor, so the copy shares it: closing the
// original does not release the lock while the copy is open.
IoResult<UniqueFd> duplicate(const UniqueFd& fd) {
    UniqueFd copy(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!copy)
        return fail_now();
    return copy;
}

} // namespace kelvanor
