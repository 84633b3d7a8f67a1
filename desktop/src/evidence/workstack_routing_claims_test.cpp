/*
 * Exercises the four workstack claims functions through shared table helpers: each test first
 * compares the claims made from a fixture with the expected JSON, then changes one part of the
 * fixture at a time and expects an exact refusal message. The owner's validator is replaced by one
 * that accepts, so the refusals come from the claims functions themselves. Rows that break two
 * members at once pin the order of the checks. The last test goes one step further and appends to
 * a ledger, where a rule across entries applies.
 */
#include "evidence/workstack_routing_claims.hpp"

#include "evidence/claims_arm_tables_test.hpp"
#include "evidence/evidence_append.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>

namespace kelvanor {
namespace {

using test::accepting_owner;
using test::arm_result;
using test::owner_document;
using test::with_digests;

// A blocked plan is still a valid entry: the expected claims carry `ready` as false, which shows
// that readiness is copied and not required to be true.
TEST(WorkstackCompiledClaims, CopiesThePlansStateAndRefusesWhatItCannotName) {
    test::expect_arm_result(workstack_compiled_claims, "workstack", json::parse(R"({
        "actor": {"kind": "kelvanor_component", "id": "workstack_composer"},
        "workstack_id": "ws-7c1f0a9e2b",
        "proof_level": "signed_local_plan",
        "claims": {"status": "blocked", "ready": false, "blockers_total": 2,
                   "acceptance_checks_total": 3, "priority": "quality"}})"));
    // Trimmed id, no blockers array, a fractional count.
    const json source = owner_document("workstack", [](json& d) {
        // Blanks and the tab are trimmed before the check, and the bare prefix "ws-" that is left
        // counts as a valid id.
        d["workstack_id"] = "  ws-\t";
        // Replaces the whole readiness object, so the blockers array disappears and its total must
        // read as 0 instead of failing.
        d["readiness"] = {{"ready", true}};
        // A float even though its value is whole; the count rule goes by the JSON type, so this
        // reads as 0 and not 3.
        d["objective"]["acceptance_checks_total"] = 3.0;
    });
    const auto edge = workstack_compiled_claims(accepting_owner(), source);
    ASSERT_TRUE(edge.has_value()) << edge.error();
    EXPECT_EQ((*edge)["workstack_id"], "ws-");
    EXPECT_EQ((*edge)["claims"]["ready"], true);
    EXPECT_EQ((*edge)["claims"]["blockers_total"], 0);
    // JSON numbers compare by value across signed, unsigned and float, so the equality with 0
    // below cannot show the type; this line does.
    EXPECT_TRUE((*edge)["claims"]["acceptance_checks_total"].is_number_unsigned());
    EXPECT_EQ((*edge)["claims"]["acceptance_checks_total"], 0);

    const std::string bad_id = "Identifiant Workstack invalide pour Evidence Ledger.";
    // The messages are compared as text, so rewording one in the claims code means changing it
    // here too. "ready" is refused as a status because the accepted word is
    // "ready_for_human_review", and "Quality" because words are matched with their case.
    test::expect_arm_refusals(
        workstack_compiled_claims, "workstack",
        {{"readiness missing", [](json& d) { d["readiness"].erase("ready"); },
          "Readiness Workstack invalide pour Evidence Ledger."},
         {"readiness as text", [](json& d) { d["readiness"]["ready"] = "false"; },
          "Readiness Workstack invalide pour Evidence Ledger."},
         {"status outside the list", [](json& d) { d["status"] = "ready"; },
          "Statut Workstack invalide pour Evidence Ledger."},
         {"priority in other case", [](json& d) { d["routing"]["priority"] = "Quality"; },
          "Priorite Workstack invalide pour Evidence Ledger."},
         {"upper-case prefix", [](json& d) { d["workstack_id"] = "WS-7c1f"; }, bad_id},
         {"dot in id", [](json& d) { d["workstack_id"] = "ws-7c1f.0"; }, bad_id},
         {"129 bytes", [](json& d) { d["workstack_id"] = "ws-" + std::string(126, 'a'); }, bad_id},
         {"id checked before status",
          [](json& d) {
              // Both members are wrong on purpose; getting the id message shows that the id is
              // checked first.
              d.erase("workstack_id");
              d["status"] = "ready";
          },
          bad_id}});
    const auto longest =
        workstack_compiled_claims(accepting_owner(), owner_document("workstack", [](json& d) {
                                      // The prefix takes 3 bytes, so 125 more make 128, the
                                      // longest accepted id; the 126 in the table above make 129
                                      // and are refused.
                                      d["workstack_id"] = "ws-" + std::string(125, 'a');
                                  }));
    EXPECT_TRUE(longest.has_value());
}

// Takes `json` and not text or a number, so that the tables can pass ids and scores of the wrong
// type as well.
json assignment(const char* role, json candidate_id, json score) {
    return {{"role", role}, {"candidate_id", std::move(candidate_id)}, {"score", std::move(score)}};
}

// Covers the plain case, then a document exactly at both limits, then one step past each of them.
TEST(CapabilityRoutingClaims, CopiesBoundedValidatedAssignments) {
    test::expect_arm_result(capability_routing_claims, "capability_router_result", json::parse(R"({
        "actor": {"kind": "kelvanor_component", "id": "capability_router"},
        "workstack_id": "ws-7c1f0a9e2b",
        "proof_level": "signed_dry_run_proposal",
        "claims": {"status": "proposal_partial", "objective_kind": "code",
                   "candidates_total": 3, "available_candidates": 2,
                   "assignments": [
                     {"role": "worker", "candidate_id": "codex-cli:gpt-5-codex", "score": 820},
                     {"role": "independent_verifier", "candidate_id": "claude-code:sonnet", "score": 640}],
                   "unresolved_roles": ["planner"]}})"));

    // Fills the document up to both limits at once. The refusal table reuses it, so that a single
    // extra entry is enough to go over one limit while the other still holds.
    const auto eight = [](json& d) {
        d["routing"]["assignments"] = json::array();
        // The blanks around each id are there to be trimmed, and 1000 is the highest score
        // allowed.
        for (int i = 0; i < 8; ++i)
            d["routing"]["assignments"].push_back(
                assignment("planner", " a.b/c:d_e-" + std::to_string(i) + " ", 1000));
        d["candidates"] = json::array();
        // Even entries hold the boolean true and odd ones the text "true". Only the boolean counts
        // as available, so 128 candidates give 64.
        for (int i = 0; i < 128; ++i)
            d["candidates"].push_back({{"available", i % 2 == 0 ? json(true) : json("true")}});
        // Mixes in a number, a capitalised word and an unknown role, all of which are dropped
        // without an error. The second "worker" stays: order and duplicates are kept.
        d["routing"]["unresolved_roles"] =
            json::array({"worker", 3, "Worker", "planner", "worker", "reviewer"});
    };
    const auto at_limits = capability_routing_claims(
        accepting_owner(), owner_document("capability_router_result", eight));
    ASSERT_TRUE(at_limits.has_value()) << at_limits.error();
    const json& claims = (*at_limits)["claims"];
    EXPECT_EQ(claims["assignments"].size(), 8u);
    // Comparing the whole object also shows that a copied row has no members besides role, trimmed
    // id and score.
    EXPECT_EQ(claims["assignments"][0], assignment("planner", "a.b/c:d_e-0", 1000));
    EXPECT_EQ(claims["candidates_total"], 128);
    EXPECT_EQ(claims["available_candidates"], 64);
    EXPECT_EQ(claims["unresolved_roles"], json::array({"worker", "planner", "worker"}));

    const std::string bad_score = "Score Capability Router invalide pour Evidence Ledger.";
    const std::string bad_candidate = "Identifiant de candidat Evidence Ledger invalide.";
    // Makes a change that overwrites the first assignment. The value is captured by copy, because
    // the returned function runs after the argument has gone.
    const auto first_assignment = [](json value) {
        return [value](json& d) { d["routing"]["assignments"][0] = value; };
    };
    // The score rows surround the range: 1001 and -1 lie outside it, while 10.5 and 1000.0 are
    // floats and refused for their type, though the integer 1000 passes above. A plain string in
    // place of a row has no role, hence the role message.
    test::expect_arm_refusals(
        capability_routing_claims, "capability_router_result",
        {{"nine assignments",
          [&](json& d) {
              // The ninth row is valid in itself, so only the number of rows can cause the
              // refusal.
              eight(d);
              d["routing"]["assignments"].push_back(assignment("worker", "x", 1));
          },
          "Trop d'affectations pour Evidence Ledger."},
         {"129 candidates",
          [&](json& d) {
              // The eight assignments still pass, which lets the check get as far as the
              // candidates. The added object is empty: the total counts entries, whatever they
              // hold.
              eight(d);
              d["candidates"].push_back(json::object());
          },
          "Trop de candidats pour Evidence Ledger."},
         {"no candidates", [](json& d) { d.erase("candidates"); },
          "Candidats Capability Router absents."},
         {"candidates as an object", [](json& d) { d["candidates"] = json::object(); },
          "Candidats Capability Router absents."},
         {"score 1001", first_assignment(assignment("worker", "x", 1001)), bad_score},
         {"score -1", first_assignment(assignment("worker", "x", -1)), bad_score},
         {"score 10.5", first_assignment(assignment("worker", "x", 10.5)), bad_score},
         {"score 1000.0", first_assignment(assignment("worker", "x", 1000.0)), bad_score},
         {"score as text", first_assignment(assignment("worker", "x", "10")), bad_score},
         {"role reviewer", first_assignment(assignment("reviewer", "x", 1)),
          "Role Capability Router invalide pour Evidence Ledger."},
         {"assignment not an object", first_assignment(json("worker")),
          "Role Capability Router invalide pour Evidence Ledger."},
         {"candidate id missing", first_assignment(json{{"role", "worker"}, {"score", 1}}),
          bad_candidate},
         {"candidate id with a double dot", first_assignment(assignment("worker", "a..b", 1)),
          bad_candidate},
         {"candidate id with a space", first_assignment(assignment("worker", "a b", 1)),
          bad_candidate},
         {"candidate id of 321 bytes",
          first_assignment(assignment("worker", std::string(321, 'a'), 1)), bad_candidate},
         {"status word", [](json& d) { d["routing"]["status"] = "complete"; },
          "Statut Capability Router invalide pour Evidence Ledger."},
         {"objective kind", [](json& d) { d["objective_kind"] = " code"; },
          "Type de mission Capability Router invalide pour Evidence Ledger."},
         {"workstack id", [](json& d) { d["workstack_ref"]["workstack_id"] = 7; },
          "Identifiant Workstack invalide pour Evidence Ledger."}});
}

// The expected latency of 6000 is the sum of the three durations in the fixture, 1200, 300 and
// 4500; the cost stays null.
TEST(WorkstackArenaPilotClaims, AddsTheThreeDurationsAndLeavesTheCostUnknown) {
    test::expect_arm_result(workstack_arena_pilot_claims, "workstack_arena_run_result",
                            with_digests(R"({
        "actor": {"kind": "kelvanor_component", "id": "workstack_arena"},
        "workstack_id": "ws-7c1f0a9e2b",
        "proof_level": "isolated_codex_visible_browser_pilot",
        "claims": {"run_id": "wsa-5e0c9d1b7a3f", "benchmark_id": "vodavo-dizu-v1",
                   "candidate_id": "codex-cli:gpt-5-codex", "environment": "linux_native",
                   "candidate_execution_verified": true, "submission_structure_verified": true,
                   "visible_gameplay_verified": true, "static_checks_passed": 12,
                   "browser_checks_passed": 9, "viewports_total": 3,
                   "hidden_suite_used": false, "scientific_eligible": false,
                   "winner_declared": false, "submission_digest": "@3", "cli_duration_ms": 1200},
        "execution": {"started": true, "latency_ms": 6000, "api_cost_eur": null,
                      "cost_status": "vendor_cli_quota_or_cost_unknown"},
        "validation": {"source_contract_valid": true, "independent_run_verification": true},
        "human_decision": {"status": "explicitly_confirmed_codex_cli_pilot"}})"));

    // One change to the fixture's durations and the latency that must follow from it.
    struct Latency {
        const char* name;
        std::function<void(json&)> change;
        std::uint64_t expected;
    };
    // A duration that is not a whole count adds 0 and the others still count: without the
    // evaluator's 300 the sum is 5700, without the browser's 4500 it is 1500, and a negative 1200
    // leaves 4800. In the last row the sum stays at the largest value, where unsigned addition
    // would wrap round to 4799.
    const Latency latencies[] = {
        {"evaluator duration missing", [](json& d) { d["evaluator"].erase("duration_ms"); }, 5700},
        {"browser duration as a float",
         [](json& d) { d["browser_evaluator"]["duration_ms"] = 4500.0; }, 1500},
        {"negative duration", [](json& d) { d["execution"]["duration_ms"] = -1200; }, 4800},
        {"sum past the largest count",
         [](json& d) { d["execution"]["duration_ms"] = std::numeric_limits<std::uint64_t>::max(); },
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : latencies) {
        // A wrong duration is not a refusal, so every row must still give claims.
        const auto result = workstack_arena_pilot_claims(
            accepting_owner(), owner_document("workstack_arena_run_result", c.change));
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ((*result)["execution"]["latency_ms"], c.expected) << c.name;
    }

    // A slash may stand inside a candidate id, as the ids with "a.b/c" show, but not at its start.
    // Removing the whole reference object has the same effect as removing the id in it.
    test::expect_arm_refusals(
        workstack_arena_pilot_claims, "workstack_arena_run_result",
        {{"candidate id from the root", [](json& d) { d["candidate"]["id"] = "/codex"; },
          "Identifiant de candidat Evidence Ledger invalide."},
         {"candidate id missing", [](json& d) { d["candidate"].erase("id"); },
          "Identifiant de candidat Evidence Ledger invalide."},
         {"environment", [](json& d) { d["candidate"]["environment"] = "macos_native"; },
          "Environnement Workstack Arena invalide pour Evidence Ledger."},
         {"workstack id", [](json& d) { d.erase("workstack_ref"); },
          "Identifiant Workstack invalide pour Evidence Ledger."}});
}

// The fixture is changed to say that delivery is authorised, yet the expected claims hold false in
// both places, because the claims code writes these values itself.
TEST(WorkstackHumanReviewClaims, CopiesTheDecisionAndNeverAuthorisesDelivery) {
    test::expect_arm_result(workstack_human_review_claims, "workstack_human_review_result",
                            with_digests(R"({
        "actor": {"kind": "human_operator", "id": "local_owner"},
        "workstack_id": "ws-7c1f0a9e2b",
        "proof_level": "explicit_local_human_review",
        "claims": {"review_id": "wsr-0d4e6f8a1c2b", "source_run_id": "wsa-5e0c9d1b7a3f",
                   "source_arena_integrity_sha256": "@4", "candidate_id": "codex-cli:gpt-5-codex",
                   "submission_digest": "@3", "review_scope": "signed_public_receipt_only",
                   "decision": "request_correction", "status": "revision_requested",
                   "comparison_eligible": false, "rerun_recommended": true, "run_rejected": false,
                   "artifact_visual_inspected": false, "artifact_quality_approved": false,
                   "delivery_authorized": false, "winner_authorized": false},
        "execution": {"started": false, "latency_ms": 0, "api_cost_eur": 0,
                      "cost_status": "not_incurred"},
        "validation": {"source_contract_valid": true, "independent_run_verification": false},
        "human_decision": {"status": "revision_requested", "scope": "signed_public_receipt_only",
                           "artifact_quality_approved": false, "delivery_authorized": false,
                           "winner_authorized": false}})"),
                            [](json& d) { d["consequences"]["delivery_authorized"] = true; });

    // The colon in "ws-a:b" is refused for a workstack id although candidate ids such as
    // "codex-cli:gpt-5-codex" use it; the two ids follow different rules.
    test::expect_arm_refusals(
        workstack_human_review_claims, "workstack_human_review_result",
        {{"decision word", [](json& d) { d["review"]["decision"] = "accept"; },
          "Decision humaine invalide pour Evidence Ledger."},
         {"status word", [](json& d) { d["review"]["status"] = "Revision_requested"; },
          "Statut de revue humaine invalide pour Evidence Ledger."},
         {"decision checked before status",
          [](json& d) {
              // Numbers are no words from either list, so both members are wrong and the message
              // tells which was looked at first.
              d["review"]["decision"] = 1;
              d["review"]["status"] = 2;
          },
          "Decision humaine invalide pour Evidence Ledger."},
         {"candidate id", [](json& d) { d["source_ref"]["candidate_id"] = "codex//cli"; },
          "Identifiant de candidat Evidence Ledger invalide."},
         {"workstack id", [](json& d) { d["source_ref"]["workstack_id"] = "ws-a:b"; },
          "Identifiant Workstack invalide pour Evidence Ledger."}});

    // One human decision per arena run: a second review of the same run is
    // refused by the append after the arm has accepted it.
    EvidenceClaimsArms arms;
    // The append finds the claims function by this event name, so the name installed here and the
    // one passed to the appends below must be the same.
    arms.install("workstack_human_review_recorded",
                 bind_evidence_claims_arm(workstack_human_review_claims, accepting_owner()));
    json ledger = new_evidence_ledger(1000).value();
    // The first review is the unchanged fixture and has to succeed; otherwise the refusal below
    // would prove nothing.
    auto first = append_evidence_core(ledger, "workstack_human_review_recorded",
                                      owner_document("workstack_human_review_result"), 1001, arms);
    ASSERT_TRUE(first.has_value()) << first.error();
    // A new review id with a valid decision and its matching status, so the claims function has no
    // reason to refuse it. The run id is left as it was, and that is what the two reviews share.
    const json second_review = owner_document("workstack_human_review_result", [](json& d) {
        d["review_id"] = "wsr-1e5f7a9b2c3d";
        d["review"]["decision"] = "reject_run";
        d["review"]["status"] = "rejected_by_human";
    });
    // Appends to `first->ledger`, the ledger returned with the first review in it. The differing
    // decision does not replace the earlier one; the second entry is refused.
    EXPECT_EQ(append_evidence_core(first->ledger, "workstack_human_review_recorded", second_review,
                                   1002, arms)
                  .error(),
              "Une decision humaine existe deja pour ce run Workstack Arena.");
}

} // namespace
} // namespace kelvanor
