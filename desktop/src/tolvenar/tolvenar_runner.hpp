#pragma once
// The reference pilot: a deterministic worker writes into a checked-out
// workspace inside bubblewrap, then a separate evaluator re-checks it with
// the workspace mounted read-only, while a sentinel beside the workspace must
// stay untouched. Everything happens in one run folder under the
// application-data folder, removed before the answer.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "run_road/run_on_road.hpp"
#include "run_road/sandbox_profile.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor {

struct RunTolvenarReferencePilotRequest {
    std::string schema;
    json isolation_result;
    json consent;
    // By name (other members ignored) or as an array of exactly three.
    static Result<RunTolvenarReferencePilotRequest> from_value(const json& value);
};

// What the workspace checkout hands the pilot: the batch it came from and
// the run's public seed, which becomes the pilot's seed.
struct ReferencePilotBatch {
    std::string batch_id;
    std::string experiment_digest;
    std::string protocol_digest;
    std::uint64_t public_seed = 0;
};

// The outside steps, injected so that tests reach each failure.
struct ReferencePilotEdges {
    // Fills the workspace (which must not exist yet) from the active batch.
    std::function<Result<ReferencePilotBatch>(const std::filesystem::path& workspace)> checkout;
    SandboxStep worker;
    SandboxStep evaluator;
    RunFolderRemoval remove_run_folder;
    std::function<void(std::span<std::uint8_t>)> fill_random;
    std::function<std::uint64_t()> now_ms;
};

// The two sandboxed steps: the worker writes the run folder's workspace,
// the evaluator reads it as the submission and writes its evaluation folder.
std::optional<ProcessCommand>
reference_pilot_worker_command(const std::filesystem::path& run_folder);
std::optional<ProcessCommand>
reference_pilot_evaluator_command(const std::filesystem::path& run_folder);

// The real scripts, removal, randomness and clock around the given checkout.
ReferencePilotEdges reference_pilot_edges(
    std::function<Result<ReferencePilotBatch>(const std::filesystem::path&)> checkout);

// The whole pilot: request checks, then the two scripts and their checks on
// the run road, then the sealed document once the validator accepts it.
Result<json> run_tolvenar_reference_pilot(const RunTolvenarReferencePilotRequest& request,
                                          const std::filesystem::path& data_dir, RunSlot& slot,
                                          RunningRuns& runs, const ReferencePilotEdges& edges);

// The sealed document with its top-level members in the document's order.
ordered_json reference_pilot_answer(const json& sealed);

} // namespace kelvanor
