#pragma once
// The body of one guided artifact import: the request checked again, the
// single-import lock tried, a run id and a private run folder under the
// guided run root, the evaluation, the folder removed, then exactly one
// sealed attempt document. Every other ending is a French text and leaves
// no document and no folder.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"
#include "platform/unique_fd.hpp"
#include "run_road/run_slot.hpp"
#include "tolvenar_stack_arena/stack_artifact_run.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace kelvanor {

// One per process: at most one guided import runs at a time.
using StackImportLock = RunSlot;

// "Un import Tolvenar est deja en cours." while another import holds it.
Result<RunSlotHold> acquire_stack_import_lock(StackImportLock& lock);

struct StackCoreEdges {
    std::function<void(std::span<std::uint8_t>)> fill_random;
    std::function<std::uint64_t()> now_ms;
    // True only when the run folder is gone: removed relative to the open
    // run root, and the name no longer there.
    std::function<bool(const UniqueFd& root, const std::string& name)> remove_run_folder;
};
StackCoreEdges real_stack_core_edges();

// "tvsr-" and the first 24 digits of the digest of the run seed (plan
// digest, stopwatch start and the digest of 16 fresh random bytes).
std::string stack_run_id(const json& plan, std::uint64_t started_at_ms,
                         std::span<const std::uint8_t, 16> entropy);

Result<json> evaluate_stack_artifact_core(const AppHandle& app,
                                          const EvaluateTolvenarStackArtifactRequest& request,
                                          const UniqueFd& artifact_folder, StackImportLock& lock,
                                          const StackEvaluators& evaluators,
                                          const StackCoreEdges& edges);

} // namespace kelvanor
