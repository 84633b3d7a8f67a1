#pragma once
// Every state file of the application-data folder goes through here.
//
// Writing: new content to ".<name>.<16 hex>.tmp" (synced), the old file kept as
// "<name>.bak" (a second link, so the main file is never missing meanwhile),
// rename into place, sync the folder, drop the backup. Loading restores a
// missing main file from its backup. Only "no such file" means absent: any
// other read error is an error, never a reason to start afresh.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

enum class FileSecrecy {
    ordinary, // 0644 under the 0700 folder
    secret,   // 0600, created with O_EXCL | O_NOFOLLOW
};

// Writes `content` to `target` by the rule above. The caller holds the file's
// StateFileLock when the write is part of a read-change-write.
IoResult<void> safe_write_file(const std::filesystem::path& target, std::string_view content,
                               FileSecrecy secrecy = FileSecrecy::ordinary);

// Writes `content` as a new file at `target` and never replaces anything that
// is already there: a file, a folder or a link, even a dangling one. The
// content goes to a temporary created with O_EXCL | O_NOFOLLOW in the same
// folder, is synced, and is moved into place with renameat2(RENAME_NOREPLACE)
// (link then unlink on file systems without it); the folder is synced last.
// A name already taken answers errc::file_exists. Every failure removes what
// this call created, so nothing of a failed write is left behind.
IoResult<void> write_new_file(const std::filesystem::path& target, std::string_view content,
                              FileSecrecy secrecy = FileSecrecy::ordinary);

// The two steps of write_new_file, for a caller that words each failure
// itself. Creates `path` exclusively (never through a link), writes and syncs
// the content; a failure removes the file.
IoResult<void> write_exclusive_file(const std::filesystem::path& path, std::string_view content,
                                    FileSecrecy secrecy = FileSecrecy::ordinary);
// Moves `from` to `to` unless `to` exists in any form, a link included
// (errc::file_exists), then syncs the folder.
IoResult<void> rename_no_replace(const std::filesystem::path& from,
                                 const std::filesystem::path& to);

// The step of a safe write that failed, for callers that word each one.
enum class StateWriteStep {
    temporary,  // writing or syncing "<name>.tmp"
    old_backup, // removing a backup left by an earlier write
    backup,     // keeping the current file as "<name>.bak"
    replace,    // moving the new file into place, or syncing the folder after
};
struct StateWriteError {
    StateWriteStep step;
    std::error_code code;
};
// The points a safe write passes, in order. A test stops a writer at one to
// see what a save killed there leaves.
enum class SafeWriteStage {
    temporary_written,
    temporary_synced,
    old_backup_removed,
    backup_linked,
    renamed,
    folder_synced,
};
using SafeWriteProbe = std::function<void(SafeWriteStage)>;

// safe_write_file, telling which step failed; `probe` hears each stage.
std::expected<void, StateWriteError>
safe_write_file_steps(const std::filesystem::path& target, std::string_view content,
                      FileSecrecy secrecy = FileSecrecy::ordinary,
                      const SafeWriteProbe& probe = {});

// Reads at most `max_bytes` (a larger file fails with errc::file_too_large).
// nullopt when neither the file nor its backup exists; when only the backup
// exists it is moved back into place first. Links are not followed.
IoResult<std::optional<std::string>> read_state_file(const std::filesystem::path& target,
                                                     std::size_t max_bytes);

// A backup's content is checked before it is moved back into place; a
// refusal leaves the backup where it is, and its text is the read's answer.
using BackupCheck = std::function<Result<void>(std::string_view content)>;
enum class StateReadStep {
    main,    // reading the file itself
    backup,  // reading the backup, or the check refused it (`refusal` set)
    restore, // moving the backup into place
};
struct StateReadError {
    StateReadStep step;
    std::error_code code;
    std::string refusal;
};
// read_state_file with the backup checked first, telling which step failed.
std::expected<std::optional<std::string>, StateReadError>
read_state_file_checked(const std::filesystem::path& target, std::size_t max_bytes,
                        const BackupCheck& check_backup);

// Removes one path; a path already absent is fine.
using PathRemover = std::function<IoResult<void>(const std::filesystem::path&)>;

// Removes the backup, then the file, then its temporary files and its lock
// file, and syncs the folder; absent files are fine. The caller holds the
// file's StateFileLock. A clear stopped between two removals leaves the
// whole file or nothing. `remove` stands in for the unlink (tests stop a
// clear halfway through it).
IoResult<void> remove_state_file(const std::filesystem::path& target,
                                 const PathRemover& remove = {});

// An advisory lock (flock on "<name>.lock") held for one read-change-write so
// two running copies of the program never lose each other's writes. Taking
// it removes what killed saves of the file left (remove_own_temporaries).
class StateFileLock {
  public:
    static IoResult<StateFileLock> acquire(const std::filesystem::path& target);

  private:
    explicit StateFileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_; // closing it releases the lock
};

// Creates the folder (and parents) with mode 0700 when missing.
IoResult<void> ensure_private_dir(const std::filesystem::path& dir);

// Tightens an existing folder of this user's to 0700: one made before, by
// hand or by another program with 0755 would leave its files readable by
// every account. A link is never followed to do it, and a folder owned by
// another account keeps its mode.
IoResult<void> make_own_folder_private(const std::filesystem::path& dir);

} // namespace kelvanor
