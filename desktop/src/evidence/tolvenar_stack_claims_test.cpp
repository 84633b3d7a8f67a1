/*
 * Runs the four stack arms on owner documents and compares whole entries, then changes single
 * members to show the fallbacks and the refusals. Each full comparison pins the fixed claims as
 * well as the copied ones, so adding, dropping or renaming a claim in an arm means changing the
 * expected JSON here. The sparse cases go through run_result and look only at the fields the
 * change touches. Refusal tables compare the exact message, which also fixes the order in which
 * values are checked.
 */
#include "evidence/tolvenar_stack_claims.hpp"

#include "evidence/claims_arm_tables_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::OwnerSeal;
using test::with_digests;

// The seal that goes with every fixture in these tests, either passed directly or through
// run_result.
constexpr OwnerSeal kStack = OwnerSeal::stack;

// Returns the entry itself, for tests that look at a few fields after a change instead of
// comparing the whole.
json run_result(EvidenceClaimsArmOf arm, const std::string& fixture,
                const std::function<void(json&)>& change) {
    return test::arm_result(arm, fixture, change, kStack);
}

// The source is changed to say winner_declared is true, while the expected claim stays false. That
// proves the value is fixed by the arm and not copied from the document.
TEST(TolvenarStackRunClaims, CopiesTheMeasuredRunAndFixesItsLimits) {
    test::expect_arm_result(
        tolvenar_stack_run_claims, "stack_run_result", with_digests(R"({
        "actor": {"kind": "kelvanor_component", "id": "tolvenar_stack_arena"},
        "workstack_id": null,
        "proof_level": "isolated_imported_artifact_run",
        "claims": {"run_id": "tvsr-1b2c3d4e5f6a7b8c9d0e1f2a", "plan_id": "tvsp-0c1d2e3f4a",
                   "plan_digest": "@f", "lane": "hybrid", "benchmark_id": "vodavo-dizu-v1",
                   "task_id": "vodavo-dizu-greenfield-v1", "task_family": "greenfield_browser_game",
                   "artifact_digest": "@1", "objective_checks_total": 51,
                   "objective_checks_passed": 51, "elapsed_ms": 1800000,
                   "semantic_interventions": 2, "manual_edits": 0, "permission_clicks": 5,
                   "marginal_cost_complete": false,
                   "known_marginal_components_eur": {"api_overage": 0.35},
                   "unknown_components_total": 2, "arrangement_attribution": "user_declared",
                   "artifact_authorship_verified": false, "subscription_automation": false,
                   "hidden_holdout_used": true, "raw_artifact_stored": false,
                   "scientific_eligible": false, "winner_declared": false},
        "execution": {"started": true, "latency_ms": 42000, "api_cost_eur": 0.35,
                      "cost_status": "declared_observation_with_unknowns_preserved"},
        "validation": {"source_contract_valid": true, "independent_run_verification": true},
        "human_decision": {"status": "explicitly_selected_and_confirmed_in_native_ui"}})"),
        [](json& d) { d["readiness"]["winner_declared"] = true; }, kStack);

    // The whole cost object is replaced by one that holds only an empty list, and the evaluation
    // time is removed. This reaches every fallback a run's cost and latency can take.
    const json sparse = run_result(tolvenar_stack_run_claims, "stack_run_result", [](json& d) {
        d["cost"] = {{"unknown_components", json::array()}};
        d["timing"].erase("evaluation_ms");
    });
    // An empty list gives a true count of 0; the flag beside it falls to false because its member
    // is gone.
    EXPECT_EQ(sparse["claims"]["unknown_components_total"], 0);
    EXPECT_EQ(sparse["claims"]["marginal_cost_complete"], false);
    EXPECT_EQ(sparse["claims"]["known_marginal_components_eur"], nullptr);
    // A missing cost must be null and not 0, since 0 would claim that the run was free. The
    // failure receipt below has a real 0 in this place.
    EXPECT_EQ(sparse["execution"]["api_cost_eur"], nullptr);
    // The latency follows the count rule, so unlike the cost it falls back to 0.
    EXPECT_EQ(sparse["execution"]["latency_ms"], 0);

    // One message serves all three rows: a wrong case, an unknown lane and a missing lane are not
    // told apart.
    const std::string bad_lane = "Lane Tolvenar Stack Arena invalide pour Evidence Ledger.";
    test::expect_arm_refusals(
        tolvenar_stack_run_claims, "stack_run_result",
        {{"lane in other case", [](json& d) { d["plan_ref"]["lane"] = "Hybrid"; }, bad_lane},
         {"other lane", [](json& d) { d["plan_ref"]["lane"] = "cloud"; }, bad_lane},
         {"lane missing", [](json& d) { d["plan_ref"].erase("lane"); }, bad_lane}},
        kStack);
}

// Compares the conclusive receipt in full, then turns it into an inconclusive one and checks the
// fields that must follow.
TEST(TolvenarStackFailureClaims, TheProofLevelFollowsTheConclusiveFlag) {
    test::expect_arm_result(tolvenar_stack_failure_claims, "stack_failure_receipt",
                            with_digests(R"({
        "actor": {"kind": "kelvanor_component", "id": "tolvenar_stack_arena"},
        "workstack_id": null,
        "proof_level": "bounded_conclusive_artifact_failure",
        "claims": {"attempt_id": "tvsf-2c3d4e5f6a7b8c9d0e1f2a3b", "plan_id": "tvsp-0c1d2e3f4a",
                   "plan_digest": "@f", "lane": "local", "benchmark_id": "vodavo-dizu-v1",
                   "task_id": "vodavo-dizu-greenfield-v1", "task_family": "greenfield_browser_game",
                   "artifact_digest": "@2", "outcome": "conclusive_artifact_failure",
                   "stage": "static_checks", "reason_code": "static_checks_failed",
                   "conclusive": true, "reliability_denominator_eligible": true,
                   "comparison_eligible": false, "elapsed_ms": 900000,
                   "semantic_interventions": 1, "manual_edits": 1, "permission_clicks": 0,
                   "marginal_cost_complete": true, "known_marginal_components_eur": 0,
                   "arrangement_attribution": "user_declared",
                   "artifact_authorship_verified": false, "subscription_automation": false,
                   "raw_error_stored": false, "raw_artifact_stored": false,
                   "scientific_eligible": false, "winner_declared": false},
        "execution": {"started": true, "latency_ms": 3000, "api_cost_eur": 0,
                      "cost_status": "declared_observation_with_unknowns_preserved"},
        "validation": {"source_contract_valid": true, "independent_run_verification": true},
        "human_decision": {"status": "explicitly_selected_and_confirmed_in_native_ui"}})"),
                            {}, kStack);

    // Three places change together, because the arm takes its values from the outcome, the
    // readiness block and the artifact separately.
    const json inconclusive =
        run_result(tolvenar_stack_failure_claims, "stack_failure_receipt", [](json& d) {
            // Replaces the whole outcome object, so no member of the conclusive receipt is left
            // behind.
            d["outcome"] = {{"status", "inconclusive_evaluation_failure"},
                            {"stage", "browser_preflight"},
                            {"reason_code", "browser_preflight_unavailable"},
                            {"conclusive", false},
                            {"raw_error_stored", false}};
            // This flag lives under "readiness", so changing the outcome alone would leave it
            // true.
            d["readiness"]["reliability_denominator_eligible"] = false;
            d["artifact"]["digest"] = nullptr;
        });
    // Shows the other branch of the proof level, chosen by the false conclusive flag.
    EXPECT_EQ(inconclusive["proof_level"], "bounded_inconclusive_evaluation_failure");
    EXPECT_EQ(inconclusive["claims"]["outcome"], "inconclusive_evaluation_failure");
    EXPECT_EQ(inconclusive["claims"]["conclusive"], false);
    EXPECT_EQ(inconclusive["claims"]["reliability_denominator_eligible"], false);
    // An inconclusive attempt may have no artifact digest; the null is passed on and is no reason
    // to refuse.
    EXPECT_EQ(inconclusive["claims"]["artifact_digest"], nullptr);

    test::expect_arm_refusals(
        tolvenar_stack_failure_claims, "stack_failure_receipt",
        {{"lane", [](json& d) { d["plan_ref"]["lane"] = "remote"; },
          "Lane du recu d'echec Tolvenar invalide pour Evidence Ledger."},
         {"outcome", [](json& d) { d["outcome"]["status"] = "artifact_failure"; },
          "Issue du recu d'echec Tolvenar invalide pour Evidence Ledger."},
         {"lane before outcome",
          [](json& d) {
              // Both values have the wrong type, and the expected message is the lane's. Swapping
              // the two checks in the arm would fail this row.
              d["plan_ref"]["lane"] = 1;
              d["outcome"]["status"] = 2;
          },
          "Lane du recu d'echec Tolvenar invalide pour Evidence Ledger."}},
        kStack);
}

// The counts fit together: 15 runs and 2 failure receipts make 17 attempts, and the 2 receipts are
// 1 conclusive and 1 inconclusive. Of 3 arrangements, 2 are on the frontier, so a reader that
// counted all rows for the frontier would give 3 and fail.
TEST(TolvenarStackScoreboardClaims, CountsRowsAndTheFrontier) {
    test::expect_arm_result(tolvenar_stack_scoreboard_claims, "stack_scoreboard", json::parse(R"({
        "actor": {"kind": "kelvanor_component", "id": "tolvenar_stack_arena"},
        "workstack_id": null,
        "proof_level": "exploratory_multi_run_aggregate",
        "claims": {"status": "exploratory_comparison_ready", "benchmark_id": "vodavo-dizu-v1",
                   "task_id": "vodavo-dizu-greenfield-v1", "task_family": "greenfield_browser_game",
                   "attempts_total": 17, "runs_total": 15, "failure_receipts_total": 2,
                   "conclusive_failures_total": 1, "inconclusive_attempts_total": 1,
                   "arrangements_total": 3, "pareto_frontier_total": 2, "cost_included": true,
                   "arrangement_attribution": "user_declared", "artifact_authorship_verified": false,
                   "cross_task_aggregation": false, "raw_metrics_preserved": true,
                   "scientific_superiority_claimed": false, "winner_declared": false},
        "execution": {"started": false, "latency_ms": 0, "api_cost_eur": 0,
                      "cost_status": "not_incurred"},
        "validation": {"source_contract_valid": true, "independent_run_verification": false},
        "human_decision": {"status": "not_required_aggregate_only"}})"),
                            {}, kStack);
}

// Compares the full entry with the digest lists filled in by name, then damages the lenses one by
// one to see what each list becomes.
TEST(TolvenarStackCompassClaims, CollectsEachLensInItsOwnOrder) {
    // The fixture is the compass of the owner scoreboard: a fast stack, a
    // slower hybrid one at the same price and a local one that costs nothing.
    const std::string fast = "9eb5c7a479ca6ade01b88c374e75a4525b3c9a8d341fa68abb1b74b6291adbaa";
    const std::string hybrid = "cdab452d8f8783c6d4625831e4f93364d1aa28a03abc429a432b04bd68ef0ee2";
    const std::string local = "5657f1c3085db3884856fa87b666349dfb498ad1fabc6f5c94ce44809032e023";
    // The five digest lists are left out of this text and added below, where the names fast,
    // hybrid and local make the orders readable.
    json expected = json::parse(R"({
        "actor": {"kind": "kelvanor_component", "id": "tolvenar_stack_compass"},
        "workstack_id": null,
        "proof_level": "bounded_multi_lens_stack_decision",
        "claims": {"status": "monthly_compass_ready", "benchmark_id": "vodavo-dizu-v1",
                   "task_id": "vodavo-dizu-greenfield-v1", "task_family": "greenfield_browser_game",
                   "source_scoreboard_sha256":
                       "b6e689413248e21803697c047963b4c8b81b3eaffdf63f62760da2ccfafe1729",
                   "eligible_arrangements": 3, "excluded_arrangements": 0,
                   "arrangement_attribution": "user_declared", "artifact_authorship_verified": false,
                   "exact_versions_required": true, "ties_preserved": true,
                   "lower_declared_commitment_passed_objective_gate": true,
                   "more_expensive_not_proven_necessary_for_objective_pass": true,
                   "overall_sufficiency_claimed": false, "reliability_equivalence_claimed": false,
                   "hidden_composite_score_used": false, "human_finish_review_used": false,
                   "subscription_purchase_recommended": false,
                   "subscription_cancellation_recommended": false,
                   "scientific_superiority_claimed": false, "winner_declared": false,
                   "raw_metrics_stored": false, "raw_artifact_stored": false},
        "execution": {"started": false, "latency_ms": 0, "api_cost_eur": 0,
                      "cost_status": "not_incurred"},
        "validation": {"source_contract_valid": true, "independent_run_verification": false},
        "human_decision": {"status": "not_required_read_only_derivation"}})");
    // A reference into expected, so the lists set through it become part of the entry that is
    // compared. JSON arrays compare in order, so each list pins its ranking too.
    json& claims = expected["claims"];
    // The braces around one string make a list of one, which is what the arm must return even when
    // a lens has a single winner.
    claims["minimum_commitment_plan_digests"] = {local};
    claims["fastest_plan_digests"] = {fast};
    claims["autonomy_plan_digests"] = {hybrid, fast, local};
    // Only two of the three stacks appear here, so a lens may list fewer arrangements than are
    // eligible.
    claims["reliability_plan_digests"] = {hybrid, local};
    // The frontier in the order of its digests.
    claims["pareto_plan_digests"] = {local, fast, hybrid};
    // No change is applied, so this is the entry for the compass exactly as its owner writes it.
    test::expect_arm_result(tolvenar_stack_compass_claims, "stack_compass", expected, {}, kStack);

    // Four kinds of damage at once: a missing lens, an empty lens, a lens with odd rows and a
    // missing block. The arm still returns an entry.
    const json sparse = run_result(tolvenar_stack_compass_claims, "stack_compass", [](json& d) {
        d["lenses"].erase("pareto_shortlist");
        d["lenses"]["highest_autonomy"]["arrangements"] = json::array();
        // Three rows: an object without a digest, a plain text and an object whose digest is null.
        // Only the last has the member the list collects.
        d["lenses"]["fastest_wall_clock"]["arrangements"] =
            json::array({{{"rank", 1}}, "row", {{"plan_digest", nullptr}}});
        d.erase("anti_fomo");
    });
    // A lens that is gone and a lens without rows both end as an empty list, not as null.
    EXPECT_EQ(sparse["claims"]["pareto_plan_digests"], json::array());
    EXPECT_EQ(sparse["claims"]["autonomy_plan_digests"], json::array());
    // The list holds one null: the two rows without the member are skipped, while a null that is
    // present is kept as found.
    EXPECT_EQ(sparse["claims"]["fastest_plan_digests"], json::array({nullptr}));
    // With its block removed the flag reads false, so a missing statement never becomes a positive
    // claim.
    EXPECT_EQ(sparse["claims"]["lower_declared_commitment_passed_objective_gate"], false);
}

} // namespace
} // namespace kelvanor
