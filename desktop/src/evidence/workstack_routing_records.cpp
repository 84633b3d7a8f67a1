/*
 * Turns four kinds of parsed JSON documents into plain records, one reader per kind. The readers
 * share no state, call no other reader and can run in any order. None has an error return: what a
 * document lacks shows only in the record, as an empty optional, a null or a 0. Which helper reads
 * a member decides which of these it is, so helper and field type have to change together.
 */
#include "evidence/workstack_routing_records.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_claim_rules.hpp"

namespace kelvanor {
namespace {

// Looks up the three members independently, so a row with an unusable score still gives its role
// and candidate_id.
RoutingAssignmentRecord read_assignment(const json& row) {
    return {
        .role = json_optional_text(find_json_member(row, "role")),
        .candidate_id = json_optional_text(find_json_member(row, "candidate_id")),
        .score = json_whole_count(find_json_member(row, "score")),
    };
}

} // namespace

// The initializers here and in the other readers must follow the order in which the struct
// declares its fields. A field left out still compiles and keeps its default, so a new field needs
// its line here too. An empty `ready` means no boolean was found, which differs from a stored
// false.
WorkstackRecord read_workstack(const json& workstack) {
    return {
        .workstack_id = text_claim(workstack, "/workstack_id"),
        .status = text_claim(workstack, "/status"),
        .priority = text_claim(workstack, "/routing/priority"),
        .ready = json_optional_bool(find_json_pointer(workstack, "/readiness/ready")),
        .blockers_total = list_length_claim(workstack, "/readiness/blockers"),
        .acceptance_checks_total = count_claim(workstack, "/objective/acceptance_checks_total"),
        .declared_digest = declared_digest_claim(workstack),
    };
}

CapabilityRoutingRecord read_capability_routing_result(const json& result) {
    CapabilityRoutingRecord read{
        .workstack_id = text_claim(result, "/workstack_ref/workstack_id"),
        .status = text_claim(result, "/routing/status"),
        .objective_kind = text_claim(result, "/objective_kind"),
        .assignments = std::nullopt,
        .candidates_total = std::nullopt,
        .available_candidates = 0,
        .unresolved_roles = collect_role_names(result, "/routing/unresolved_roles"),
        .declared_digest = declared_digest_claim(result),
    };
    // The pointer is tested before is_array() because a missing member gives null.
    if (const json* rows = find_json_pointer(result, "/routing/assignments");
        rows && rows->is_array()) {
        // Created before the loop, so an empty array gives a present list of size 0, distinct from
        // no list at all.
        read.assignments.emplace();
        // No row is skipped: an unreadable one becomes an empty record, and indices still match
        // the document's.
        for (const json& row : *rows)
            read.assignments->push_back(read_assignment(row));
    }
    // When this is no array, available_candidates stays 0 as well; only candidates_total tells "no
    // list" from "none available".
    if (const json* candidates = find_json_pointer(result, "/candidates");
        candidates && candidates->is_array()) {
        read.candidates_total = candidates->size();
        read.available_candidates = count_available_candidates(*candidates);
    }
    return read;
}

// A count of 0 may be a stored zero or a missing member; the record does not tell them apart.
ArenaPilotRecord read_arena_pilot_result(const json& result) {
    return {
        .workstack_id = text_claim(result, "/workstack_ref/workstack_id"),
        .candidate_id = text_claim(result, "/candidate/id"),
        .environment = text_claim(result, "/candidate/environment"),
        .run_id = copy_member_claim(result, "run_id"),
        .benchmark_id = copy_claim(result, "/benchmark/id"),
        .submission_digest = copy_claim(result, "/submission/digest"),
        .static_checks_passed = count_claim(result, "/evaluator/visible_checks_passed"),
        .browser_checks_passed = count_claim(result, "/browser_evaluator/checks_passed"),
        .viewports_total = count_claim(result, "/browser_evaluator/viewports_total"),
        .cli_duration_ms = count_claim(result, "/execution/duration_ms"),
        .evaluator_duration_ms = count_claim(result, "/evaluator/duration_ms"),
        .browser_evaluator_duration_ms = count_claim(result, "/browser_evaluator/duration_ms"),
        .declared_digest = declared_digest_claim(result),
    };
}

// The ids come from "/source_ref" here, while read_arena_pilot_result takes its own from
// "/workstack_ref" and "/candidate", so fields of the same name have different paths in the two
// records.
HumanReviewRecord read_human_review_result(const json& result) {
    return {
        .workstack_id = text_claim(result, "/source_ref/workstack_id"),
        .candidate_id = text_claim(result, "/source_ref/candidate_id"),
        .run_id = copy_claim(result, "/source_ref/run_id"),
        .arena_integrity_digest = copy_claim(result, "/source_ref/arena_integrity_digest"),
        .submission_digest = copy_claim(result, "/source_ref/submission_digest"),
        .decision = text_claim(result, "/review/decision"),
        .status = text_claim(result, "/review/status"),
        .scope = copy_claim(result, "/review/scope"),
        .review_id = copy_member_claim(result, "review_id"),
        .comparison_eligible = copy_flag_claim(result, "/consequences/comparison_eligible"),
        .rerun_recommended = copy_flag_claim(result, "/consequences/rerun_recommended"),
        .run_rejected = copy_flag_claim(result, "/consequences/run_rejected"),
        .declared_digest = declared_digest_claim(result),
    };
}

} // namespace kelvanor
