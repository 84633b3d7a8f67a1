#pragma once
// The stack arena's documents as the ledger's arms read them: a run result,
// a failure receipt, a scoreboard and a compass, each read once after its
// owner's validator accepted it; the arms then work on these values alone.
// Values the claims copy whole are kept as found (null when absent); a text
// an arm checks reads as absent when it is not a string; counts follow the
// count rule (0 unless a whole count) and list sizes are 0 unless an array
// is there.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

// What a run result and a failure receipt both hold about the attempt.
struct StackAttemptRecord {
    json plan_id;     // "/plan_ref/plan_id"
    json plan_digest; // "/plan_ref/plan_digest"
    std::optional<std::string> lane;
    json benchmark_id;
    json task_id;
    json task_family;
    json artifact_digest;
    std::uint64_t elapsed_ms = 0;
    std::uint64_t evaluation_ms = 0;
    std::uint64_t semantic_interventions = 0;
    std::uint64_t manual_edits = 0;
    std::uint64_t permission_clicks = 0;
    json marginal_cost_complete; // false when absent
    json known_marginal_components_eur;
    json api_overage_eur;
    json declared_digest;
};

struct StackRunRecord {
    StackAttemptRecord attempt;
    json run_id; // top-level member
    std::uint64_t objective_checks_total = 0;
    std::uint64_t objective_checks_passed = 0;
    std::uint64_t unknown_components_total = 0;
};

struct StackFailureRecord {
    StackAttemptRecord attempt;
    json attempt_id; // top-level member
    std::optional<std::string> outcome_status;
    bool conclusive = false; // the boolean true
    json stage;
    json reason_code;
    json reliability_denominator_eligible; // false when absent
};

struct StackScoreboardRecord {
    json status; // top-level member
    json benchmark_id;
    json task_id;
    json task_family;
    std::uint64_t attempts_total = 0;
    std::uint64_t runs_total = 0;
    std::uint64_t failure_receipts_total = 0;
    std::uint64_t conclusive_failures_total = 0;
    std::uint64_t inconclusive_attempts_total = 0;
    std::uint64_t arrangements_total = 0;
    std::uint64_t pareto_frontier_total = 0;
    json cost_included; // false when absent
    json declared_digest;
};

struct StackCompassRecord {
    json status; // top-level member
    // "/scope/..."
    json benchmark_id;
    json task_id;
    json task_family;
    json scoreboard_digest;
    std::uint64_t eligible_arrangements = 0;
    std::uint64_t excluded_arrangements = 0;
    // The `plan_digest` of each object row of a lens, as found.
    json minimum_commitment_plan_digests;
    json fastest_plan_digests;
    json autonomy_plan_digests;
    json reliability_plan_digests;
    json pareto_plan_digests; // as found, an empty array when absent
    // "/anti_fomo/...", false when absent.
    json lower_commitment_passed_objective_gate;
    json more_expensive_not_proven_necessary;
    json declared_digest;
};

StackRunRecord read_stack_run_result(const json& result);
StackFailureRecord read_stack_failure_receipt(const json& receipt);
StackScoreboardRecord read_stack_scoreboard(const json& scoreboard);
StackCompassRecord read_stack_compass(const json& compass);

} // namespace kelvanor
