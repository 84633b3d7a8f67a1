#include "platform/state_file.hpp"

#include "core/random_id.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/file_io.hpp"
#include "platform/interrupted_call.hpp"
#include "platform/stale_temporaries.hpp"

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

// The folder that holds `file`, where its name was made, moved or removed.
IoResult<void> sync_parent_folder(const fs::path& file) {
    return sync_folder(file.has_parent_path() ? file.parent_path() : fs::path("."));
}

// A name of this writer's own in the target's folder, so the final move
// stays on one file system and two writers (two running copies of the
// program) never share a temporary.
fs::path own_temporary(const fs::path& target) {
    return target.parent_path() / ("." + target.filename().string() + random_id(".", 8) + ".tmp");
}

// What own_temporary makes: "." + a name + "." + 16 lower-case hex + ".tmp".
bool is_own_temporary_name(std::string_view name) {
    constexpr std::size_t kHex = 16;
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() < 1 + 1 + 1 + kHex + kEnd.size() || name.front() != '.' ||
        !name.ends_with(kEnd))
        return false;
    const std::string_view hex = name.substr(name.size() - kEnd.size() - kHex, kHex);
    return name[name.size() - kEnd.size() - kHex - 1] == '.' &&
           std::all_of(hex.begin(), hex.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Creates `path` exclusively (never through a link), writes and syncs the
// content, and hands the still open file back; a failure removes it. While
// the file is open its writer holds an advisory lock on it, so a clean-up
// can tell a temporary in use from one whose writer was killed.
IoResult<UniqueFd> create_written(const fs::path& path, std::string_view content,
                                  FileSecrecy secrecy) {
    const mode_t mode = secrecy == FileSecrecy::secret ? 0600 : 0644;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd)
        return fail_io(errno_code());
    // A file system without locks still gets the write; only the clean-up
    // then cannot tell, and it leaves such a file alone.
    (void)::flock(fd.get(), LOCK_EX | LOCK_NB);
    auto written = write_all(fd, content);
    if (written && ::fsync(fd.get()) != 0)
        written = fail_io(errno_code());
    if (!written) {
        ::unlink(path.c_str());
        return fail_io(written.error());
    }
    return fd;
}

} // namespace

IoResult<void> write_exclusive_file(const fs::path& path, std::string_view content,
                                    FileSecrecy secrecy) {
    auto fd = TRY(create_written(path, content, secrecy));
    auto closed = fd.close();
    if (!closed)
        ::unlink(path.c_str());
    return closed;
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
    return sync_parent_folder(to);
}

std::expected<void, StateWriteError>
safe_write_file_steps(const fs::path& target, std::string_view content, FileSecrecy secrecy) {
    const auto failed = [](StateWriteStep step, std::error_code code) {
        return std::unexpected(StateWriteError{step, code});
    };
    // Earlier versions wrote every temporary under this one name; no writer
    // makes it any more, so one found there is a stale leftover.
    if (auto removed = unlink_if_present(with_suffix(target, ".tmp")); !removed)
        return failed(StateWriteStep::temporary, removed.error());
    const fs::path tmp = own_temporary(target);
    const fs::path bak = with_suffix(target, ".bak");
    if (auto written = write_exclusive_file(tmp, content, secrecy); !written)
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
    if (auto synced = sync_parent_folder(target); !synced)
        return failed(StateWriteStep::replace, synced.error());
    // The new content is durable; a backup that cannot be dropped is only
    // clutter, removed by the next write.
    ::unlink(bak.c_str());
    return {};
}

IoResult<void> write_new_file(const fs::path& target, std::string_view content,
                              FileSecrecy secrecy) {
    const fs::path tmp = own_temporary(target);
    // Held open (and locked) until the move is done: see create_written.
    auto held = TRY(create_written(tmp, content, secrecy));
    if (auto moved = rename_no_replace(tmp, target); !moved) {
        // Either the move failed and the temporary is still there, or the
        // folder could not be synced after the move; then the new name may
        // not survive a crash, and a file reported as not written must not
        // stay either.
        if (::unlink(tmp.c_str()) != 0)
            ::unlink(target.c_str());
        return moved;
    }
    // The content was synced before the move; a late error here still means
    // the write is not reported done, so its file does not stay either.
    if (auto closed = held.close(); !closed) {
        ::unlink(target.c_str());
        return closed;
    }
    return {};
}

void remove_stale_temporaries(const fs::path& folder) {
    // Never through a link in place of the folder, and a bounded look.
    constexpr int kMaxEntries = 10000;
    std::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory)
        return;
    fs::directory_iterator entries(folder, error);
    int seen = 0;
    for (; !error && entries != fs::directory_iterator() && seen < kMaxEntries;
         entries.increment(error), ++seen) {
        const fs::path path = entries->path();
        if (!is_own_temporary_name(path.filename().native()))
            continue;
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue; // a link, a folder or something else is not ours
        // A writer still at work holds its lock: its temporary stays.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        ::unlink(path.c_str());
    }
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
        auto content = read_regular_file(target, max_bytes);
        if (content)
            return std::optional<std::string>(std::move(*content));
        if (content.error() != std::errc::no_such_file_or_directory)
            return failed(StateReadStep::main, content.error());
        if (check_backup) {
            auto backup = read_regular_file(bak, max_bytes);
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
        (void)sync_parent_folder(target);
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
    auto synced = sync_parent_folder(target);
    if (!synced && synced.error() != std::errc::no_such_file_or_directory)
        return synced;
    return {};
}

IoResult<StateFileLock> StateFileLock::acquire(const fs::path& target) {
    const fs::path lock_path = with_suffix(target, ".lock");
    UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        return fail_io(errno_code());
    if (retry_interrupted([&] { return ::flock(fd.get(), LOCK_EX); }) != 0)
        return fail_io(errno_code());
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

} // namespace kelvanor
