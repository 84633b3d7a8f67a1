/*
 * Settles an unproven failure by building a control folder inside the run folder, handing it to
 * the caller's evaluate and turning the answer into a culprit. The failure's code and text pass
 * through unchanged.
 */
#include "tolvenar/evaluators/tolvenar_control_run.hpp"

#include "core/scope_guard.hpp"
#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "platform/state_file.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/worker_sandbox_documents.hpp"

namespace kelvanor {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kControlFolder = "control-run";
constexpr std::size_t kContractCap = 64 * 1024;

// The reference game beside the run's own contract, in a fresh workspace;
// its submission digest, or nothing when the folder could not be made.
std::optional<std::string> prepare_control(const fs::path& run_folder, const fs::path& control) {
    const auto contract =
        read_regular_file(run_folder / "workspace" / std::string(kRunContractName), kContractCap);
    // The parent folder comes before its children, and the chain stops at the first step that
    // fails; what was already made is left for the caller to remove.
    if (!contract || !make_new_folder(control) || !make_new_folder(control / "workspace") ||
        !make_new_folder(control / "evaluation") ||
        !write_new_file(control / "workspace" / std::string(kRunContractName), *contract)) {
        return std::nullopt;
    }
    for (const TolvenarAssetFile& file : kReferenceFiles) {
        if (!write_new_file(control / "workspace" / std::string(file.name),
                            handed_in_as_candidate(file.text))) {
            return std::nullopt;
        }
    }
    // The digest is taken from the files as written, so it covers the candidate form of the texts.
    const auto submission = check_tolvenar_submission_folder(control / "workspace");
    if (!submission) {
        return std::nullopt;
    }
    return submission->submission_digest;
}

} // namespace

JudgeFailure settle_by_control_run(JudgeFailure failure, const fs::path& run_folder,
                                   const ControlEvaluation& evaluate) {
    if (failure.culprit != Culprit::unproven) {
        return failure;
    }
    const fs::path control = run_folder / std::string(kControlFolder);
    // Set up before the folder is made, so a half-built one is removed too.
    const ScopeGuard removal([&] { (void)remove_tree(control); });
    const auto digest = prepare_control(run_folder, control);
    // Without a digest evaluate is not called, and the evaluator is blamed.
    const bool judged = digest && evaluate(control, *digest);
    failure.culprit = judged ? Culprit::game : Culprit::evaluator;
    return failure;
}

} // namespace kelvanor
