#pragma once
// One evaluation of an imported artifact: the three files the user's stack
// produced are copied beside a sealed run contract into a private workspace,
// read back by the shared submission check, then met by the browser
// preflight, the static gate, the hidden-suite match, the visible gameplay
// evaluator and the hidden holdout, each only when the one before passed.
// It answers an evaluation record or a classified failure, never a text:
// no message, path or process output of the services it calls leaves it.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "run_road/sandbox_profile.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"
#include "tolvenar/hidden_suite_vault.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"
#include "tolvenar_stack_arena/stack_final_folder_check.hpp"
#include "tolvenar_stack_arena/stack_run_request.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// The largest artifact file copied: the whole submission budget.
inline constexpr std::size_t kArtifactFileBudget = kCandidateSubmissionBytes;

struct ArtifactRunContext {
    std::filesystem::path workspace_folder;
    std::filesystem::path evaluation_folder;
    // The folder the user picked, checked and confirmed; every read of the
    // artifact is relative to its handle. No handle reads as an unreadable
    // folder.
    const CheckedFinalFolder* artifact_folder = nullptr;
    const EvaluateTolvenarStackArtifactRequest* request = nullptr;
    std::string run_id;
    // Filled once the submission check accepted the workspace, so that a
    // later failure still reports what was evaluated.
    std::optional<std::string> artifact_digest;
    std::optional<std::uint64_t> artifact_bytes;
    std::filesystem::path run_folder;
};

// The evaluators and the suite, injected so that tests can put an instant
// fake or a faulty script in one place. The evidence and proof checks are
// not injectable: they decide acceptance.
struct StackEvaluators {
    std::function<Result<json>(const std::filesystem::path& run_folder)> preflight;
    SandboxStep static_gate;
    std::function<Result<std::optional<HiddenSuiteRunInputs>>()> load_suite;
    // Each answers its document or its refusal with who failed.
    std::function<Judged<json>(const std::filesystem::path& run_folder,
                               std::string_view submission_digest)>
        visible;
    std::function<Judged<json>(const std::filesystem::path& run_folder,
                               std::string_view submission_digest,
                               const HiddenSuiteRunInputs& suite)>
        holdout;
};

// The real preflight, static gate, visible evaluator and holdout, the suite
// read from `vault` in `data_dir`.
StackEvaluators real_stack_evaluators(HiddenSuiteVault& vault,
                                      const std::filesystem::path& data_dir);

// A step of the import that may stop it, with the stage and reason where it
// stopped.
template <class T> using ImportStep = Checked<T, StackEvaluationFailure>;

// The evaluation record, or where it stopped.
ImportStep<json> run_stack_artifact_evaluation(ArtifactRunContext& context,
                                               const StackEvaluators& evaluators);

// A refusal of the submission check: the workspace could not be read or
// written out (inconclusive), or the artifact broke the contract, with the
// rule it broke when the check names one.
StackEvaluationFailure classify_import_error(const SubmissionRefusal& refusal);

// The plan's suite reference against the suite loaded for the run.
Result<void> check_plan_hidden_suite_loaded(const json& plan, const HiddenSuiteRunInputs& suite);

// The sealed run contract, pretty-printed as the workspace holds it. It
// carries the visible gameplay contract whole, so the arrangement's agents
// that read the workspace see every name and rule the judge checks.
Result<std::string> stack_run_contract_text(const json& plan, std::string_view run_id,
                                            std::uint64_t started_at_ms);

} // namespace kelvanor
