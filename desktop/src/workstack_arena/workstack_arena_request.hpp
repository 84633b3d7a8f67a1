#pragma once
// The request of one Codex pilot and every check that runs before anything
// touches the disk: the documents each against its own validator, then
// against each other, the chosen Codex candidate, the consent and the budget.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

struct RunWorkstackArenaCodexPilotRequest {
    std::string schema;
    json workstack;
    json capability_routing;
    json tolvenar_result;
    json reference_pilot_result;
    json isolation_result;
    std::string candidate_id;
    json consent;
    json budget;

    // The object form (other members ignored) or nine values in order.
    static Result<RunWorkstackArenaCodexPilotRequest> from_value(const json& value);
};

// What the checks settle for the run: who runs, for how long, on which
// isolation backend.
struct WorkstackArenaPilotPlan {
    std::string candidate_id; // trimmed
    std::string label;        // at most 120 characters
    std::string environment;
    std::optional<std::string> version; // at most 64 characters
    std::uint64_t max_duration_seconds = 0;
    std::string backend;
};

// The checks in their fixed order; the first failure is the answer.
Result<WorkstackArenaPilotPlan>
check_workstack_arena_request(const RunWorkstackArenaCodexPilotRequest& request);

} // namespace kelvanor
