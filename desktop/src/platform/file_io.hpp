#pragma once
// The one way the features touch files. Every call answers IoResult: on a
// failure the system's error code of the step that failed (the call itself is
// that step), and the caller words its own French text with `message()`, never
// a path. No call follows a link at the final name, every read is capped, and
// every loop resumes after an interrupted or short system call, so no feature
// decides those things again on its own.
#include "core/result.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/unique_fd.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// What a name is, seen without following a final link.
enum class PathKind { absent, regular, folder, link, other };
// Which file a name held (device and inode): a file swapped in under the same
// name has another.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
struct PathInfo {
    PathKind kind = PathKind::absent;
    std::uint64_t size = 0; // as the name shows it (for a link, the length of its text)
    FileIdentity identity;
    // Nanoseconds since the epoch. The change time moves with every write and
    // cannot be set back by the writer, so with the identity and the size it
    // tells a file rewritten in place from the one read before.
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
};
// "No such file" (or a missing folder on the way) is the kind `absent`, not
// an error.
IoResult<PathInfo> inspect_path(const std::filesystem::path& path);

// Whether anything, a dangling link included, holds the name; a name that
// cannot be inspected counts as free.
bool name_in_use(const std::filesystem::path& path);

// Whether a link at the final name is refused (the rule for every name the
// program made) or followed (a file or folder the user chose or another
// program made, which may be reached through a link of the user's).
enum class FinalLink { refuse, follow };

enum class FileAccess {
    read,          // an existing file, read only
    append,        // read and append, created 0644 when missing
    write_fresh,   // read and write from byte 0 (truncated), created 0644 when missing
    create_secret, // write a new file 0600 (O_EXCL): never an existing one
};

// Opens a regular file without following a link at its name (ELOOP) unless
// told to follow one for a read, and refuses anything else there: a folder
// (EISDIR), a FIFO or device (EINVAL).
// A file larger than `max_bytes` is refused with errc::file_too_large, so a
// reader can trust the cap before it reads a byte.
IoResult<UniqueFd> open_regular_file(const std::filesystem::path& path, FileAccess access,
                                     std::uint64_t max_bytes = UINT64_MAX,
                                     FinalLink link = FinalLink::refuse);

// The size of an open file.
IoResult<std::uint64_t> file_size(const UniqueFd& fd);

// What an open file is (kind, size, identity), as inspect_path tells of a
// name: a reader that keeps what it read can tell the same file grown from
// another one put at the name.
IoResult<PathInfo> inspect_open_file(const UniqueFd& fd);

// Reads a whole regular file by name: open_regular_file, then read_capped.
IoResult<std::string> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes,
                                        FinalLink link = FinalLink::refuse);

// Reads up to `size` bytes at the current offset; 0 at the end of the file.
IoResult<std::size_t> read_some(const UniqueFd& fd, char* buffer, std::size_t size);

// Reads up to `size` bytes at `offset` without moving the file offset; 0 at
// the end of the file.
IoResult<std::size_t> read_at(const UniqueFd& fd, char* buffer, std::size_t size,
                              std::uint64_t offset);

// The `size` bytes at `offset`, fewer only where the file ends: read_at
// resumed after a short count.
IoResult<std::string> read_span_at(const UniqueFd& fd, std::uint64_t offset, std::size_t size);

// write_all and read_capped (platform/descriptor_io.hpp) are the descriptor's own two
// loops; the safe write below the features uses them too. This adds the sync,
// for an append that must be on storage before it is acknowledged.
IoResult<void> append_and_sync(const UniqueFd& fd, std::string_view bytes);

// Forces a file's data and metadata to storage.
IoResult<void> sync_file(const UniqueFd& fd);
// The file's data and what reading it back needs (its size), not its times:
// enough for a file whose content is checked before it is used.
IoResult<void> sync_file_data(const UniqueFd& fd);
// Asks the kernel to start writing `length` bytes at `offset` to storage
// without waiting for them, so a later sync has less left to wait for. A
// hint: it forces nothing and its failure changes nothing.
void start_writeback(const UniqueFd& fd, std::uint64_t offset, std::uint64_t length);

// Forces a folder's entries (a new, renamed or removed name) to storage.
IoResult<void> sync_folder(const std::filesystem::path& folder);

// Removes a file, or a link itself (never what it points at); a folder is
// refused (EISDIR). An absent name answers errc::no_such_file_or_directory,
// which a caller cleaning up may take as done.
IoResult<void> remove_file(const std::filesystem::path& path);

// Whether an open file is the one a name showed when it was inspected: a file
// swapped in between the inspection and the open is seen.
IoResult<bool> same_file(const UniqueFd& fd, const FileIdentity& named);

// Creates one folder with `mode` when missing (its parent must exist). A link
// or a file at the name is refused (ELOOP, ENOTDIR) before anything is
// created, so nothing is ever made through a planted link.
IoResult<void> make_folder(const std::filesystem::path& folder, unsigned mode = 0700);

// Creates a folder that must be new: anything already at the name, a link
// included, answers errc::file_exists and is left alone.
IoResult<void> make_new_folder(const std::filesystem::path& folder, unsigned mode = 0700);

// Creates the folders of `relative` one by one under `base` (made private
// first when missing, as ensure_private_dir does), each with make_folder, so
// no folder the program writes into under its own folder is reached through
// a link planted there. Answers base / relative.
IoResult<std::filesystem::path> make_folders_under(const std::filesystem::path& base,
                                                   const std::filesystem::path& relative);

// Opens a folder to list it or to open names inside it; a link at the name is
// refused (ELOOP, or ENOTDIR for a link to a file) unless told to follow it.
IoResult<UniqueFd> open_folder(const std::filesystem::path& folder,
                               FinalLink link = FinalLink::refuse);

// Holds a folder the user picked, read nothing yet: resolved once, a link at
// the name refused (ELOOP), so that renaming the folder or putting something
// else at its name afterwards changes nothing read through the handle. Its
// names are opened relative to it; open_folder_in_folder(handle, ".") gives
// the descriptor that lists it.
IoResult<UniqueFd> open_folder_handle(const std::filesystem::path& folder);

// The names in an open folder ("." and ".." left out), at most `max_entries`
// (errc::file_too_large beyond).
IoResult<std::vector<std::string>> list_folder(const UniqueFd& folder, std::size_t max_entries);

// inspect_path and open_regular_file for a name inside an open folder: the
// folder cannot be swapped for a link between the listing and the open.
IoResult<PathInfo> inspect_in_folder(const UniqueFd& folder, const std::string& name);
IoResult<UniqueFd> open_regular_in_folder(const UniqueFd& folder, const std::string& name);
IoResult<UniqueFd> open_folder_in_folder(const UniqueFd& folder, const std::string& name);

// An advisory lock (flock) on an open file, held until the file is closed;
// taking the other kind converts it. Without `wait`, a lock another holder
// keeps answers false at once.
enum class FileLockKind { shared, exclusive };
IoResult<bool> lock_open_file(const UniqueFd& fd, FileLockKind kind, bool wait);

// A second descriptor of the same open file (offset shared), closed on exec.
IoResult<UniqueFd> duplicate(const UniqueFd& fd);

} // namespace kelvanor
