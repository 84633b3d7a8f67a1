#include "tolvenar_stack_arena/stack_artifact_core.hpp"

#include "core/canonical_json.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "core/sha256.hpp"
#include "platform/folder_tree.hpp"
#include "run_road/run_folder.hpp"
#include "run_road/run_id.hpp"
#include "tolvenar_stack_arena/builtin_task_sources.hpp"
#include "tolvenar_stack_arena/stack_folders.hpp"
#include "tolvenar_stack_arena/stack_plan_check.hpp"

#include <array>
#include <chrono>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Only `not_removed` reaches the user; the other failures of the run folder
// end in a sealed receipt instead.
constexpr RunFolderTexts kFolderTexts = {
    .root_not_created = "Creation du dossier prive Tolvenar impossible : ",
    .root_unreadable = "Dossier des runs guides Tolvenar illisible : ",
    .root_untrusted = "Dossier des runs guides Tolvenar non fiable.",
    .folder_not_fresh = "Le dossier du run guide Tolvenar existe deja.",
    .folder_not_created = "Creation du dossier du run guide Tolvenar impossible : ",
    .fault = "Le run guide Tolvenar a echoue.",
    .not_removed = "Le workspace temporaire du ring n'a pas pu etre supprime.",
};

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
    // Neither failure is the user's to read: both end in a sealed receipt.
    const auto root_fd = open_run_root(root, kFolderTexts);
    if (!root_fd)
        return receipt(0, {}, no_workspace);
    if (!check_run_dir_fresh_in(*root_fd, run_id, kFolderTexts)) {
        // Whatever stood at the name goes too, so the next import with the
        // same id is not stopped by it.
        const auto present = tree_entry_kind_in(*root_fd, run_id);
        if ((!present || *present) && !edges.remove_run_folder(*root_fd, run_id))
            return fail(std::string(kFolderTexts.not_removed));
        return receipt(0, {}, no_workspace);
    }

    ArtifactRunContext context;
    context.run_folder = root / run_id;
    context.workspace_folder = context.run_folder / "workspace";
    context.evaluation_folder = context.run_folder / "evaluation";
    context.artifact_folder = &artifact_folder;
    context.request = &request;
    context.run_id = run_id;

    // The document is made before the folder goes, and dropped if it stays;
    // a throw removes the folder and is then the caller's.
    return run_then_remove_folder(
        context.run_folder,
        [&]() -> Result<json> {
            const auto started = std::chrono::steady_clock::now();
            const ArtifactEvaluationOutcome outcome =
                run_stack_artifact_evaluation(context, evaluators);
            const auto evaluation_ms =
                static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now() - started)
                                               .count());
            if (const auto* failure = std::get_if<StackEvaluationFailure>(&outcome))
                return receipt(evaluation_ms, {context.artifact_digest, context.artifact_bytes},
                               *failure);
            return assemble_stack_run_result(request, run_id, evaluation_ms, cost,
                                             std::get<json>(outcome), edges.now_ms());
        },
        [&](const fs::path&) { return edges.remove_run_folder(*root_fd, run_id); }, kFolderTexts,
        RunFault::rethrown);
}

} // namespace kelvanor
