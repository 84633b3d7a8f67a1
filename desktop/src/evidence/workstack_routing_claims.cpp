#include "evidence/workstack_routing_claims.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_claim_rules.hpp"

#include <cstdint>
#include <string>

namespace kelvanor {
namespace {

constexpr std::size_t kMaxAssignments = 8;
constexpr std::size_t kMaxCandidates = 128;
constexpr std::uint64_t kMaxScore = 1000;

// An integer from 0 to 1000: no fraction, no exponent, no sign.
bool is_score(const json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= kMaxScore;
    if (value.is_number_integer())
        return value.get<std::int64_t>() >= 0 &&
               static_cast<std::uint64_t>(value.get<std::int64_t>()) <= kMaxScore;
    return false;
}

Result<json> validated_assignment(const json& element) {
    const json role = copy_member_claim(element, "role");
    if (!role.is_string() ||
        (role != "worker" && role != "independent_verifier" && role != "planner"))
        return fail("Role Capability Router invalide pour Evidence Ledger.");
    const json raw_id = copy_member_claim(element, "candidate_id");
    const std::string candidate_id = TRY(check_ledger_candidate_id(
        raw_id.is_string() ? raw_id.get_ref<const std::string&>() : std::string_view{}));
    const json score = copy_member_claim(element, "score");
    if (!is_score(score))
        return fail("Score Capability Router invalide pour Evidence Ledger.");
    return json{{"role", role},
                {"candidate_id", candidate_id},
                {"score", score.is_number_unsigned()
                              ? score.get<std::uint64_t>()
                              : static_cast<std::uint64_t>(score.get<std::int64_t>())}};
}

} // namespace

Result<json> workstack_compiled_claims(const EvidenceSourceValidator& validate,
                                       const json& source) {
    TRY(validate(source));
    const std::string workstack_id = TRY(check_ledger_workstack_id(source, "/workstack_id"));
    const std::string status = TRY(copy_enum_claim(
        source, "/status", {"blocked", "ready_for_human_review"}, "Statut Workstack"));
    const std::string priority = TRY(
        copy_enum_claim(source, "/routing/priority",
                        {"balanced", "quality", "speed", "cost", "privacy"}, "Priorite Workstack"));
    const json* ready = find_json_pointer(source, "/readiness/ready");
    if (!ready || !ready->is_boolean())
        return fail("Readiness Workstack invalide pour Evidence Ledger.");
    json result = claims_result_head(component_actor("workstack_composer"), workstack_id,
                                     "signed_local_plan", source);
    result.update(json{
        {"claims",
         {{"status", status},
          {"ready", *ready},
          {"blockers_total", list_length_claim(source, "/readiness/blockers")},
          {"acceptance_checks_total", count_claim(source, "/objective/acceptance_checks_total")},
          {"priority", priority}}},
    });
    return result;
}

Result<json> capability_routing_claims(const EvidenceSourceValidator& validate,
                                       const json& source) {
    TRY(validate(source));
    const std::string workstack_id =
        TRY(check_ledger_workstack_id(source, "/workstack_ref/workstack_id"));
    const std::string status = TRY(copy_enum_claim(
        source, "/routing/status",
        {"workstack_blocked", "no_eligible_capability", "proposal_partial", "proposal_complete"},
        "Statut Capability Router"));
    const std::string objective_kind = TRY(copy_enum_claim(
        source, "/objective_kind", {"general", "code", "audit", "writing", "research"},
        "Type de mission Capability Router"));

    // The owner's validator requires the array; anything else copies nothing.
    const json* assignments = find_json_pointer(source, "/routing/assignments");
    json copied = json::array();
    if (assignments && assignments->is_array()) {
        if (assignments->size() > kMaxAssignments)
            return fail("Trop d'affectations pour Evidence Ledger.");
        for (const json& element : *assignments)
            copied.push_back(TRY(validated_assignment(element)));
    }

    const json* candidates = find_json_pointer(source, "/candidates");
    if (!candidates || !candidates->is_array())
        return fail("Candidats Capability Router absents.");
    if (candidates->size() > kMaxCandidates)
        return fail("Trop de candidats pour Evidence Ledger.");

    json result = claims_result_head(component_actor("capability_router"), workstack_id,
                                     "signed_dry_run_proposal", source);
    result.update(json{
        {"claims",
         {{"status", status},
          {"objective_kind", objective_kind},
          {"candidates_total", static_cast<std::uint64_t>(candidates->size())},
          {"available_candidates", count_available_candidates(*candidates)},
          {"assignments", std::move(copied)},
          {"unresolved_roles", collect_role_names(source, "/routing/unresolved_roles")}}},
    });
    return result;
}

Result<json> workstack_arena_pilot_claims(const EvidenceSourceValidator& validate,
                                          const json& source) {
    TRY(validate(source));
    const std::string workstack_id =
        TRY(check_ledger_workstack_id(source, "/workstack_ref/workstack_id"));
    const std::string candidate_id = TRY(candidate_id_claim(source, "/candidate/id"));
    const std::string environment = TRY(copy_enum_claim(
        source, "/candidate/environment", {"windows_native", "linux_native", "wsl_default"},
        "Environnement Workstack Arena"));
    json result = claims_result_head(component_actor("workstack_arena"), workstack_id,
                                     "isolated_codex_visible_browser_pilot", source);
    result.update(json{
        {"claims",
         {{"run_id", copy_member_claim(source, "run_id")},
          {"benchmark_id", copy_claim(source, "/benchmark/id")},
          {"candidate_id", candidate_id},
          {"environment", environment},
          {"candidate_execution_verified", true},
          {"submission_structure_verified", true},
          {"visible_gameplay_verified", true},
          {"static_checks_passed", count_claim(source, "/evaluator/visible_checks_passed")},
          {"browser_checks_passed", count_claim(source, "/browser_evaluator/checks_passed")},
          {"viewports_total", count_claim(source, "/browser_evaluator/viewports_total")},
          {"hidden_suite_used", false},
          {"scientific_eligible", false},
          {"winner_declared", false},
          {"submission_digest", copy_claim(source, "/submission/digest")},
          {"cli_duration_ms", count_claim(source, "/execution/duration_ms")}}},
        {"execution",
         {{"started", true},
          {"latency_ms",
           latency_sum_claim(source, {"/execution/duration_ms", "/evaluator/duration_ms",
                                      "/browser_evaluator/duration_ms"})},
          {"api_cost_eur", nullptr},
          {"cost_status", "vendor_cli_quota_or_cost_unknown"}}},
        {"validation", {{"source_contract_valid", true}, {"independent_run_verification", true}}},
        {"human_decision", {{"status", "explicitly_confirmed_codex_cli_pilot"}}},
    });
    return result;
}

Result<json> workstack_human_review_claims(const EvidenceSourceValidator& validate,
                                           const json& source) {
    TRY(validate(source));
    const std::string workstack_id =
        TRY(check_ledger_workstack_id(source, "/source_ref/workstack_id"));
    const std::string decision = TRY(copy_enum_claim(
        source, "/review/decision",
        {"accept_for_future_comparison", "request_correction", "reject_run"}, "Decision humaine"));
    const std::string status = TRY(copy_enum_claim(
        source, "/review/status",
        {"accepted_for_future_comparison", "revision_requested", "rejected_by_human"},
        "Statut de revue humaine"));
    const std::string candidate_id = TRY(candidate_id_claim(source, "/source_ref/candidate_id"));
    json result = claims_result_head(local_owner_actor(), workstack_id,
                                     "explicit_local_human_review", source);
    result.update(json{
        {"claims",
         {{"review_id", copy_member_claim(source, "review_id")},
          {"source_run_id", copy_claim(source, "/source_ref/run_id")},
          {"source_arena_integrity_sha256",
           copy_claim(source, "/source_ref/arena_integrity_digest")},
          {"candidate_id", candidate_id},
          {"submission_digest", copy_claim(source, "/source_ref/submission_digest")},
          {"review_scope", copy_claim(source, "/review/scope")},
          {"decision", decision},
          {"status", status},
          {"comparison_eligible", copy_flag_claim(source, "/consequences/comparison_eligible")},
          {"rerun_recommended", copy_flag_claim(source, "/consequences/rerun_recommended")},
          {"run_rejected", copy_flag_claim(source, "/consequences/run_rejected")},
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
