/*
 * Creates private folders, lists a folder and removes whole trees, treating a link as an entry of
 * its own and never as the folder it points at. Removal goes depth first: each entry is looked at
 * without following links, a folder is opened through its parent's descriptor, emptied by
 * empty_folder and then removed, and anything else is unlinked. An entry already gone when it is
 * looked at or unlinked counts as removed. The functions ending in _in or _in_confirmed start from
 * a parent's descriptor instead of a path and share the same helpers.
 */
#include "platform/folder_tree.hpp"

#include "platform/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

// Deeper trees than this are not ours: a sandbox holds a handful of levels.
// The bound keeps the removal's open folders and its stack small.
constexpr int kMaxDepth = 64;

TreeEntryKind kind_of(mode_t mode) {
    if (S_ISREG(mode))
        return TreeEntryKind::regular;
    if (S_ISDIR(mode))
        return TreeEntryKind::folder;
    if (S_ISLNK(mode))
        return TreeEntryKind::link;
    return TreeEntryKind::other;
}

std::unexpected<std::error_code> fail_now() {
    return fail_errno(errno);
}

// The names of an open folder, "." and ".." left out; `fd` stays open.
IoResult<std::vector<std::string>> names_in(int fd, std::size_t max_entries) {
    // closedir closes the descriptor given to fdopendir, so a copy is handed over and `fd` stays
    // usable for the calls relative to it. The copy shares its offset with `fd`, which is why the
    // listing rewinds before it reads.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return fail_now();
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        const int err = errno;
        ::close(copy);
        return fail_errno(err);
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    int err = 0;
    for (;;) {
        // Cleared before each readdir, since a null answer means the end when errno is still 0 and
        // an error otherwise.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            err = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // One name beyond the cap fails the call; no partial list is returned.
        if (names.size() == max_entries) {
            err = EFBIG;
            break;
        }
        names.push_back(name);
    }
    ::closedir(dir);
    if (err != 0)
        return fail_errno(err);
    // Gives an order that does not depend on how the file system stores the entries.
    std::sort(names.begin(), names.end());
    return names;
}

// Opens a folder to empty it. Code that wrote into a tree may have taken its
// owner's bits away (a read-only folder cannot be emptied, an unreadable one
// not even listed), so they are given back first. The change never goes
// through a link (AT_SYMLINK_NOFOLLOW refuses one) and a refusal is left to
// the open and the removal to report.
UniqueFd open_folder_to_empty(int dirfd, const char* name, mode_t mode) {
    // The mask 07777 drops the file type bits and keeps the permissions: a folder with mode 0555
    // becomes 0755. One whose owner already has all three bits is not touched.
    if ((mode & S_IRWXU) != S_IRWXU)
        ::fchmodat(dirfd, name, (mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
    return UniqueFd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Empties the open folder `fd`, relative to it at every step, so a folder
// swapped for a link after it was looked at fails to open instead of being
// followed.
IoResult<void> empty_folder(int fd, int depth) {
    // The top folder counts as depth 1, so level 64 is still emptied and level 65 answers ELOOP.
    // Each level keeps one descriptor open while its children are emptied. What was removed before
    // a failure stays removed.
    if (depth > kMaxDepth)
        return fail_errno(ELOOP);
    // All the names are collected before the first removal, so deleting entries cannot disturb a
    // listing in progress.
    const auto names = TRY(names_in(fd, SIZE_MAX));
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return fail_now();
        }
        if (S_ISDIR(st.st_mode)) {
            UniqueFd child = open_folder_to_empty(fd, name.c_str(), st.st_mode);
            if (!child)
                return fail_now();
            TRY(empty_folder(child.get(), depth + 1));
            child.reset();
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                return fail_now();
        } else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            return fail_now();
        }
    }
    return {};
}

} // namespace

IoResult<void> create_private_folder(const fs::path& folder, ExistingFolder existing) {
    bool made = true;
    // mkdir is tried first instead of looking and then creating, so `made` is true only in the
    // call that really created the folder. EEXIST does not say what holds the name, which the
    // lstat below finds out.
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno != EEXIST)
            return fail_now();
        made = false;
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return fail_now();
    if (S_ISLNK(st.st_mode))
        return fail_errno(ELOOP);
    if (!S_ISDIR(st.st_mode))
        return fail_errno(ENOTDIR);
    // Placed after the type checks, so even under refuse a link answers ELOOP and a file ENOTDIR;
    // EEXIST is left for a real folder.
    if (!made && existing == ExistingFolder::refuse)
        return fail_errno(EEXIST);
    return {};
}

IoResult<std::optional<TreeEntryKind>> tree_entry_kind(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // An absent name is a success holding an empty optional, so callers must test both the
        // result and the optional.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::optional<TreeEntryKind>();
        return fail_now();
    }
    return std::optional<TreeEntryKind>(kind_of(st.st_mode));
}

IoResult<std::vector<TreeEntry>> list_tree_entries(const fs::path& folder,
                                                   std::size_t max_entries) {
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return fail_now();
    const auto names = TRY(names_in(fd.get(), max_entries));
    std::vector<TreeEntry> entries;
    entries.reserve(names.size());
    for (const auto& name : names) {
        struct stat st {};
        // An entry that disappears after the names were read fails the whole call here, whereas
        // empty_folder skips it.
        if (::fstatat(fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return fail_now();
        entries.push_back({name, kind_of(st.st_mode), static_cast<std::uint64_t>(st.st_size)});
    }
    return entries;
}

IoResult<void> remove_tree(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? IoResult<void>() : IoResult<void>(fail_now());
    // A link given as `path` takes this branch: the link is unlinked and its target is left alone.
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return fail_now();
        return {};
    }
    {
        // AT_FDCWD makes a relative path start from the working directory, as in the lstat above.
        // The enclosing block closes the descriptor before the rmdir.
        UniqueFd fd = open_folder_to_empty(AT_FDCWD, path.c_str(), st.st_mode);
        if (!fd)
            return fail_now();
        TRY(empty_folder(fd.get(), 1));
    }
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT)
        return fail_now();
    return {};
}

bool remove_tree_confirmed(const fs::path& path) {
    if (!remove_tree(path))
        return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0;
}

IoResult<void> create_private_folder_in(const UniqueFd& parent, const std::string& name) {
    // Anything already at the name, a link included, gives EEXIST, so a success means that this
    // call made the folder.
    if (::mkdirat(parent.get(), name.c_str(), 0700) != 0)
        return fail_now();
    return {};
}

IoResult<std::optional<TreeEntryKind>> tree_entry_kind_in(const UniqueFd& parent,
                                                          const std::string& name) {
    struct stat st {};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return std::optional<TreeEntryKind>();
        return fail_now();
    }
    return std::optional<TreeEntryKind>(kind_of(st.st_mode));
}

bool remove_tree_in_confirmed(const UniqueFd& parent, const std::string& name) {
    struct stat st {};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode)) {
            UniqueFd child = open_folder_to_empty(parent.get(), name.c_str(), st.st_mode);
            // The reason of the failure is dropped, as the caller gets only a bool; the tree may
            // be partly emptied by then.
            if (!child || !empty_folder(child.get(), 1))
                return false;
            child.reset();
            if (::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                return false;
        } else if (::unlinkat(parent.get(), name.c_str(), 0) != 0 && errno != ENOENT) {
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    // Only ENOENT proves the absence: a look that fails for another reason, or an entry put back
    // at the name meanwhile, answers false.
    return ::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

} // namespace kelvanor
