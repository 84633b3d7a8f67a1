#pragma once
// Every run (the reference pilot, the local-model candidate, the Codex
// pilot) works in one folder of its own under a run root in the
// application-data folder, and that folder exists only while the run does.
// The rules are the same for every kind of run; each hands its own French
// texts.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/unique_fd.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kelvanor {

struct RunFolderTexts {
    std::string_view root_not_created;   // then the system's reason
    std::string_view root_unreadable;    // then the system's reason
    std::string_view root_untrusted;     // a link or anything but a folder
    std::string_view folder_not_fresh;   // something already stands at the name
    std::string_view folder_not_created; // then the system's reason
    std::string_view fault;              // the run threw
    std::string_view not_removed;        // the run succeeded, its folder stayed
};

// Whether a run root's missing parents are made with it, or must be there.
enum class RootParents { make, must_exist };

// The rule a run root or a fresh run folder failed, beside its text, for a
// kind that answers some of these failures itself.
enum class RunFolderStep {
    root_not_created,
    root_unreadable,
    root_untrusted,
    folder_not_fresh,
    folder_not_created,
};
struct RunFolderRefusal {
    RunFolderStep step;
    std::string text;
    friend bool operator==(const RunFolderRefusal&, const RunFolderRefusal&) = default;
};
template <class T> using RunFolderResult = Checked<T, RunFolderRefusal>;

// `data_dir / root_name`, made 0700 (with its missing parents when told)
// when nothing stands there, and kept; refused unless lstat shows a real
// folder.
RunFolderResult<std::filesystem::path> check_run_root(const std::filesystem::path& data_dir,
                                                      std::string_view root_name,
                                                      const RunFolderTexts& texts,
                                                      RootParents parents = RootParents::make);

// Nothing may stand at the name yet, a link included; made 0700 in its
// existing parent.
Result<void> check_run_dir_fresh(const std::filesystem::path& folder, const RunFolderTexts& texts);

// The run root held open without following a link at its name
// (`texts.root_untrusted` otherwise), so that a run folder made and removed
// relative to it stays inside it even if a link replaces the name later.
RunFolderResult<UniqueFd> open_run_root(const std::filesystem::path& root,
                                        const RunFolderTexts& texts);

// The same fresh folder as `check_run_dir_fresh`, `name` made relative to a
// root opened by `open_run_root`.
RunFolderResult<void> check_run_dir_fresh_in(const UniqueFd& root, const std::string& name,
                                             const RunFolderTexts& texts);

// What a throw from the run becomes once its folder is removed: the run's
// failure with `texts.fault`, or the same exception for a caller that
// handles its own faults.
enum class RunFault { becomes_text, rethrown };

// Runs `work` in `folder` (already made fresh), then removes the folder
// whatever `work` answered, a throw included. `remove` answers true only
// when the folder is gone. A failed run keeps its own text even when the
// removal failed too; a run whose folder stayed is discarded with
// `texts.not_removed`.
Result<json> run_then_remove_folder(const std::filesystem::path& folder,
                                    const std::function<Result<json>()>& work,
                                    const std::function<bool(const std::filesystem::path&)>& remove,
                                    const RunFolderTexts& texts,
                                    RunFault fault = RunFault::becomes_text);

} // namespace kelvanor
