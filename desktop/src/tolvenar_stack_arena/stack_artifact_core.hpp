#pragma once
// The body of one guided artifact import, over the request and the folder
// the command checked: on the run road the evaluation in a private run
// folder, then exactly one sealed attempt document. Every other ending is a
// French text and leaves no document and no folder.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"
#include "run_road/run_on_road.hpp"
#include "tolvenar_stack_arena/stack_artifact_run.hpp"
#include "tolvenar_stack_arena/stack_final_folder_check.hpp"
#include "tolvenar_stack_arena/stack_import_request.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace kelvanor {

struct StackCoreEdges {
    std::function<void(std::span<std::uint8_t>)> fill_random;
    std::function<std::uint64_t()> now_ms;
    RunFolderRemoval remove_run_folder;
};
StackCoreEdges real_stack_core_edges();

// "tvsr-" and the first 24 digits of the digest of the run seed (plan
// digest, stopwatch start and the digest of 16 fresh random bytes).
std::string stack_run_id(const json& plan, std::uint64_t started_at_ms,
                         std::span<const std::uint8_t, 16> entropy);

Result<json> evaluate_stack_artifact_core(const AppHandle& app,
                                          const ValidatedImportRequest& import,
                                          const CheckedFinalFolder& artifact_folder, RunSlot& slot,
                                          RunningRuns& runs, const StackEvaluators& evaluators,
                                          const StackCoreEdges& edges);

} // namespace kelvanor
