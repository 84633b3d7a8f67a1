#include "tolvenar_stack_arena/stack_artifact_run.hpp"

#include "core/console_text.hpp"
#include "core/json_pointer_lookup.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "platform/process.hpp"
#include "platform/state_file.hpp"
#include "tolvenar/evaluators/tolvenar_browser.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "tolvenar/evaluators/tolvenar_browser_preflight.hpp"
#include "tolvenar/evaluators/tolvenar_holdout.hpp"
#include "tolvenar/evaluators/tolvenar_holdout_proof.hpp"
#include "tolvenar/evaluators/tolvenar_markers.hpp"
#include "tolvenar/evaluators/tolvenar_static_gate.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/visible_gameplay_contract.hpp"
#include "tolvenar_stack_arena/stack_browser_failures.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_suite_ref.hpp"

#include <array>
#include <chrono>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 3> kArtifactNames = {"game.js", "index.html", "styles.css"};
constexpr auto kStaticGateLimit = std::chrono::seconds(12);

StackEvaluationFailure naming(StackEvaluationFailure failure, std::optional<JudgeCode> check) {
    failure.check_code = check;
    return failure;
}

// The import stopped at `kind`, naming `check` when a finer check than the
// stage tells what broke.
std::unexpected<StackEvaluationFailure> stopped(StackFailure kind,
                                                std::optional<JudgeCode> check = std::nullopt) {
    return std::unexpected(naming(stack_failure(kind), check));
}
std::unexpected<StackEvaluationFailure> stopped(StackEvaluationFailure failure) {
    return std::unexpected(std::move(failure));
}

std::uint64_t elapsed_ms_since(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count());
}

// A name the folder's check found that cannot be opened as a regular file
// now: gone, or put back as a link, a folder or something else while the
// confirmation was open. The folder is then not the three files, as a
// listing now would say.
bool replaced_since_check(std::error_code error) {
    return error == std::errc::no_such_file_or_directory ||
           error == std::errc::too_many_symbolic_link_levels ||
           error == std::errc::is_a_directory || error == std::errc::invalid_argument;
}

// The three names the folder's check found, each opened as a regular file
// without following a link, read with a cap and written new into the
// workspace: nothing else the picked folder holds reaches the run.
ImportStep<void> copy_artifact(const ArtifactRunContext& context) {
    // Read through the handle opened before the confirmation, so the files
    // are those of the folder the user confirmed, whatever stands at its
    // name now.
    if (context.artifact_folder == nullptr || !context.artifact_folder->handle())
        return stopped(StackFailure::folder_unreadable);
    const UniqueFd& folder = context.artifact_folder->handle();
    for (const auto name : kArtifactNames) {
        const auto file = open_regular_in_folder(folder, std::string(name));
        if (!file) {
            return stopped(replaced_since_check(file.error())
                               ? StackFailure::folder_contract_invalid
                               : StackFailure::folder_unreadable);
        }
        // Larger than the whole submission budget: the submission check
        // would refuse it, so it is refused here without being held whole.
        const auto bytes = read_capped(*file, kArtifactFileBudget);
        if (!bytes && bytes.error() == std::errc::file_too_large)
            return stopped(StackFailure::submission_contract_invalid,
                           JudgeCode::submission_file_out_of_bounds);
        if (!bytes)
            return stopped(StackFailure::folder_unreadable);
        if (!write_new_file(context.workspace_folder / name, *bytes))
            return stopped(StackFailure::workspace_unavailable);
    }
    return {};
}

// The static gate's verdict on the submission, and how long it took.
ImportStep<std::uint64_t> run_static_gate(const ArtifactRunContext& context,
                                          const SandboxStep& gate, std::string_view digest) {
    const auto started = std::chrono::steady_clock::now();
    auto command = gate(context.run_folder);
    if (!command)
        return stopped(StackFailure::static_unavailable);
    const auto output = run_process_with_timeout(std::move(*command), kStaticGateLimit,
                                                 "evaluateur statique du ring guide");
    if (!output)
        return stopped(StackFailure::static_unavailable);
    const std::uint64_t duration_ms = elapsed_ms_since(started);
    const MarkerMap markers =
        parse_tolvenar_marker_lines(decode_process_output(output->stdout_bytes).value_or(""));
    if (output->timed_out)
        return stopped(StackFailure::static_unavailable);
    // The gate ends with 1 for a marker or a size it misses and 91 for an
    // outside resource it finds.
    if (output->exit_code == 1)
        return stopped(StackFailure::static_checks_failed, JudgeCode::static_marker_missing);
    if (output->exit_code == 91)
        return stopped(StackFailure::static_checks_failed, JudgeCode::static_resource_forbidden);
    if (output->exit_code != 0)
        return stopped(StackFailure::static_unavailable);
    const bool reported =
        marker_value(markers, "evaluator_marker") == "tolvenar-ollama-static-evaluator-ok" &&
        marker_value(markers, "submission_digest") == digest &&
        marker_value(markers, "files_total") == "4" &&
        marker_value(markers, "checks_passed") == "7" &&
        marker_value(markers, "readonly_verified") == "true";
    if (!reported)
        return stopped(StackFailure::static_unavailable);
    return duration_ms;
}

} // namespace

StackEvaluators real_stack_evaluators(HiddenSuiteVault& vault, const fs::path& data_dir) {
    StackEvaluators evaluators;
    evaluators.preflight = [](const fs::path& run_folder) {
        return run_tolvenar_browser_preflight(run_folder);
    };
    evaluators.static_gate = candidate_static_gate_command;
    evaluators.load_suite = [&vault, data_dir] {
        return load_hidden_suite_for_run(vault, data_dir);
    };
    evaluators.visible = [](const fs::path& run_folder, std::string_view digest) {
        return run_tolvenar_visible_browser_evaluator(run_folder, digest);
    };
    evaluators.holdout = [](const fs::path& run_folder, std::string_view digest,
                            const HiddenSuiteRunInputs& suite) -> Judged<json> {
        // Converted member by member: the sorted type keeps every number's kind.
        return json(TRY(run_hidden_holdout_evaluator(run_folder, digest, suite)));
    };
    return evaluators;
}

StackEvaluationFailure classify_import_error(const SubmissionRefusal& refusal) {
    if (refusal.kind == SubmissionRefusal::Kind::unreadable)
        return stack_failure(StackFailure::workspace_unavailable);
    return naming(stack_failure(StackFailure::submission_contract_invalid), refusal.check);
}

Result<void> check_plan_hidden_suite_loaded(const json& plan, const HiddenSuiteRunInputs& suite) {
    const PlanSuiteRef sealed_against = read_plan_suite_ref(plan);
    if (sealed_against.status != "locally_sealed" ||
        sealed_against.suite != loaded_suite_ref(suite))
        return fail("La suite cachee a change depuis le scellement de la stack.");
    return {};
}

Result<std::string> stack_run_contract_text(const json& plan, std::string_view run_id,
                                            std::uint64_t started_at_ms) {
    json contract = {
        {"schema", "kelvanor.tolvenar_guided_run_contract.v1"},
        {"contract_version", kStackContractVersion},
        {"run_id", run_id},
        {"started_at_ms", started_at_ms},
        {"benchmark", json_copy_or_null(plan, "/benchmark")},
        {"task", json_copy_or_null(plan, "/task")},
        {"plan_ref",
         {{"plan_id", json_copy_or_null(plan, "/plan_id")},
          {"plan_digest", json_copy_or_null(plan, "/integrity/digest")}}},
        {"visible_gameplay_contract", visible_gameplay_contract()},
        {"permissions",
         {{"workspace_write", true},
          {"network", false},
          {"hidden_suite_read_by_worker", false},
          {"publish", false}}},
        {"privacy",
         {{"raw_prompt_included", false},
          {"worker_output_included", false},
          {"credentials_included", false}}},
    };
    TRY(seal_stack_document(contract));
    try {
        return contract.dump(2);
    } catch (const json::exception&) {
        return fail("Contrat de run Tolvenar non serialisable.");
    }
}

ImportStep<json> run_stack_artifact_evaluation(ArtifactRunContext& context,
                                               const StackEvaluators& evaluators) {
    const EvaluateTolvenarStackArtifactRequest& request = *context.request;
    if (!create_private_folder(context.workspace_folder, ExistingFolder::refuse) ||
        !create_private_folder(context.evaluation_folder, ExistingFolder::refuse))
        return stopped(StackFailure::workspace_unavailable);

    TRY(copy_artifact(context));

    const auto contract =
        stack_run_contract_text(request.stack_plan, context.run_id, request.timing.started_at_ms);
    if (!contract ||
        !write_new_file(context.workspace_folder / ".kelvanor-run-contract.json", *contract))
        return stopped(StackFailure::workspace_unavailable);

    const auto submission = judge_tolvenar_submission_folder(context.workspace_folder);
    if (!submission)
        return stopped(classify_import_error(submission.error()));
    context.artifact_digest = submission->submission_digest;
    context.artifact_bytes = submission->total_bytes;
    const std::string& digest = submission->submission_digest;

    if (!evaluators.preflight(context.run_folder))
        return stopped(StackFailure::preflight_unavailable);

    const std::uint64_t static_duration_ms =
        TRY(run_static_gate(context, evaluators.static_gate, digest));

    const auto suite = evaluators.load_suite();
    if (!suite || !*suite || !check_plan_hidden_suite_loaded(request.stack_plan, **suite))
        return stopped(StackFailure::holdout_inconclusive);

    // A refused visible run ends the import: a game that failed has its
    // verdict already, and a run that could not judge judges nothing.
    const auto evidence = evaluators.visible(context.run_folder, digest);
    if (!evidence)
        return stopped(visible_refusal_failure(evidence.error()));
    const auto proof = evaluators.holdout(context.run_folder, digest, **suite);
    if (!proof)
        return stopped(holdout_refusal_failure(proof.error()));
    // The evaluators hand out only documents that passed every check they
    // count: one that does not validate here is no verdict on the game.
    if (!validate_tolvenar_browser_evidence(*evidence, digest))
        return stopped(StackFailure::visible_inconclusive);
    if (!validate_holdout_proof(*proof, digest))
        return stopped(StackFailure::holdout_inconclusive);

    return json{{"submission_digest", digest},
                {"submission_bytes", submission->total_bytes},
                {"static_duration_ms", static_duration_ms},
                {"browser", *evidence},
                {"hidden", *proof}};
}

} // namespace kelvanor
