#include "tolvenar_stack_arena/stack_artifact_core.hpp"

#include "core/canonical_json.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "core/sha256.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "run_road/run_id.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_folders.hpp"
#include "tolvenar_stack_arena/stack_plan_check.hpp"

#include <array>
#include <chrono>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotRemoved = "Le workspace temporaire du ring n'a pas pu etre supprime.";

} // namespace

Result<RunSlotHold> acquire_stack_import_lock(StackImportLock& lock) {
    return RunSlotHold::claim(lock, "Un import Tolvenar est deja en cours.");
}

StackCoreEdges real_stack_core_edges() {
    return {[](std::span<std::uint8_t> out) { fill_random(out); }, [] { return now_ms(); },
            [](const UniqueFd& root, const std::string& name) {
                return remove_tree_in_confirmed(root, name);
            }};
}

std::string stack_run_id(const json& plan, std::uint64_t started_at_ms,
                         std::span<const std::uint8_t, 16> entropy) {
    const json::json_pointer digest("/integrity/digest");
    const json seed = {{"plan_digest", plan.contains(digest) ? plan.at(digest) : json(nullptr)},
                       {"started_at_ms", started_at_ms},
                       {"entropy_sha256", random_bytes_digest(entropy)}};
    return make_run_id("tvsr-", seed);
}

Result<json> evaluate_stack_artifact_core(const AppHandle& app,
                                          const EvaluateTolvenarStackArtifactRequest& request,
                                          const UniqueFd& artifact_folder, StackImportLock& lock,
                                          const StackEvaluators& evaluators,
                                          const StackCoreEdges& edges) {
    TRY(validate_stack_plan(request.stack_plan, builtin_arena_task_sources()));
    TRY(validate_artifact_import_consent(request.consent));
    const json cost = TRY(validate_run_observations(request));
    const auto held = TRY(acquire_stack_import_lock(lock));
    const fs::path root = TRY(guided_stack_run_root(app));

    std::array<std::uint8_t, 16> entropy{};
    edges.fill_random(entropy);
    const std::string run_id = stack_run_id(request.stack_plan, request.timing.started_at_ms,
                                            std::span<const std::uint8_t, 16>(entropy));
    const std::uint64_t elapsed_ms = request.timing.ended_at_ms - request.timing.started_at_ms;
    const auto receipt = [&](std::uint64_t evaluation_ms, const KnownArtifact& known,
                             const StackEvaluationFailure& failure) {
        return emit_stack_attempt(request, run_id, elapsed_ms, evaluation_ms, cost, known, failure,
                                  edges.now_ms());
    };
    const StackEvaluationFailure no_workspace{"temporary_workspace",
                                              "temporary_workspace_unavailable", false};

    // The root is held open without following a link, and the run folder is
    // made and removed relative to it: a link planted at the root's name
    // ends the import here, and nothing is written or removed through it.
    const auto root_fd = open_folder(root, FinalLink::refuse);
    if (!root_fd)
        return receipt(0, {}, no_workspace);
    if (!create_private_folder_in(*root_fd, run_id)) {
        const auto present = tree_entry_kind_in(*root_fd, run_id);
        if ((!present || *present) && !edges.remove_run_folder(*root_fd, run_id))
            return fail(kNotRemoved);
        return receipt(0, {}, no_workspace);
    }

    ArtifactRunContext context;
    context.run_folder = root / run_id;
    context.workspace_folder = context.run_folder / "workspace";
    context.evaluation_folder = context.run_folder / "evaluation";
    context.artifact_folder = &artifact_folder;
    context.request = &request;
    context.run_id = run_id;

    const auto started = std::chrono::steady_clock::now();
    ArtifactEvaluationOutcome outcome;
    try {
        outcome = run_stack_artifact_evaluation(context, evaluators);
    } catch (...) {
        // The run folder goes on every exit; the fault is then the caller's.
        edges.remove_run_folder(*root_fd, run_id);
        throw;
    }
    const bool removed = edges.remove_run_folder(*root_fd, run_id);
    const auto evaluation_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count());
    if (!removed)
        return fail(kNotRemoved);

    if (const auto* failure = std::get_if<StackEvaluationFailure>(&outcome))
        return receipt(evaluation_ms, {context.artifact_digest, context.artifact_bytes}, *failure);
    return assemble_stack_run_result(request, run_id, evaluation_ms, cost, std::get<json>(outcome),
                                     edges.now_ms());
}

} // namespace kelvanor
