#include "core/state_file.hpp"

#include "core/random_id.hpp"
#include "core/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

std::error_code errno_code() {
    return {errno, std::generic_category()};
}

fs::path with_suffix(const fs::path& path, const char* suffix) {
    fs::path::string_type name = path.native();
    name += suffix;
    return name;
}

// Unlinking something already gone is fine; anything else is not.
IoResult<void> unlink_if_present(const fs::path& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return fail_io(errno_code());
    return {};
}

IoResult<void> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail_io(errno_code());
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

IoResult<void> sync_folder(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0)
        return fail_io(errno_code());
    return {};
}

// Non-blocking so that a FIFO planted at the path cannot hang the reader;
// the type check below refuses it anyway.
int open_for_reading(const fs::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

IoResult<std::string> read_open_file(int fd, std::size_t max_bytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail_io(errno_code());
    if (S_ISDIR(st.st_mode))
        return fail_io(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(st.st_mode))
        return fail_io(std::make_error_code(std::errc::invalid_argument));
    if (static_cast<std::uint64_t>(st.st_size) > max_bytes)
        return fail_io(std::make_error_code(std::errc::file_too_large));
    // The file may grow while it is read: read one byte past the cap to see it.
    std::string content;
    content.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == content.size()) {
            if (content.size() > max_bytes)
                return fail_io(std::make_error_code(std::errc::file_too_large));
            content.resize(std::min(content.size() * 2, max_bytes + 1));
        }
        const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail_io(errno_code());
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (used > max_bytes)
        return fail_io(std::make_error_code(std::errc::file_too_large));
    content.resize(used);
    return content;
}

IoResult<void> write_temporary(const fs::path& tmp, std::string_view content, FileSecrecy secrecy) {
    // A temporary file left by an interrupted write is stale: remove it so
    // the exclusive create below never meets it, nor a link planted there.
    TRY(unlink_if_present(tmp));
    return write_exclusive_file(tmp, content, secrecy);
}

} // namespace

IoResult<void> write_exclusive_file(const fs::path& path, std::string_view content,
                                    FileSecrecy secrecy) {
    const mode_t mode = secrecy == FileSecrecy::secret ? 0600 : 0644;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd)
        return fail_io(errno_code());
    auto written = write_all(fd.get(), content);
    if (written && ::fsync(fd.get()) != 0)
        written = fail_io(errno_code());
    if (written)
        written = fd.close();
    if (!written)
        ::unlink(path.c_str());
    return written;
}

IoResult<void> rename_no_replace(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return fail_io(errno_code());
        // The file system cannot rename without replacing; a hard link never
        // replaces either, and the old name is dropped after it.
        if (::link(from.c_str(), to.c_str()) != 0)
            return fail_io(errno_code());
        ::unlink(from.c_str());
    }
    return sync_folder(to);
}

std::expected<void, StateWriteError>
safe_write_file_steps(const fs::path& target, std::string_view content, FileSecrecy secrecy) {
    const auto failed = [](StateWriteStep step, std::error_code code) {
        return std::unexpected(StateWriteError{step, code});
    };
    const fs::path tmp = with_suffix(target, ".tmp");
    const fs::path bak = with_suffix(target, ".bak");
    if (auto written = write_temporary(tmp, content, secrecy); !written)
        return failed(StateWriteStep::temporary, written.error());
    // The old content is kept as the backup by a second link rather than a
    // move, so the main file never goes missing while the new one is put in
    // place: a reader sees the old file or the new one, never neither.
    if (auto removed = unlink_if_present(bak); !removed) {
        ::unlink(tmp.c_str());
        return failed(StateWriteStep::old_backup, removed.error());
    }
    if (::link(target.c_str(), bak.c_str()) != 0 && errno != ENOENT) {
        const auto error = errno_code();
        ::unlink(tmp.c_str());
        return failed(StateWriteStep::backup, error);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const auto error = errno_code();
        ::unlink(tmp.c_str());
        return failed(StateWriteStep::replace, error);
    }
    if (auto synced = sync_folder(target); !synced)
        return failed(StateWriteStep::replace, synced.error());
    // The new content is durable; a backup that cannot be dropped is only
    // clutter, removed by the next write.
    ::unlink(bak.c_str());
    return {};
}

IoResult<void> write_new_file(const fs::path& target, std::string_view content,
                              FileSecrecy secrecy) {
    // A name of our own in the same folder, so the final move stays on one
    // file system and two writers never share a temporary.
    const fs::path tmp =
        target.parent_path() / ("." + target.filename().string() + random_id(".", 8) + ".tmp");
    if (auto written = write_exclusive_file(tmp, content, secrecy); !written)
        return written;
    if (auto moved = rename_no_replace(tmp, target); !moved) {
        // Either the move failed and the temporary is still there, or the
        // folder could not be synced after the move; then the new name may
        // not survive a crash, and a file reported as not written must not
        // stay either.
        if (::unlink(tmp.c_str()) != 0)
            ::unlink(target.c_str());
        return moved;
    }
    return {};
}

IoResult<void> safe_write_file(const fs::path& target, std::string_view content,
                               FileSecrecy secrecy) {
    if (auto written = safe_write_file_steps(target, content, secrecy); !written)
        return fail_io(written.error().code);
    return {};
}

std::expected<std::optional<std::string>, StateReadError>
read_state_file_checked(const fs::path& target, std::size_t max_bytes,
                        const BackupCheck& check_backup) {
    const auto failed = [](StateReadStep step, std::error_code code, std::string refusal = {}) {
        return std::unexpected(StateReadError{step, code, std::move(refusal)});
    };
    const fs::path bak = with_suffix(target, ".bak");
    // Two rounds: the second opens the file the backup was restored to.
    for (int round = 0; round < 2; ++round) {
        UniqueFd fd(open_for_reading(target));
        if (fd) {
            auto content = read_open_file(fd.get(), max_bytes);
            if (!content)
                return failed(StateReadStep::main, content.error());
            return std::optional<std::string>(std::move(*content));
        }
        if (errno != ENOENT)
            return failed(StateReadStep::main, errno_code());
        if (check_backup) {
            auto backup = read_file_capped(bak, max_bytes);
            if (!backup && backup.error() == std::errc::no_such_file_or_directory)
                return std::optional<std::string>();
            if (!backup)
                return failed(StateReadStep::backup, backup.error());
            if (auto accepted = check_backup(*backup); !accepted)
                return failed(StateReadStep::backup, {}, std::move(accepted.error()));
        }
        if (::rename(bak.c_str(), target.c_str()) != 0) {
            if (errno == ENOENT)
                return std::optional<std::string>();
            return failed(StateReadStep::restore, errno_code());
        }
        // The restored file is readable either way; the next write syncs
        // the folder again.
        (void)sync_folder(target);
    }
    return std::optional<std::string>();
}

IoResult<std::optional<std::string>> read_state_file(const fs::path& target,
                                                     std::size_t max_bytes) {
    auto read = read_state_file_checked(target, max_bytes, nullptr);
    if (!read)
        return fail_io(read.error().code);
    return std::move(*read);
}

IoResult<void> remove_state_file(const fs::path& target, const PathRemover& remove) {
    // The backup goes first: a clear stopped halfway then leaves the whole
    // file or nothing, never a backup that the next load would bring back
    // in place of newer content. A stale temporary is never loaded.
    for (const char* suffix : {".bak", "", ".tmp"}) {
        const fs::path path = with_suffix(target, suffix);
        TRY(remove ? remove(path) : unlink_if_present(path));
    }
    auto synced = sync_folder(target);
    if (!synced && synced.error() != std::errc::no_such_file_or_directory)
        return synced;
    return {};
}

IoResult<StateFileLock> StateFileLock::acquire(const fs::path& target) {
    const fs::path lock_path = with_suffix(target, ".lock");
    UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return fail_io(errno_code());
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return fail_io(errno_code());
    }
    return StateFileLock(std::move(fd));
}

IoResult<void> ensure_private_dir(const fs::path& dir) {
    fs::path partial;
    for (const fs::path& part : dir) {
        partial /= part;
        if (part == partial.root_path() || part.empty())
            continue;
        if (::mkdir(partial.c_str(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            return fail_io(errno_code());
        struct stat st {};
        if (::stat(partial.c_str(), &st) != 0)
            return fail_io(errno_code());
        if (!S_ISDIR(st.st_mode))
            return fail_io(std::make_error_code(std::errc::not_a_directory));
    }
    return {};
}

IoResult<void> make_own_folder_private(const fs::path& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        // A link in place of the folder (ELOOP, or ENOTDIR for a link to a
        // file) is left as the user made it.
        if (errno == ELOOP || errno == ENOTDIR)
            return {};
        return fail_io(errno_code());
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail_io(errno_code());
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) == 0)
        return {};
    if (::fchmod(fd.get(), 0700) != 0)
        return fail_io(errno_code());
    return {};
}

IoResult<std::string> read_file_capped(const fs::path& path, std::size_t max_bytes) {
    UniqueFd fd(open_for_reading(path));
    if (!fd)
        return fail_io(errno_code());
    return read_open_file(fd.get(), max_bytes);
}

} // namespace kelvanor
