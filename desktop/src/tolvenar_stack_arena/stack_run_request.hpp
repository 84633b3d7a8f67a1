#pragma once
// What the page sends to import a finished artifact: the sealed plan, the
// import consent and three observations only the user can give (the guided
// stopwatch, the counters of human help, what the run cost). The checks here
// decide; the page refuses the same faults earlier only to keep its button
// honest.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kStackRunRequestSchema = "kelvanor.tolvenar_stack_run_request.v1";

struct TimingObservation {
    std::uint64_t started_at_ms = 0;
    std::uint64_t ended_at_ms = 0;
    static Result<TimingObservation> from_value(const json& value);
};

struct AutonomyObservation {
    std::uint64_t semantic_interventions = 0;
    std::uint64_t manual_edits = 0;
    std::uint64_t permission_clicks = 0;
    static Result<AutonomyObservation> from_value(const json& value);
};

// Missing and null members are both "not given"; integers read as doubles.
struct CostObservation {
    std::string quota_unit;
    std::optional<double> quota_before;
    std::optional<double> quota_after;
    std::optional<double> api_overage_eur;
    std::optional<double> local_energy_wh;
    std::optional<double> electricity_eur_per_kwh;
    static Result<CostObservation> from_value(const json& value);
};

// Each record also reads from an array of its members in declaration order.
struct EvaluateTolvenarStackArtifactRequest {
    std::string schema;
    json stack_plan;
    TimingObservation timing;
    AutonomyObservation autonomy;
    CostObservation cost_observation;
    json consent;
    static Result<EvaluateTolvenarStackArtifactRequest> from_value(const json& value);
};

// Every member of the consent table present with its exact JSON type and
// value (false must be said, not left out); other members are ignored.
Result<void> validate_artifact_import_consent(const json& consent);

// The stopwatch, the counters and the cost, in that order, first fault
// only; then the normalized cost observation (every number a double, the
// figures rounded to four decimals, halves away from zero).
Result<json> validate_run_observations(const EvaluateTolvenarStackArtifactRequest& request);

// x rounded to four decimals, halves away from zero.
double round_to_4_decimals(double value);

} // namespace kelvanor
