#pragma once
// The workstack, the capability router's proposal, the arena's Codex pilot
// and the human review of a pilot run, as the ledger's arms read them: each
// read once after its owner's validator accepted it; the arms then work on
// these values alone. Values the claims copy whole are kept as found (null
// when absent); a text or a boolean an arm checks reads as absent when it
// is of another type; counts follow the count rule (0 unless a whole count)
// and list sizes are 0 unless an array is there.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct WorkstackRecord {
    std::optional<std::string> workstack_id;
    std::optional<std::string> status;
    std::optional<std::string> priority; // "/routing/priority"
    std::optional<bool> ready;           // "/readiness/ready"
    std::uint64_t blockers_total = 0;
    std::uint64_t acceptance_checks_total = 0;
    json declared_digest;
};

// One row of "/routing/assignments"; a row that is no object reads empty.
struct RoutingAssignmentRecord {
    std::optional<std::string> role;
    std::optional<std::string> candidate_id;
    std::optional<std::uint64_t> score; // a whole count, else none
};

struct CapabilityRoutingRecord {
    std::optional<std::string> workstack_id; // "/workstack_ref/workstack_id"
    std::optional<std::string> status;       // "/routing/status"
    std::optional<std::string> objective_kind;
    // None when the member is not an array.
    std::optional<std::vector<RoutingAssignmentRecord>> assignments;
    std::optional<std::uint64_t> candidates_total; // none when not an array
    std::uint64_t available_candidates = 0;
    std::vector<std::string> unresolved_roles; // the known role names, in order
    json declared_digest;
};

struct ArenaPilotRecord {
    std::optional<std::string> workstack_id; // "/workstack_ref/workstack_id"
    std::optional<std::string> candidate_id; // "/candidate/id"
    std::optional<std::string> environment;  // "/candidate/environment"
    json run_id;                             // top-level member
    json benchmark_id;
    json submission_digest;
    std::uint64_t static_checks_passed = 0; // "/evaluator/visible_checks_passed"
    std::uint64_t browser_checks_passed = 0;
    std::uint64_t viewports_total = 0;
    std::uint64_t cli_duration_ms = 0; // "/execution/duration_ms"
    std::uint64_t evaluator_duration_ms = 0;
    std::uint64_t browser_evaluator_duration_ms = 0;
    json declared_digest;
};

struct HumanReviewRecord {
    // "/source_ref/..."
    std::optional<std::string> workstack_id;
    std::optional<std::string> candidate_id;
    json run_id;
    json arena_integrity_digest;
    json submission_digest;
    // "/review/..."
    std::optional<std::string> decision;
    std::optional<std::string> status;
    json scope;
    json review_id; // top-level member
    // "/consequences/...", false when absent.
    json comparison_eligible;
    json rerun_recommended;
    json run_rejected;
    json declared_digest;
};

WorkstackRecord read_workstack(const json& workstack);
CapabilityRoutingRecord read_capability_routing_result(const json& result);
ArenaPilotRecord read_arena_pilot_result(const json& result);
HumanReviewRecord read_human_review_result(const json& result);

} // namespace kelvanor
