/*
 * Carries one checked import through its run and turns every ending into either a document or an
 * error text. The run id is drawn first, then the run road claims the slot, makes the private
 * folder and calls the body, which evaluates the artifact and builds a run result or a
 * failed-attempt receipt. A refusal by the road goes through answer_road_refusal, which decides
 * between a text and a workspace receipt. Randomness, document time and folder removal are reached
 * through the edges, so a test can replace them.
 */
#include "tolvenar_stack_arena/stack_artifact_core.hpp"

#include "core/canonical_json.hpp"
#include "core/clock.hpp"
#include "core/random_id.hpp"
#include "core/sha256.hpp"
#include "platform/folder_tree.hpp"
#include "run_road/run_id.hpp"

#include <array>
#include <chrono>

namespace kelvanor {

namespace fs = std::filesystem;

StackCoreEdges real_stack_core_edges() {
    return {[](std::span<std::uint8_t> out) { fill_random(out); }, [] { return now_ms(); },
            remove_run_folder_in};
}

// The same plan digest, start and entropy give the same id. With real edges the entropy keeps two
// imports of one plan apart.
std::string stack_run_id(const json& plan, std::uint64_t started_at_ms,
                         std::span<const std::uint8_t, 16> entropy) {
    const json::json_pointer digest("/integrity/digest");
    // A plan without a digest gives null in the seed; the lookup is tested first because at()
    // throws on a missing path.
    const json seed = {{"plan_digest", plan.contains(digest) ? plan.at(digest) : json(nullptr)},
                       {"started_at_ms", started_at_ms},
                       {"entropy_sha256", random_bytes_digest(entropy)}};
    return make_run_id(kGuidedImportRun.id_prefix, seed);
}

namespace {

// A root the import could not make is the user's to read; a link or
// anything but a folder at the root's name, or a run folder that cannot be
// made, ends in the workspace receipt, and nothing is written or removed
// through a link.
Result<json> answer_road_refusal(const RoadRefusal& refusal, const std::string& run_id,
                                 const RunFolderRemoval& remove_run_folder,
                                 const std::function<Result<json>()>& workspace_receipt) {
    // Without a step no folder work failed, and the refusal brings its own text for the user.
    if (!refusal.step)
        return fail(refusal.text);
    // Only the two run folder steps reach the removal below. A new step without a case here would
    // reach it too.
    switch (*refusal.step) {
    case RunFolderStep::root_not_created:
        return fail("Creation du dossier prive Tolvenar impossible.");
    case RunFolderStep::root_unreadable:
    case RunFolderStep::root_untrusted:
        return workspace_receipt();
    case RunFolderStep::folder_not_fresh:
    case RunFolderStep::folder_not_created:
        break;
    }
    // Whatever stood at the name goes too, so the next import with the same
    // id is not stopped by it.
    const auto present = tree_entry_kind_in(*refusal.root, run_id);
    // Only a name confirmed absent skips the removal: if the lookup itself failed, the removal is
    // still tried. A failed removal wins over the receipt, so no document is issued while
    // something may remain.
    if ((!present || *present) && !remove_run_folder(*refusal.root, run_id))
        return fail(std::string(kGuidedImportRun.folder_texts.not_removed));
    return workspace_receipt();
}

} // namespace

Result<json> evaluate_stack_artifact_core(const AppHandle& app,
                                          const ValidatedImportRequest& import,
                                          const CheckedFinalFolder& artifact_folder, RunSlot& slot,
                                          RunningRuns& runs, const StackEvaluators& evaluators,
                                          const StackCoreEdges& edges) {
    const EvaluateTolvenarStackArtifactRequest& request = import.request();
    const json& cost = import.cost();
    if (app.data_dir.empty())
        return fail("Dossier local Kelvanor indisponible.");

    std::array<std::uint8_t, 16> entropy{};
    edges.fill_random(entropy);
    // Made once, before the road starts, so that the folder, the result and any receipt carry the
    // same id.
    const std::string run_id = stack_run_id(request.stack_plan, request.timing.started_at_ms,
                                            std::span<const std::uint8_t, 16>(entropy));
    // Unsigned, so an end before the start would wrap to a huge number. The validated request
    // rules that out.
    const std::uint64_t elapsed_ms = request.timing.ended_at_ms - request.timing.started_at_ms;
    const auto receipt = [&](std::uint64_t evaluation_ms, const KnownArtifact& known,
                             const StackEvaluationFailure& failure) {
        return emit_stack_attempt(request, run_id, elapsed_ms, evaluation_ms, cost, known, failure,
                                  edges.now_ms());
    };
    const StackEvaluationFailure no_workspace = stack_failure(StackFailure::workspace_unavailable);

    // The evaluation did not begin, hence zero milliseconds and no known artifact.
    const auto refused = [&](const RoadRefusal& refusal) {
        return answer_road_refusal(refusal, run_id, edges.remove_run_folder,
                                   [&] { return receipt(0, {}, no_workspace); });
    };
    const RunRoad road{
        .kind = kGuidedImportRun,
        .data_dir = app.data_dir,
        .slot = slot,
        .runs = runs,
        .make_id = [&] { return run_id; },
        .remove = edges.remove_run_folder,
        .refused = refused,
    };

    // The document is made before the folder goes, and dropped if it stays;
    // a throw removes the folder and is then the caller's.
    return run_on_road(road, [&](const RunPlace& place) -> Result<json> {
        ArtifactRunContext context;
        context.run_folder = place.folder;
        context.workspace_folder = context.run_folder / "workspace";
        context.evaluation_folder = context.run_folder / "evaluation";
        // Borrowed pointers: the folder and the request must outlive this call, which they do
        // because the caller holds both.
        context.artifact_folder = &artifact_folder;
        context.request = &request;
        context.run_id = run_id;
        // A steady clock, so a change of the system time cannot distort the duration. The
        // document's own timestamp comes from edges.now_ms.
        const auto started = std::chrono::steady_clock::now();
        const ImportStep<json> outcome = run_stack_artifact_evaluation(context, evaluators);
        const auto evaluation_ms =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started)
                                           .count());
        // The context is read after the evaluation, which fills in digest and size on its way. A
        // failure before the submission check therefore gives a receipt without a digest.
        if (!outcome)
            return receipt(evaluation_ms, {context.artifact_digest, context.artifact_bytes},
                           outcome.error());
        return assemble_stack_run_result(request, run_id, evaluation_ms, cost, *outcome,
                                         edges.now_ms());
    });
}

} // namespace kelvanor
