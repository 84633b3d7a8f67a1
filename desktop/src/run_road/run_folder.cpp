/*
 * Prepares the root and the fresh folder of a run, then wraps the run so that its folder is
 * removed afterwards. Folders are handled either by path, with `check_run_root` and then
 * `check_run_dir_fresh`, or relative to a root held open, with `open_run_root` and then
 * `check_run_dir_fresh_in`. `run_then_remove_folder` comes last and expects the folder to be made
 * already.
 */
#include "run_road/run_folder.hpp"

#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "platform/state_file.hpp"

namespace kelvanor {

namespace fs = std::filesystem;

namespace {

std::unexpected<RunFolderRefusal> refuse(RunFolderStep step, std::string_view text,
                                         std::string_view reason = {}) {
    return std::unexpected(RunFolderRefusal{step, std::string(text) + std::string(reason)});
}

} // namespace

RunFolderResult<fs::path> check_run_root(const fs::path& data_dir, std::string_view root_name,
                                         const RunFolderTexts& texts, RootParents parents) {
    const fs::path root = data_dir / root_name;
    auto kind = tree_entry_kind(root);
    // `kind` has three outcomes: an error, empty for nothing there, or the entry's kind. Only a
    // confirmed absence leads to creation; an error falls through to `root_unreadable`.
    if (kind && !kind->has_value()) {
        const auto made =
            parents == RootParents::make ? ensure_private_dir(root) : create_private_folder(root);
        if (!made)
            return refuse(RunFolderStep::root_not_created, texts.root_not_created,
                          made.error().message());
        // Read again after the creation, so the checks below judge what stands there now and not
        // the earlier absence.
        kind = tree_entry_kind(root);
    }
    if (!kind)
        return refuse(RunFolderStep::root_unreadable, texts.root_unreadable,
                      kind.error().message());
    if (*kind != TreeEntryKind::folder)
        return refuse(RunFolderStep::root_untrusted, texts.root_untrusted);
    return root;
}

Result<void> check_run_dir_fresh(const fs::path& folder, const RunFolderTexts& texts) {
    const auto kind = tree_entry_kind(folder);
    if (kind && kind->has_value())
        return fail(std::string(texts.folder_not_fresh));
    // The look above can be out of date by now, so the creation itself also refuses an entry that
    // appeared in between. An error from that look is not reported; the creation is tried anyway
    // and gives its own reason if it fails.
    if (auto made = create_private_folder(folder, ExistingFolder::refuse); !made) {
        if (made.error() == std::errc::file_exists)
            return fail(std::string(texts.folder_not_fresh));
        return fail(std::string(texts.folder_not_created) + made.error().message());
    }
    return {};
}

RunFolderResult<UniqueFd> open_run_root(const fs::path& root, const RunFolderTexts& texts) {
    auto opened = open_folder(root, FinalLink::refuse);
    // Any failure to open gives the same refusal, a missing root included, and the system's reason
    // is not passed on.
    if (!opened)
        return refuse(RunFolderStep::root_untrusted, texts.root_untrusted);
    return std::move(*opened);
}

RunFolderResult<void> check_run_dir_fresh_in(const UniqueFd& root, const std::string& name,
                                             const RunFolderTexts& texts) {
    // mkdirat refuses any entry at the name, a link included, without
    // following it.
    if (auto made = create_private_folder_in(root, name); !made) {
        if (made.error() == std::errc::file_exists)
            return refuse(RunFolderStep::folder_not_fresh, texts.folder_not_fresh);
        return refuse(RunFolderStep::folder_not_created, texts.folder_not_created,
                      made.error().message());
    }
    return {};
}

Result<json> run_then_remove_folder(const fs::path& folder,
                                    const std::function<Result<json>()>& work,
                                    const std::function<bool(const fs::path&)>& remove,
                                    const RunFolderTexts& texts, RunFault fault) {
    // The inner function turns an answer and a caught throw alike into one `outcome`, so the
    // removal below serves both.
    Result<json> outcome = [&]() -> Result<json> {
        try {
            return work();
        } catch (...) {
            // The folder is still removed here, before the fault goes on or
            // becomes the run's failure, so it never escapes past the clean-up.
            if (fault == RunFault::rethrown) {
                (void)remove(folder);
                // This throw leaves before the removal below, which is why the branch removes the
                // folder itself; `remove` is still called once per run.
                throw;
            }
            return fail(std::string(texts.fault));
        }
    }();
    const bool removed = remove(folder);
    // Tested before `removed`: the other way round, a failed run whose folder stayed would lose
    // its own error text.
    if (!outcome)
        return outcome;
    if (!removed)
        return fail(std::string(texts.not_removed));
    return outcome;
}

} // namespace kelvanor
