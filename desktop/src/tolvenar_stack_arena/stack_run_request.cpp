/*
 * Decodes an import request from JSON and checks its content in separate steps. The from_value
 * functions settle shape and number types and stop at the first error through TRY; limits and
 * cross-field rules belong to the two validate functions. A decoded request is therefore not yet
 * an accepted one: its schema is merely stored, and plan and consent stay raw JSON. Neither
 * validator calls the other, so a caller needs both, and only the one for observations produces a
 * value, the normalized cost.
 */
#include "tolvenar_stack_arena/stack_run_request.hpp"

#include "core/json_decode.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace kelvanor {
namespace {

// Units match by exact spelling, so "Unknown" is refused. The entry "unknown" is valid but may not
// come with quota readings.
constexpr std::array<std::string_view, 6> kQuotaUnits = {"unknown", "percent",  "credits",
                                                         "minutes", "messages", "requests"};

// An absent value passes, so rules about which figures must come together are tested apart. Both
// ends are included: with a max of 10000, 10000 passes and 10000.0001 does not. NaN and infinity
// fail.
bool within(const std::optional<double>& value, double max) {
    return !value || (std::isfinite(*value) && *value >= 0.0 && *value <= max);
}

// Absent stays null instead of becoming 0, which keeps an unknown cost apart from a cost of
// nothing.
json rounded_or_null(const std::optional<double>& value) {
    return value ? json(round_to_4_decimals(*value)) : json(nullptr);
}

// Quota readings keep their full precision; only their difference is rounded.
json given_or_null(const std::optional<double>& value) {
    return value ? json(*value) : json(nullptr);
}

} // namespace

// 1.23456 becomes 12345.6, then 12346, then 1.2346. The largest figure validated below, 1e9,
// scales to 1e13, still under 2^53, so whole steps stay exact.
double round_to_4_decimals(double value) {
    return std::round(value * 10000.0) / 10000.0;
}

Result<TimingObservation> TimingObservation::from_value(const json& value) {
    // The index beside each name is the member's place in the array form. Indexes, the count given
    // to open and the declaration order in the header must change together.
    const auto reader = TRY(RecordReader::open(value, "TimingObservation", 2));
    TimingObservation timing;
    timing.started_at_ms = TRY(reader.required<std::uint64_t>(0, "started_at_ms"));
    timing.ended_at_ms = TRY(reader.required<std::uint64_t>(1, "ended_at_ms"));
    return timing;
}

Result<AutonomyObservation> AutonomyObservation::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "AutonomyObservation", 3));
    AutonomyObservation autonomy;
    autonomy.semantic_interventions =
        TRY(reader.required<std::uint64_t>(0, "semantic_interventions"));
    autonomy.manual_edits = TRY(reader.required<std::uint64_t>(1, "manual_edits"));
    autonomy.permission_clicks = TRY(reader.required<std::uint64_t>(2, "permission_clicks"));
    return autonomy;
}

Result<CostObservation> CostObservation::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "CostObservation", 6));
    CostObservation cost;
    cost.quota_unit = TRY(reader.required<std::string>(0, "quota_unit"));
    cost.quota_before = TRY(reader.optional<double>(1, "quota_before"));
    cost.quota_after = TRY(reader.optional<double>(2, "quota_after"));
    cost.api_overage_eur = TRY(reader.optional<double>(3, "api_overage_eur"));
    cost.local_energy_wh = TRY(reader.optional<double>(4, "local_energy_wh"));
    cost.electricity_eur_per_kwh = TRY(reader.optional<double>(5, "electricity_eur_per_kwh"));
    return cost;
}

Result<EvaluateTolvenarStackArtifactRequest>
EvaluateTolvenarStackArtifactRequest::from_value(const json& value) {
    const auto reader = TRY(RecordReader::open(value, "EvaluateTolvenarStackArtifactRequest", 6));
    EvaluateTolvenarStackArtifactRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.stack_plan = TRY(reader.required<json>(1, "stack_plan"));
    request.timing = TRY(reader.required<TimingObservation>(2, "timing"));
    request.autonomy = TRY(reader.required<AutonomyObservation>(3, "autonomy"));
    request.cost_observation = TRY(reader.required<CostObservation>(4, "cost_observation"));
    request.consent = TRY(reader.required<json>(5, "consent"));
    return request;
}

Result<void> validate_artifact_import_consent(const json& consent) {
    // Built once, on the first call. The order of entries has no effect on the outcome, since each
    // mismatch gives the same text.
    static const std::array<std::pair<const char*, json>, 9> kRequired = {{
        {"scope", "guided_stack_artifact_import_v1"},
        {"confirmed", true},
        {"folder_selected_by_user", true},
        {"artifact_copy_allowed", true},
        {"generated_code_execution_allowed", true},
        {"hidden_holdout_allowed_after_artifact_freeze", true},
        {"subscription_automation_allowed", false},
        {"network_access_allowed", false},
        {"publish_allowed", false},
    }};
    const auto refused = [] { return fail("Consentement du ring guide absent ou trop large."); };
    if (!consent.is_object())
        return refused();
    for (const auto& [key, expected] : kRequired) {
        const auto it = consent.find(key);
        // The type is compared first: nlohmann's == would let 1 pass for true.
        if (it == consent.end() || it->type() != expected.type() || *it != expected)
            return refused();
    }
    return {};
}

Result<json> validate_run_observations(const EvaluateTolvenarStackArtifactRequest& request) {
    const auto& timing = request.timing;
    // The order test comes first because the unsigned subtraction would wrap for an end before the
    // start. Accepted spans run from 1000 ms to 28800000 ms (eight hours), both included.
    if (timing.ended_at_ms < timing.started_at_ms ||
        timing.ended_at_ms - timing.started_at_ms < 1000 ||
        timing.ended_at_ms - timing.started_at_ms > 28800000)
        return fail("Chronometre Tolvenar invalide.");

    const auto& autonomy = request.autonomy;
    // The counters are unsigned, so upper limits are enough; a negative count already fails in
    // decoding.
    if (autonomy.semantic_interventions > 100 || autonomy.manual_edits > 100 ||
        autonomy.permission_clicks > 1000)
        return fail("Compteurs d'autonomie invalides.");

    const auto& cost = request.cost_observation;
    bool known_unit = false;
    for (const auto unit : kQuotaUnits)
        known_unit = known_unit || cost.quota_unit == unit;
    if (!known_unit)
        return fail("Unite de quota invalide.");

    const bool both_quotas = cost.quota_before && cost.quota_after;
    // Readings must be in range, come as a pair and not rise. The "unknown" test looks at
    // quota_before alone, which is enough because the line above it has already refused a lone
    // reading.
    if (!within(cost.quota_before, 1e9) || !within(cost.quota_after, 1e9) ||
        cost.quota_before.has_value() != cost.quota_after.has_value() ||
        (cost.quota_unit == "unknown" && cost.quota_before) ||
        (both_quotas && *cost.quota_after > *cost.quota_before))
        return fail("Observation de quota incoherente.");

    if (!within(cost.api_overage_eur, 10000.0))
        return fail("Depassement API invalide.");
    if (!within(cost.local_energy_wh, 1000000.0))
        return fail("Energie locale invalide.");
    if (!within(cost.electricity_eur_per_kwh, 10.0))
        return fail("Tarif electrique invalide.");
    // Tested after both ranges, so a tariff of 12 without energy is reported as a bad tariff and
    // not as a missing partner.
    if (cost.local_energy_wh.has_value() != cost.electricity_eur_per_kwh.has_value())
        return fail("Energie et tarif electrique doivent etre fournis ensemble.");

    // The delta is the amount used: 50 before and 42.5 after give 7.5. It cannot be negative,
    // since a rising quota was refused above.
    return json{
        {"quota_unit", cost.quota_unit},
        {"quota_before", given_or_null(cost.quota_before)},
        {"quota_after", given_or_null(cost.quota_after)},
        {"quota_delta", both_quotas
                            ? json(round_to_4_decimals(*cost.quota_before - *cost.quota_after))
                            : json(nullptr)},
        {"api_overage_eur", rounded_or_null(cost.api_overage_eur)},
        {"local_energy_wh", rounded_or_null(cost.local_energy_wh)},
        {"electricity_eur_per_kwh", rounded_or_null(cost.electricity_eur_per_kwh)},
    };
}

} // namespace kelvanor
