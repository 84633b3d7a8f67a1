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
#include <type_traits>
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

// The end of every name own_temporary makes: "." + 16 lower-case hex + ".tmp".
constexpr std::size_t kTemporaryTail = 1 + 16 + 4;
bool is_temporary_tail(std::string_view tail) {
    if (tail.size() != kTemporaryTail || tail.front() != '.' || !tail.ends_with(".tmp"))
        return false;
    const std::string_view hex = tail.substr(1, 16);
    return std::all_of(hex.begin(), hex.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// What own_temporary makes for any file: "." + a name + the tail.
bool is_own_temporary_name(std::string_view name) {
    return name.size() > 1 + kTemporaryTail && name.front() == '.' &&
           is_temporary_tail(name.substr(name.size() - kTemporaryTail));
}

// What own_temporary makes for the file named `target_name`, and nothing
// else: a neighbour "a.json.x" has temporaries ".a.json.x.<hex>.tmp", which
// never have this exact shape for "a.json".
bool is_temporary_of(std::string_view name, std::string_view target_name) {
    return name.size() == 1 + target_name.size() + kTemporaryTail && name.front() == '.' &&
           name.substr(1, target_name.size()) == target_name &&
           is_temporary_tail(name.substr(1 + target_name.size()));
}

// Removes one temporary whose writer no longer holds it. A writer at work
// holds its lock (see create_written), a link or a folder under such a name
// is not ours, and nothing here follows a link.
void remove_unheld_temporary(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return;
    ::unlink(path.c_str());
}

// Calls `found` for each entry of `folder` whose name `wanted` accepts;
// never through a link in place of the folder, and a bounded look.
template <class Wanted>
void for_each_named(const fs::path& folder, Wanted wanted,
                    const std::function<void(const fs::path&)>& found) {
    constexpr int kMaxEntries = 10000;
    std::error_code error;
    if (fs::symlink_status(folder, error).type() != fs::file_type::directory)
        return;
    fs::directory_iterator entries(folder, error);
    int seen = 0;
    for (; !error && entries != fs::directory_iterator() && seen < kMaxEntries;
         entries.increment(error), ++seen) {
        if (wanted(std::string_view(entries->path().filename().native())))
            found(entries->path());
    }
}

// Creates `path` exclusively (never through a link), writes and syncs the
// content, and hands the still open file back; a failure removes it. While
// the file is open its writer holds an advisory lock on it, so a clean-up
// can tell a temporary in use from one whose writer was killed. `probe`
// hears when the content is written and when it is synced.
IoResult<UniqueFd> create_written(const fs::path& path, std::string_view content,
                                  FileSecrecy secrecy, const SafeWriteProbe& probe = {}) {
    const mode_t mode = secrecy == FileSecrecy::secret ? 0600 : 0644;
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd)
        return fail_io(errno_code());
    // A clean-up holds the lock only between its look and its unlink, so
    // this wait is short. A file system without locks still gets the write;
    // only the clean-up then cannot tell, and it leaves such a file alone.
    (void)retry_interrupted([&] { return ::flock(fd.get(), LOCK_EX); });
    auto written = write_all(fd, content);
    if (written && probe)
        probe(SafeWriteStage::temporary_written);
    if (written && ::fsync(fd.get()) != 0)
        written = fail_io(errno_code());
    if (!written) {
        ::unlink(path.c_str());
        return fail_io(written.error());
    }
    if (probe)
        probe(SafeWriteStage::temporary_synced);
    return fd;
}

// A temporary of this writer's own, written, synced and held (locked) until
// the caller has moved it into place.
struct HeldTemporary {
    fs::path path;
    UniqueFd fd;
};

IoResult<HeldTemporary> create_own_temporary(const fs::path& target, std::string_view content,
                                             FileSecrecy secrecy,
                                             const SafeWriteProbe& probe = {}) {
    // A clean-up that looked at the new name before its lock was taken may
    // have removed it meanwhile; such a file has no name left, and the
    // content goes to a fresh one.
    constexpr int kAttempts = 3;
    std::error_code gone = std::make_error_code(std::errc::no_such_file_or_directory);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        fs::path path = own_temporary(target);
        auto fd = TRY(create_written(path, content, secrecy, probe));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            gone = errno_code();
        else if (st.st_nlink > 0)
            return HeldTemporary{std::move(path), std::move(fd)};
    }
    return fail_io(gone);
}

// A system error as the failure of one step of a safe write, so TRY
// carries it to the caller that words each step.
template <class T>
std::expected<T, StateWriteError> at_step(StateWriteStep step, IoResult<T> result) {
    if (!result)
        return std::unexpected(StateWriteError{step, result.error()});
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

// A step's failure as the system error alone, for the plain entry points.
template <class T, class StepError>
IoResult<T> system_error_of(std::expected<T, StepError> result) {
    if (!result)
        return fail_io(result.error().code);
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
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

std::expected<void, StateWriteError> safe_write_file_steps(const fs::path& target,
                                                           std::string_view content,
                                                           FileSecrecy secrecy,
                                                           const SafeWriteProbe& probe) {
    const auto failed = [](StateWriteStep step, std::error_code code) {
        return std::unexpected(StateWriteError{step, code});
    };
    const auto reached = [&](SafeWriteStage stage) {
        if (probe)
            probe(stage);
    };
    // What a killed save of this file left goes first, so no leftover
    // outlives the next save.
    TRY(at_step(StateWriteStep::temporary, remove_own_temporaries(target)));
    const fs::path bak = with_suffix(target, ".bak");
    // Held until the rename, so a clean-up by another running copy of the
    // program never takes it away mid-save.
    const HeldTemporary held = TRY(
        at_step(StateWriteStep::temporary, create_own_temporary(target, content, secrecy, probe)));
    const fs::path& tmp = held.path;
    // The old content is kept as the backup by a second link rather than a
    // move, so the main file never goes missing while the new one is put in
    // place: a reader sees the old file or the new one, never neither.
    if (auto removed = unlink_if_present(bak); !removed) {
        ::unlink(tmp.c_str());
        return failed(StateWriteStep::old_backup, removed.error());
    }
    reached(SafeWriteStage::old_backup_removed);
    if (::link(target.c_str(), bak.c_str()) != 0 && errno != ENOENT) {
        const auto error = errno_code();
        ::unlink(tmp.c_str());
        return failed(StateWriteStep::backup, error);
    }
    reached(SafeWriteStage::backup_linked);
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const auto error = errno_code();
        ::unlink(tmp.c_str());
        return failed(StateWriteStep::replace, error);
    }
    reached(SafeWriteStage::renamed);
    TRY(at_step(StateWriteStep::replace, sync_parent_folder(target)));
    reached(SafeWriteStage::folder_synced);
    // The new content is durable; a backup that cannot be dropped is only
    // clutter, removed by the next write.
    ::unlink(bak.c_str());
    return {};
}

IoResult<void> write_new_file(const fs::path& target, std::string_view content,
                              FileSecrecy secrecy) {
    // Held open (and locked) until the move is done: see create_written.
    auto held = TRY(create_own_temporary(target, content, secrecy));
    const fs::path& tmp = held.path;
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
    if (auto closed = held.fd.close(); !closed) {
        ::unlink(target.c_str());
        return closed;
    }
    return {};
}

void remove_stale_temporaries(const fs::path& folder) {
    for_each_named(folder, is_own_temporary_name, remove_unheld_temporary);
}

IoResult<void> remove_own_temporaries(const fs::path& target) {
    // Earlier versions wrote every temporary under this one fixed name; no
    // writer makes it any more, so one found there is a stale leftover.
    TRY(unlink_if_present(with_suffix(target, ".tmp")));
    const std::string name = target.filename().native();
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for_each_named(
        folder, [&](std::string_view entry) { return is_temporary_of(entry, name); },
        remove_unheld_temporary);
    return {};
}

namespace {

// For a read whose caller may hold no lock: cleans only while holding the
// file's lock, taken without waiting. A holder (another copy of the program
// mid-save, or this very caller, whose own descriptor conflicts too) cleans
// when it takes the lock or saves. A read makes no lock file: with none
// there nobody holds one, and a temporary being written is locked itself.
void clean_when_lock_free(const fs::path& target) {
    const fs::path lock_path = with_suffix(target, ".lock");
    UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (fd ? ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 : errno == ENOENT)
        (void)remove_own_temporaries(target);
}

// Whether `fd` is still the file named `path`: a clear removes the lock file
// with the state file, so one who waited on it holds a name nobody sees.
IoResult<bool> still_named(const UniqueFd& fd, const fs::path& path) {
    struct stat held {};
    struct stat named {};
    if (::fstat(fd.get(), &held) != 0)
        return fail_io(errno_code());
    if (::lstat(path.c_str(), &named) != 0)
        return errno == ENOENT ? IoResult<bool>(false) : fail_io(errno_code());
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

} // namespace

IoResult<void> safe_write_file(const fs::path& target, std::string_view content,
                               FileSecrecy secrecy) {
    TRY(system_error_of(safe_write_file_steps(target, content, secrecy)));
    return {};
}

std::expected<std::optional<std::string>, StateReadError>
read_state_file_checked(const fs::path& target, std::size_t max_bytes,
                        const BackupCheck& check_backup) {
    const auto failed = [](StateReadStep step, std::error_code code, std::string refusal = {}) {
        return std::unexpected(StateReadError{step, code, std::move(refusal)});
    };
    // A load is where a run first meets the file: what a killed save left
    // goes now rather than at the next save, which may never come.
    clean_when_lock_free(target);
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
    return system_error_of(read_state_file_checked(target, max_bytes, nullptr));
}

IoResult<void> remove_state_file(const fs::path& target, const PathRemover& remove) {
    // The backup goes first: a clear stopped halfway then leaves the whole
    // file or nothing, never a backup that the next load would bring back
    // in place of newer content. A stale temporary is never loaded.
    const auto remove_path = [&](const fs::path& path) {
        return remove ? remove(path) : unlink_if_present(path);
    };
    for (const char* suffix : {".bak", "", ".tmp"})
        TRY(remove_path(with_suffix(target, suffix)));
    TRY(remove_own_temporaries(target));
    // Last, and under the caller's hold: a locker that waited for it sees it
    // gone and takes the name afresh (see StateFileLock::acquire).
    TRY(remove_path(with_suffix(target, ".lock")));
    auto synced = sync_parent_folder(target);
    if (!synced && synced.error() != std::errc::no_such_file_or_directory)
        return synced;
    return {};
}

IoResult<StateFileLock> StateFileLock::acquire(const fs::path& target) {
    const fs::path lock_path = with_suffix(target, ".lock");
    // Each round that finds its file removed meanwhile was overtaken by a
    // clear; only a stream of clears could use them all.
    constexpr int kRounds = 64;
    for (int round = 0; round < kRounds; ++round) {
        UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd)
            return fail_io(errno_code());
        if (retry_interrupted([&] { return ::flock(fd.get(), LOCK_EX); }) != 0)
            return fail_io(errno_code());
        if (!TRY(still_named(fd, lock_path)))
            continue;
        // With the lock held no copy of the program is saving this file, so
        // every temporary of it still there is a killed save's. Loads that
        // read the file themselves start here, so this is where a run first
        // cleans.
        (void)remove_own_temporaries(target);
        return StateFileLock(std::move(fd));
    }
    return fail_io(std::make_error_code(std::errc::resource_unavailable_try_again));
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
