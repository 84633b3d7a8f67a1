/*
 * Builds the ledger claims for four workstack documents, with one function for each. All of them
 * take the same path: run the owner's validator, read the source into a record, check ids and
 * enumerated words in a fixed order, then merge the claims into a common head that carries actor,
 * workstack id, proof level and declared digest. The first failing step returns its message and no
 * partial result. No state is kept between calls. Some claims are constants of the document kind
 * and not values read from the source.
 */
#include "evidence/workstack_routing_claims.hpp"

#include "evidence/evidence_claim_rules.hpp"
#include "evidence/workstack_routing_records.hpp"

#include <cstdint>
#include <string>

namespace kelvanor {
namespace {

// Inclusive, and compared before any row is looked at, so a ninth row is refused whatever the rows
// hold.
constexpr std::size_t kMaxAssignments = 8;
// Inclusive: 128 candidates pass and 129 are refused.
constexpr std::uint64_t kMaxCandidates = 128;
// Inclusive upper bound; the lower bound of 0 comes from the score being read as an unsigned
// count.
constexpr std::uint64_t kMaxScore = 1000;

// Checks role, candidate id and score in that order, and the first mismatch decides the message. A
// row that was not an object arrives with no role and so fails on the role.
Result<json> validated_assignment(const RoutingAssignmentRecord& row) {
    // An absent role is unequal to all three words, so this one test refuses both a missing and an
    // unknown role.
    if (row.role != "worker" && row.role != "independent_verifier" && row.role != "planner")
        return fail("Role Capability Router invalide pour Evidence Ledger.");
    // The returned id is the one to copy: surrounding blanks are trimmed, so " a.b/c:d_e-0 "
    // becomes "a.b/c:d_e-0".
    const std::string candidate_id = TRY(candidate_id_claim(row.candidate_id));
    // An integer from 0 to 1000: no fraction, no exponent, no sign.
    if (!row.score || *row.score > kMaxScore)
        return fail("Score Capability Router invalide pour Evidence Ledger.");
    // Both dereferences rely on the checks above having refused an empty role or score.
    return json{{"role", *row.role}, {"candidate_id", candidate_id}, {"score", *row.score}};
}

} // namespace

// The id is checked before status, priority and readiness, so a document with several wrong
// members is reported by its id.
Result<json> workstack_compiled_claims(const EvidenceSourceValidator& validate,
                                       const json& source) {
    // Must stay ahead of the read: the record turns missing members into defaults, after which a
    // malformed document can look like one with zero counts.
    TRY(validate(source));
    const WorkstackRecord workstack = read_workstack(source);
    const std::string workstack_id = TRY(check_ledger_workstack_id(workstack.workstack_id));
    const std::string status = TRY(copy_enum_claim(
        workstack.status, {"blocked", "ready_for_human_review"}, "Statut Workstack"));
    const std::string priority =
        TRY(copy_enum_claim(workstack.priority, {"balanced", "quality", "speed", "cost", "privacy"},
                            "Priorite Workstack"));
    // Tests whether a boolean was read, not whether it is true: a plan with `ready` false passes
    // and is recorded as false.
    if (!workstack.ready)
        return fail("Readiness Workstack invalide pour Evidence Ledger.");
    json result = claims_result_head(component_actor("workstack_composer"), workstack_id,
                                     "signed_local_plan", workstack.declared_digest);
    // `update` adds these keys beside those of the head; a key named like one in the head would
    // replace it.
    result.update(json{
        {"claims",
         {{"status", status},
          {"ready", *workstack.ready},
          {"blockers_total", workstack.blockers_total},
          {"acceptance_checks_total", workstack.acceptance_checks_total},
          {"priority", priority}}},
    });
    return result;
}

// Rows are validated one by one and any bad row refuses the whole proposal, so no shortened list
// of assignments reaches the ledger.
Result<json> capability_routing_claims(const EvidenceSourceValidator& validate,
                                       const json& source) {
    TRY(validate(source));
    const CapabilityRoutingRecord routing = read_capability_routing_result(source);
    const std::string workstack_id = TRY(check_ledger_workstack_id(routing.workstack_id));
    const std::string status = TRY(copy_enum_claim(
        routing.status,
        {"workstack_blocked", "no_eligible_capability", "proposal_partial", "proposal_complete"},
        "Statut Capability Router"));
    const std::string objective_kind = TRY(
        copy_enum_claim(routing.objective_kind, {"general", "code", "audit", "writing", "research"},
                        "Type de mission Capability Router"));

    // The owner's validator requires the array; anything else copies nothing.
    json copied = json::array();
    if (routing.assignments) {
        // The size test comes before the loop and so bounds both the work and the copied array.
        if (routing.assignments->size() > kMaxAssignments)
            return fail("Trop d'affectations pour Evidence Ledger.");
        // `TRY` leaves the function on the first bad row, and the rows copied so far are dropped
        // with it.
        for (const RoutingAssignmentRecord& row : *routing.assignments)
            copied.push_back(TRY(validated_assignment(row)));
    }

    // An absent total is kept apart from zero: no candidates array is refused here, while an empty
    // array passes with a total of 0.
    if (!routing.candidates_total)
        return fail("Candidats Capability Router absents.");
    if (*routing.candidates_total > kMaxCandidates)
        return fail("Trop de candidats pour Evidence Ledger.");

    json result = claims_result_head(component_actor("capability_router"), workstack_id,
                                     "signed_dry_run_proposal", routing.declared_digest);
    // `copied` is moved into the claims and must not be read after this statement.
    result.update(json{
        {"claims",
         {{"status", status},
          {"objective_kind", objective_kind},
          {"candidates_total", *routing.candidates_total},
          {"available_candidates", routing.available_candidates},
          {"assignments", std::move(copied)},
          {"unresolved_roles", routing.unresolved_roles}}},
    });
    return result;
}

// Only the ids and the environment are checked here; the counts, digest and run id go into the
// claims as the record holds them.
Result<json> workstack_arena_pilot_claims(const EvidenceSourceValidator& validate,
                                          const json& source) {
    TRY(validate(source));
    const ArenaPilotRecord pilot = read_arena_pilot_result(source);
    const std::string workstack_id = TRY(check_ledger_workstack_id(pilot.workstack_id));
    const std::string candidate_id = TRY(candidate_id_claim(pilot.candidate_id));
    const std::string environment =
        TRY(copy_enum_claim(pilot.environment, {"windows_native", "linux_native", "wsl_default"},
                            "Environnement Workstack Arena"));
    json result = claims_result_head(component_actor("workstack_arena"), workstack_id,
                                     "isolated_codex_visible_browser_pilot", pilot.declared_digest);
    // The claims given as literal true rest on the validator having accepted the source above, not
    // on a member read here. Latency adds the three durations, for example 1200 + 300 + 4500 =
    // 6000 ms. The cost is null rather than 0 because it is unknown, and a zero would read as
    // free.
    result.update(json{
        {"claims",
         {{"run_id", pilot.run_id},
          {"benchmark_id", pilot.benchmark_id},
          {"candidate_id", candidate_id},
          {"environment", environment},
          {"candidate_execution_verified", true},
          {"submission_structure_verified", true},
          {"visible_gameplay_verified", true},
          {"static_checks_passed", pilot.static_checks_passed},
          {"browser_checks_passed", pilot.browser_checks_passed},
          {"viewports_total", pilot.viewports_total},
          {"hidden_suite_used", false},
          {"scientific_eligible", false},
          {"winner_declared", false},
          {"submission_digest", pilot.submission_digest},
          {"cli_duration_ms", pilot.cli_duration_ms}}},
        {"execution",
         {{"started", true},
          {"latency_ms", latency_sum_claim({pilot.cli_duration_ms, pilot.evaluator_duration_ms,
                                            pilot.browser_evaluator_duration_ms})},
          {"api_cost_eur", nullptr},
          {"cost_status", "vendor_cli_quota_or_cost_unknown"}}},
        {"validation", {{"source_contract_valid", true}, {"independent_run_verification", true}}},
        {"human_decision", {{"status", "explicitly_confirmed_codex_cli_pilot"}}},
    });
    return result;
}

// Records the owner's verdict on an arena run. The decision is checked before the status, each
// against its own list of words, so a document with both wrong is reported by its decision.
Result<json> workstack_human_review_claims(const EvidenceSourceValidator& validate,
                                           const json& source) {
    TRY(validate(source));
    const HumanReviewRecord review = read_human_review_result(source);
    const std::string workstack_id = TRY(check_ledger_workstack_id(review.workstack_id));
    const std::string decision = TRY(copy_enum_claim(
        review.decision, {"accept_for_future_comparison", "request_correction", "reject_run"},
        "Decision humaine"));
    const std::string status = TRY(copy_enum_claim(
        review.status,
        {"accepted_for_future_comparison", "revision_requested", "rejected_by_human"},
        "Statut de revue humaine"));
    const std::string candidate_id = TRY(candidate_id_claim(review.candidate_id));
    // The actor is the local owner, a human operator, where the other three claims name a
    // component.
    json result = claims_result_head(local_owner_actor(), workstack_id,
                                     "explicit_local_human_review", review.declared_digest);
    // The inspection, approval, delivery and winner values are constants: even a source that sets
    // delivery to true is recorded as false. Latency and cost are a known 0 here, since a review
    // starts no execution, unlike the unknown cost of a pilot. The checked status is written
    // twice, under the claims and under the human decision, and both come from the same variable.
    result.update(json{
        {"claims",
         {{"review_id", review.review_id},
          {"source_run_id", review.run_id},
          {"source_arena_integrity_sha256", review.arena_integrity_digest},
          {"candidate_id", candidate_id},
          {"submission_digest", review.submission_digest},
          {"review_scope", review.scope},
          {"decision", decision},
          {"status", status},
          {"comparison_eligible", review.comparison_eligible},
          {"rerun_recommended", review.rerun_recommended},
          {"run_rejected", review.run_rejected},
          {"artifact_visual_inspected", false},
          {"artifact_quality_approved", false},
          {"delivery_authorized", false},
          {"winner_authorized", false}}},
        {"execution",
         {{"started", false},
          {"latency_ms", 0u},
          {"api_cost_eur", 0u},
          {"cost_status", "not_incurred"}}},
        {"validation", {{"source_contract_valid", true}, {"independent_run_verification", false}}},
        {"human_decision",
         {{"status", status},
          {"scope", "signed_public_receipt_only"},
          {"artifact_quality_approved", false},
          {"delivery_authorized", false},
          {"winner_authorized", false}}},
    });
    return result;
}

} // namespace kelvanor
