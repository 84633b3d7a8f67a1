#pragma once
// Folders that outside code writes into (sandboxes, their batches, probe
// folders, a pilot's target) are made, listed and removed here without ever
// going through a link: anything that code left behind, a link to the home
// folder included, is looked at with lstat and taken away as itself. Errors
// are the system's codes; callers word their own text and add no path.
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

enum class TreeEntryKind { regular, folder, link, other };

struct TreeEntry {
    std::string name;
    TreeEntryKind kind = TreeEntryKind::other;
    std::uint64_t size = 0; // as lstat shows it
};

// Whether a folder already at the name is taken as it is or refused.
enum class ExistingFolder { accept, refuse };

// Creates `folder` with mode 0700 (its parent must exist), then looks at the
// name with lstat: a link there answers errc::too_many_symbolic_link_levels
// and anything else but a folder errc::not_a_directory, so nothing is ever
// made or used through a planted link. An existing folder is accepted, or
// answers errc::file_exists when it must be new.
IoResult<void> create_private_folder(const std::filesystem::path& folder,
                                     ExistingFolder existing = ExistingFolder::accept);

// What the name itself is (lstat); nothing when it is absent.
IoResult<std::optional<TreeEntryKind>> tree_entry_kind(const std::filesystem::path& path);

// The entries of a folder opened without following a link, each looked at
// with lstat, sorted by name bytes. More than `max_entries` answers
// errc::file_too_large.
IoResult<std::vector<TreeEntry>> list_tree_entries(const std::filesystem::path& folder,
                                                   std::size_t max_entries);

// Removes `path` and everything under it. A link anywhere, the top included,
// is unlinked itself, never followed, so nothing outside the tree is
// touched. A folder in the tree that its owner cannot write or read gets
// the owner's bits back first. An absent path is already removed.
IoResult<void> remove_tree(const std::filesystem::path& path);

// The removal counts only when it succeeded and lstat on the name now fails:
// a tree that answered success yet is still there is not removed.
bool remove_tree_confirmed(const std::filesystem::path& path);

// The same three steps relative to a folder already open (O_DIRECTORY |
// O_NOFOLLOW), for a root that must not be swapped for a link between the
// moment it is opened and the moment a run folder is made or removed in it.
// `name` is one plain name inside `parent`.
IoResult<void> create_private_folder_in(const UniqueFd& parent, const std::string& name);
IoResult<std::optional<TreeEntryKind>> tree_entry_kind_in(const UniqueFd& parent,
                                                          const std::string& name);
bool remove_tree_in_confirmed(const UniqueFd& parent, const std::string& name);

} // namespace kelvanor
