#pragma once
// One run of a kind, as every kind runs it: registered among the running
// runs (a closing window stops it), alone in its kind's slot, in a fresh
// private folder under its kind's root, made and removed relative to the
// root held open, and gone on every way out, a throw included. A kind hands
// its id, its body and, where it answers some refusals itself, what it
// answers instead.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/process.hpp"
#include "platform/unique_fd.hpp"
#include "run_road/run_folder.hpp"
#include "run_road/run_kinds.hpp"
#include "run_road/run_slot.hpp"
#include "run_road/running_runs.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelvanor {

// Where the body works.
struct RunPlace {
    const std::string& id;
    const std::filesystem::path& folder; // the kind's root / id, fresh, 0700
    // The run's stop, for a thread the body starts (see RunStopScope).
    const std::shared_ptr<RunStop>& stop;
};

// Why the road stopped before the body ran: the slot was busy, or one of the
// folder rules. `root` is the run root held open once it is, `run_id` set
// once made.
struct RoadRefusal {
    std::optional<RunFolderStep> step; // none: the slot was busy
    std::string text;                  // the kind's text for it
    std::string run_id;
    const UniqueFd* root = nullptr;
};

// True only when the folder `name` in `root` is gone.
using RunFolderRemoval = std::function<bool(const UniqueFd& root, const std::string& name)>;
bool remove_run_folder_in(const UniqueFd& root, const std::string& name);

struct RunRoad {
    const RunKind& kind;
    std::filesystem::path data_dir;
    RunSlot& slot;
    RunningRuns& runs;
    // Asked once the root is checked; a single name made by make_run_id
    // with the kind's prefix.
    std::function<std::string()> make_id;
    RunFolderRemoval remove = remove_run_folder_in;
    // When set, answers for the run wherever the road refuses it.
    std::function<Result<json>(const RoadRefusal&)> refused = {};
};

// The body's answer once its folder is gone (run_then_remove_folder's rules,
// with the kind's texts and fault), or the road's refusal.
Result<json> run_on_road(const RunRoad& road,
                         const std::function<Result<json>(const RunPlace&)>& body);

} // namespace kelvanor
