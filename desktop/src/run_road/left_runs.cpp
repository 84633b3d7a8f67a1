/*
 * Removes run folders left under the roots when a lock shows that no other session is alive, and
 * counts the removals that succeeded. Both entry points try the exclusive lock first, sweep only
 * if they got it, then ask for the shared lock in either case. One locks a separate file on behalf
 * of a set of roots, the other locks the root folder itself.
 */
#include "run_road/left_runs.hpp"

#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// More run folders than this under one root were not left by crashes of
// this program; the sweep leaves such a root alone.
constexpr std::size_t kMaxLeftRuns = 4096;

std::size_t sweep_root(const fs::path& root) {
    const auto kind = tree_entry_kind(root);
    // A missing root gives an empty kind, which also differs from `folder`, so it ends here too.
    if (!kind || *kind != TreeEntryKind::folder)
        return 0;
    const auto entries = list_tree_entries(root, kMaxLeftRuns);
    if (!entries)
        return 0;
    std::size_t removed = 0;
    for (const auto& entry : *entries)
        removed += remove_tree_confirmed(root / entry.name) ? 1 : 0;
    return removed;
}

} // namespace

std::size_t sweep_root_when_alone(const UniqueFd& root) {
    std::size_t removed = 0;
    const auto alone = lock_open_file(root, FileLockKind::exclusive, false);
    if (alone && *alone) {
        if (const auto names = list_folder(root, kMaxLeftRuns))
            for (const auto& name : *names)
                removed += remove_tree_in_confirmed(root, name) ? 1 : 0;
    }
    (void)lock_open_file(root, FileLockKind::shared, true);
    return removed;
}

IoResult<RunRootsStart> start_run_roots_session(const fs::path& data_dir,
                                                std::span<const std::string_view> root_names) {
    auto lock = TRY(open_regular_file(data_dir / "run-roots.lock", FileAccess::append, 0));
    std::size_t removed = 0;
    if (TRY(lock_open_file(lock, FileLockKind::exclusive, false))) {
        for (const auto name : root_names)
            removed += sweep_root(data_dir / name);
    }
    // The shared lock replaces the exclusive one once the sweep is over; kept exclusive, it would
    // shut out the shared lock of a later session.
    TRY(lock_open_file(lock, FileLockKind::shared, true));
    return RunRootsStart{RunRootsSession(std::move(lock)), removed};
}

} // namespace kelvanor
