/*
 * Checks each claims arm against a named owner document and an expected JSON entry, then against
 * altered copies of that document. A change is a function that edits the parsed JSON, which lets
 * one fixture cover the normal case, missing or mistyped fields and refusals. Refusals are
 * compared with the exact French message, so rewording an error in the arms breaks these tests.
 * Digests made of one repeated digit are written in short form and expanded by with_digests.
 */
#include "evidence/tolvenar_run_claims.hpp"

#include "evidence/claims_arm_tables_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::arm_result;
using test::expect_arm_refusals;
using test::expect_arm_result;
using test::with_digests;

// The change at the end sets the source's own worker_execution_ready to true, while the expected
// claim stays false. The test would fail if the arm began to copy that field in place of its
// literal.
TEST(TolvenarIsolationClaims, CopiesTheProbeAndNeverClaimsWorkerReadiness) {
    expect_arm_result(tolvenar_isolation_claims, "isolation_probe_result", json::parse(R"({
        "actor": {"kind": "kelvanor_component", "id": "tolvenar_isolation"},
        "workstack_id": null,
        "proof_level": "signed_isolation_preflight",
        "claims": {"host_environment": "linux", "selected_backend": "linux-bwrap-native",
                   "candidates_total": 1, "isolation_backend_ready": true,
                   "user_namespace_available": true, "mount_namespace_available": true,
                   "network_namespace_available": true, "pid_namespace_available": true,
                   "host_root_hidden_in_canary": true, "worker_execution_ready": false,
                   "scientific_eligible": false}})"),
                      [](json& d) { d["readiness"]["worker_execution_ready"] = true; });

    // Two kinds of absence give two results: a null backend stays null in the claims, so a reader
    // can tell that none was selected, while a capability that is missing altogether counts as not
    // available.
    const json unselected =
        arm_result(tolvenar_isolation_claims, "isolation_probe_result", [](json& d) {
            d["selected_backend"] = nullptr;
            d["capabilities"].erase("pid_namespace_available");
        });
    EXPECT_EQ(unselected["claims"]["selected_backend"], nullptr);
    EXPECT_EQ(unselected["claims"]["pid_namespace_available"], false);

    // The arm supplies only the label; the ending "invalide pour Evidence Ledger." is added when
    // the value is refused.
    const std::string bad_host =
        "Environnement du préflight d'isolation invalide pour Evidence Ledger.";
    // An unknown host, a wrong case and a missing field all end in the same message, so absence is
    // not treated as "unsupported".
    expect_arm_refusals(tolvenar_isolation_claims, "isolation_probe_result",
                        {{"macos", [](json& d) { d["host_environment"] = "macos"; }, bad_host},
                         {"other case", [](json& d) { d["host_environment"] = "Linux"; }, bad_host},
                         {"missing", [](json& d) { d.erase("host_environment"); }, bad_host}});
}

// The two ids follow different rules, which the cases below set side by side: the workstack id is
// trimmed before it is recorded, while the experiment id must match byte for byte.
TEST(TolvenarExperimentClaims, ChecksTheWorkstackAndExperimentIds) {
    expect_arm_result(tolvenar_experiment_claims, "tolvenar_compile_result", json::parse(R"({
        "actor": {"kind": "kelvanor_component", "id": "tolvenar"},
        "workstack_id": "ws-7c1f0a9e2b",
        "proof_level": "signed_benchmark_preflight",
        "claims": {"experiment_id": "tv-2b7e9c4d1a", "benchmark_id": "vodavo-dizu-v1",
                   "benchmark_version": "2026.07", "claim_level": "exploratory",
                   "candidate_stacks_total": 2, "seeds_total": 3, "protocol_ready": true,
                   "exploratory_ready": true, "scientific_ready": false,
                   "scores_computed": false, "winner_declared": false}})"));

    const json longest =
        arm_result(tolvenar_experiment_claims, "tolvenar_compile_result", [](json& d) {
            // Three bytes of prefix and 61 letters make 64, the longest reference accepted; the
            // refusal table below uses 62 letters to go one byte over.
            d["experiment"]["experiment_id"] = "tv-" + std::string(61, 'a');
            // The spaces around this id are expected to be gone from the entry, which shows that
            // the arm records the checked value and not the source's text.
            d["experiment"]["workstack_ref"]["workstack_id"] = " ws-9 ";
        });
    EXPECT_EQ(longest["claims"]["experiment_id"], "tv-" + std::string(61, 'a'));
    EXPECT_EQ(longest["workstack_id"], "ws-9");

    const std::string bad_ref = "Identifiant Tolvenar invalide pour Evidence Ledger.";
    // Builds a change that sets the experiment id to any JSON value, not just a string. The inner
    // function captures the value by copy because it is called after this one has returned and its
    // parameter is gone.
    const auto experiment_id = [](json value) {
        return [value](json& d) { d["experiment"]["experiment_id"] = value; };
    };
    // Each row holds a label, a change and the expected message. The number 12 is refused like a
    // malformed text: it is not converted to "12", and it raises no error of its own about types.
    expect_arm_refusals(tolvenar_experiment_claims, "tolvenar_compile_result",
                        {{"65 bytes", experiment_id("tv-" + std::string(62, 'a')), bad_ref},
                         {"space before", experiment_id(" tv-2b7e9c4d1a"), bad_ref},
                         {"space after", experiment_id("tv-2b7e9c4d1a "), bad_ref},
                         {"prefix in upper case", experiment_id("TV-2b7e"), bad_ref},
                         {"dot", experiment_id("tv-2b.7e"), bad_ref},
                         {"number", experiment_id(12), bad_ref},
                         {"workstack id missing",
                          [](json& d) { d["experiment"]["workstack_ref"].erase("workstack_id"); },
                          "Identifiant Workstack invalide pour Evidence Ledger."},
                         {"workstack id before experiment id",
                          [](json& d) {
                              // Both ids are removed so that two checks could fail; only the
                              // workstack message may appear. This fixes the order of the checks
                              // in the arm, and swapping them there would fail this row.
                              d["experiment"].erase("workstack_ref");
                              d["experiment"].erase("experiment_id");
                          },
                          "Identifiant Workstack invalide pour Evidence Ledger."}});
    // These pin the lower bound: three bytes pass even with nothing after the prefix, and two
    // bytes fail.
    EXPECT_TRUE(is_tolvenar_experiment_ref("tv-"));
    EXPECT_FALSE(is_tolvenar_experiment_ref("tv"));
}

// The expected latency of 1500 is the 1200 ms of the worker plus the 300 ms of the evaluator, both
// also listed as claims. The "@9" stands for a digest of 64 nines.
TEST(TolvenarReferencePilotClaims, AddsTheWorkerAndEvaluatorTimes) {
    expect_arm_result(tolvenar_reference_pilot_claims, "reference_pilot_result", with_digests(R"({
        "actor": {"kind": "kelvanor_component", "id": "tolvenar_runner"},
        "workstack_id": null,
        "proof_level": "isolated_reference_run",
        "claims": {"pilot_id": "tvp-4f2a8c0e1d3b", "benchmark_id": "vodavo-dizu-v1",
                   "selected_backend": "linux-bwrap-native",
                   "worker_kind": "deterministic_reference_fixture",
                   "evaluator_kind": "deterministic_visible_gate",
                   "reference_runner_verified": true,
                   "independent_visible_evaluator_verified": true,
                   "candidate_stack_executed": false, "hidden_suite_used": false,
                   "scientific_eligible": false, "submission_digest": "@9",
                   "worker_duration_ms": 1200, "evaluator_duration_ms": 300},
        "execution": {"started": true, "latency_ms": 1500, "api_cost_eur": 0,
                      "cost_status": "not_incurred"},
        "validation": {"source_contract_valid": true, "independent_run_verification": true},
        "human_decision": {"status": "explicitly_confirmed_reference_pilot"}})"));
    // The value 1e2 is a floating-point number in JSON terms, although it equals 100. It is read
    // as no duration at all, so the claim is 0 and the latency falls back to the worker's 1200 ms;
    // a result of 1300 would mean that floats had begun to be accepted.
    const json no_evaluator_time =
        arm_result(tolvenar_reference_pilot_claims, "reference_pilot_result",
                   [](json& d) { d["evaluator"]["duration_ms"] = 1e2; });
    EXPECT_EQ(no_evaluator_time["claims"]["evaluator_duration_ms"], 0);
    EXPECT_EQ(no_evaluator_time["execution"]["latency_ms"], 1200);
}

// The latency of 52650 covers generation, structural evaluator, browser evaluator and hidden
// evaluator: 41000 + 350 + 6200 + 5100. Leaving any one out of the sum would show here. The
// limits, such as hidden_observations_returned and scientific_eligible, are expected as explicit
// false values and not as missing keys.
TEST(TolvenarOllamaCandidateClaims, StatesTheHoldoutsLimitsInEveryEntry) {
    expect_arm_result(tolvenar_ollama_candidate_claims, "ollama_candidate_result", with_digests(R"({
        "actor": {"kind": "kelvanor_component", "id": "tolvenar_candidate_runner"},
        "workstack_id": null,
        "proof_level": "isolated_visible_and_hidden_holdout_candidate",
        "claims": {"run_id": "tvoc-6b8d0f2a4c", "benchmark_id": "vodavo-dizu-v1",
                   "candidate_id": "local-model:ollama_native:qwen3:4b", "model_ref": "qwen3:4b",
                   "runtime": "native", "selected_backend": "linux-bwrap-native",
                   "candidate_generation_verified": true,
                   "candidate_submission_structure_verified": true,
                   "visible_browser_execution_verified": true, "gameplay_verified": true,
                   "public_generation_prompt_only": true, "visible_contract_public": true,
                   "visible_seeds_total": 3, "visible_viewports_total": 2,
                   "visible_checks_passed": 18, "screenshots_total": 2,
                   "hidden_suite_used": true, "hidden_evaluator_verified": true,
                   "hidden_seeds_total": 4, "hidden_checks_passed": 17,
                   "hidden_observations_returned": false,
                   "holdout_check_families_public_in_source": true,
                   "same_user_vault_isolation_enforced": false,
                   "scientific_eligible": false, "winner_declared": false,
                   "submission_digest": "@b", "generation_duration_ms": 41000,
                   "evaluator_duration_ms": 350, "browser_evaluator_duration_ms": 6200,
                   "hidden_evaluator_duration_ms": 5100, "eval_count": 2048},
        "execution": {"started": true, "latency_ms": 52650, "api_cost_eur": 0,
                      "cost_status": "api_not_incurred_energy_not_measured"},
        "validation": {"source_contract_valid": true, "independent_run_verification": true},
        "human_decision": {"status": "explicitly_confirmed_local_candidate"}})"));
    // Without the screenshots the entry is still built and the total is 0: in this arm a missing
    // list is no reason to refuse, as that decision belongs to the validator.
    const json no_screenshots =
        arm_result(tolvenar_ollama_candidate_claims, "ollama_candidate_result",
                   [](json& d) { d["browser_evaluator"].erase("screenshots"); });
    EXPECT_EQ(no_screenshots["claims"]["screenshots_total"], 0);
}

// Uses the stack seal, since this document belongs to the owner whose seal normalises floats; the
// empty braces mean that the fixture is not changed. The five axis scores 3, 2, 3, 1 and 3 add up
// to 12, a mean of 2.4 or 24 tenths, but the arm copies that mean and does not work it out.
// Different neighbouring scores also make a shift between axis names and values visible. The
// execution block must say that nothing was started.
TEST(TolvenarFinishReviewClaims, CopiesTheOwnersScoresWithoutAnyText) {
    expect_arm_result(tolvenar_finish_review_claims, "finish_review", with_digests(R"({
        "actor": {"kind": "human_operator", "id": "local_owner"},
        "workstack_id": null,
        "proof_level": "structured_owner_finish_review",
        "claims": {"review_id": "tvsfr-f00ef5e0567b244aeddc794e",
                   "source_run_id": "tvsr-0123456789abcdef01234567",
                   "source_run_integrity_sha256":
                       "52130693bfb01d1a7793dc7f99f2723339d3340b86b3e10b092b284bb71a140d",
                   "plan_digest":
                       "53cab1d8e1394181882c384134e95b3df7e8d80d1054ec2ac9511515929de2d9",
                   "artifact_digest": "@a", "benchmark_id": "vodavo-dizu-v1",
                   "task_id": "vodavo-dizu-greenfield-v1", "task_family": "greenfield_browser_game",
                   "objective_checks_passed": 51, "objective_checks_total": 51,
                   "review_scope": "owner_observed_artifact_finish_v1",
                   "review_method": "structured_non_blind_owner_review",
                   "visual_coherence": 3, "interaction_clarity": 2, "desktop_finish": 3,
                   "mobile_finish": 1, "perceived_responsiveness": 3,
                   "owner_finish_mean_tenths": 24, "owner_finish_band": "acceptable",
                   "blind_review": false, "independent_reviewer": false,
                   "objective_score_modified": false, "scoreboard_quality_modified": false,
                   "comparison_eligible": false, "pareto_eligible": false,
                   "scientific_eligible": false, "winner_declared": false,
                   "raw_artifact_stored": false, "screenshot_stored": false,
                   "free_text_stored": false},
        "execution": {"started": false, "latency_ms": 0, "api_cost_eur": 0,
                      "cost_status": "not_incurred"},
        "validation": {"source_contract_valid": true, "independent_run_verification": false},
        "human_decision": {"status": "structured_owner_finish_recorded", "native_ui": true,
                           "scope": "owner_observed_artifact_finish_v1"}})"),
                      {}, test::OwnerSeal::stack);
}

} // namespace
} // namespace kelvanor
