#pragma once
// An application-data folder with a sealed hidden suite, a plan compiled
// against it, a request around the plan, the repaired game as an artifact
// folder, and evaluators that answer at once with documents the real
// checks accept.
#include "core/sha256.hpp"
#include "platform/file_io.hpp"
#include "platform/wsl_runner.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "tolvenar/evaluators/tolvenar_holdout_proof.hpp"
#include "tolvenar/hidden_suite_vault.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar_stack_arena/stack_artifact_core.hpp"
#include "tolvenar_stack_arena/stack_attempt_fixture.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace kelvanor::test {

// A gate step that runs `script` in the run folder, outside any sandbox.
inline SandboxStep shell_gate(std::string script) {
    return [script = std::move(script)](const std::filesystem::path& run_folder) {
        return std::optional(wsl_script_command(script, run_folder));
    };
}

// Computes the submission digest as the real gate does, without a sandbox.
inline constexpr std::string_view kInstantGateScript =
    R"(set -eu
cd workspace
for n in .kelvanor-run-contract.json game.js index.html styles.css; do
  s=$(sha256sum < "$n"); printf "%s:%s\n" "$n" "${s%% *}"
done > ../evaluation/lines
d=$(sha256sum < ../evaluation/lines)
printf "%s\n" "evaluator_marker=tolvenar-ollama-static-evaluator-ok" "submission_digest=${d%% *}" "files_total=4" "checks_passed=7" "readonly_verified=true"
)";

// The visible reference game as a candidate: what a stack that repaired the
// starter hands back.
inline std::map<std::string, std::string> repaired_game() {
    std::map<std::string, std::string> files;
    for (const auto& file : kReferenceFiles)
        files[std::string(file.name)] = std::string(file.text);
    std::string& page = files["index.html"];
    const std::string from = "data-status=\"reference\"";
    page.replace(page.find(from), from.size(), "data-status=\"candidate\"");
    return files;
}

inline json instant_evidence(std::string_view digest) {
    std::array<BrowserScreenshot, 3> shots;
    for (std::size_t i = 0; i < 3; ++i) {
        shots[i] = {std::string(kGameplayViewports[i].label), kGameplayViewports[i].width,
                    kGameplayViewports[i].height, 4096, std::string(64, 'b')};
    }
    return build_browser_evidence("system", 900, shots, digest);
}

class StackImportFixture {
  public:
    StackImportFixture() {
        seal_suite(false);
        request_ = stack_run_request(compiled_stack_plan(current_receipt()));
        app.data_dir = data_dir();
        artifact = temp.root() / "final";
        write_artifact(repaired_game());
    }

    void seal_suite(bool replace) {
        const json seal = {{"schema", kHiddenSuiteSealRequestSchema},
                           {"benchmark_id", "vodavo-dizu-v1"},
                           {"hidden_seed_count", 5},
                           {"replace_existing", replace}};
        const auto request = SealHiddenSuiteRequest::from_value(seal);
        const auto sealed =
            seal_hidden_suite(vault, data_dir(), *request, real_hidden_suite_vault_edges());
        EXPECT_TRUE(sealed.has_value()) << sealed.error();
    }

    std::filesystem::path data_dir() const { return temp.app_data(); }
    std::optional<json> current_receipt() {
        return *current_hidden_suite_receipt(vault, data_dir());
    }
    const EvaluateTolvenarStackArtifactRequest& request() const { return request_; }
    EvaluateTolvenarStackArtifactRequest& request() { return request_; }

    void write_artifact(const std::map<std::string, std::string>& files) {
        std::filesystem::remove_all(artifact);
        std::filesystem::create_directories(artifact);
        for (const auto& [name, text] : files)
            write_text_file(artifact / name, text);
    }

    StackEvaluators instant_evaluators() {
        StackEvaluators evaluators = real_stack_evaluators(vault, data_dir());
        evaluators.preflight = [](const std::filesystem::path&) -> Result<json> {
            return json::object();
        };
        evaluators.static_gate = shell_gate(std::string(kInstantGateScript));
        evaluators.visible = [](const std::filesystem::path&,
                                std::string_view digest) -> Judged<json> {
            return instant_evidence(digest);
        };
        evaluators.holdout = [](const std::filesystem::path&, std::string_view digest,
                                const HiddenSuiteRunInputs& suite) -> Judged<json> {
            const HoldoutRunFacts facts{"system", 700, std::string(64, 'c')};
            return json(build_holdout_proof(facts, suite, digest));
        };
        return evaluators;
    }

    Result<json> import(const StackEvaluators& evaluators,
                        const StackCoreEdges& edges = real_stack_core_edges()) {
        return import_changed_after_check(
            evaluators, [] {}, edges);
    }

    // The request and the folder checked as the command checks them, then
    // `change` run, as a user may change the folder while the confirmation
    // is open, then the core. A folder that cannot be opened goes on
    // without a handle, as the command lets it.
    Result<json> import_changed_after_check(const StackEvaluators& evaluators,
                                            const std::function<void()>& change,
                                            const StackCoreEdges& edges = real_stack_core_edges()) {
        const CheckedImportRequest checked = TRY(CheckedImportRequest::check(request_));
        auto handle = open_folder_handle(artifact);
        const CheckedFinalFolder picked = handle
                                              ? TRY(check_picked_final_folder(std::move(*handle)))
                                              : CheckedFinalFolder::unopened();
        change();
        const ValidatedImportRequest validated = TRY(ValidatedImportRequest::check(checked));
        return evaluate_stack_artifact_core(app, validated, picked, slot, runs, evaluators, edges);
    }

    // One accepted run and one conclusive failure receipt, imported in that
    // order: the smallest pair that holds both kinds of attempt.
    struct ImportedPair {
        json accepted;
        json failed;
    };
    ImportedPair import_accepted_and_failed() {
        auto accepted = import(instant_evaluators());
        EXPECT_TRUE(accepted.has_value()) << accepted.error();
        StackEvaluators failing = instant_evaluators();
        failing.static_gate = shell_gate("exit 91");
        auto failed = import(failing);
        EXPECT_TRUE(failed.has_value()) << failed.error();
        return {accepted.value_or(json()), failed.value_or(json())};
    }

    std::filesystem::path run_root() const { return data_dir() / "tolvenar-guided-stack-runs-v1"; }

    TempAppDir temp;
    HiddenSuiteVault vault;
    RunSlot slot;
    RunningRuns runs;
    AppHandle app;
    std::filesystem::path artifact;

  private:
    EvaluateTolvenarStackArtifactRequest request_;
};

} // namespace kelvanor::test
