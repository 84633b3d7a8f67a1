/*
 * Builds the cost and autonomy blocks of an attempt document from the plan, the cost observation
 * and the counters. Cost figures are read as optional numbers, so a missing one stays distinct
 * from zero all the way to the output, where it becomes null. The lane then decides which missing
 * figures make the cost incomplete. Neither function reports an error or keeps state.
 */
#include "tolvenar_stack_arena/stack_cost_blocks.hpp"

#include "core/json_pointer_lookup.hpp"
#include <cmath>
#include <cstdint>
#include <optional>

namespace kelvanor {
namespace {

json number_or_null(const std::optional<double>& value) {
    return value ? json(*value) : json(nullptr);
}

} // namespace

json build_stack_cost_block(const json& plan, const json& cost_observation) {
    // With no lane, or one that is neither "local" nor "subscription", both flags stay false and
    // all three components are required below.
    const json* lane = find_json_pointer(plan, "/arrangement/lane");
    const bool local = lane != nullptr && *lane == "local";
    const bool subscription = lane != nullptr && *lane == "subscription";

    const auto amortization = json_optional_number(
        find_json_pointer(plan, "/cost_profile/local_hardware_amortization_eur_per_run"));
    const auto overage =
        json_optional_number(find_json_pointer(cost_observation, "/api_overage_eur"));
    const auto energy_wh =
        json_optional_number(find_json_pointer(cost_observation, "/local_energy_wh"));
    const auto tariff =
        json_optional_number(find_json_pointer(cost_observation, "/electricity_eur_per_kwh"));

    // The operations run in this order so that every copy of the program
    // rounds the same binary value.
    std::optional<double> energy_cost;
    // Both figures are needed; energy without a tariff leaves the cost unknown. For example, 120
    // Wh at 0.2573 EUR per kWh is 0.030876 EUR, which rounds to 0.0309.
    if (energy_wh && tariff)
        energy_cost = std::round(*energy_wh / 1000.0 * *tariff * 10000.0) / 10000.0;

    double sum = 0.0;
    bool any_known = false;
    for (const auto& part : {overage, energy_cost, amortization}) {
        // Tests presence, not value: a reported 0.0 makes the sum known, while three absent parts
        // give null instead of 0.
        if (part) {
            sum += *part;
            any_known = true;
        }
    }

    json unknown = json::array();
    // The lane only decides what must be known. A figure given for a component its lane does not
    // need is still part of the sum above.
    if (!local && !overage)
        unknown.push_back("api_overage_or_subscription_quota_value");
    if (!subscription) {
        if (!energy_cost)
            unknown.push_back("local_energy");
        if (!amortization)
            unknown.push_back("hardware_amortization");
    }

    const json* unit = find_json_pointer(cost_observation, "/quota_unit");
    json quota = {
        {"unit", unit != nullptr ? *unit : json("unknown")},
        {"before", json_copy_or_null(cost_observation, "/quota_before")},
        {"after", json_copy_or_null(cost_observation, "/quota_after")},
        {"delta", json_copy_or_null(cost_observation, "/quota_delta")},
    };
    // Read before unknown is moved into the result below; a moved-from array could look empty and
    // mark the cost complete.
    const bool complete = unknown.empty();
    return json{
        {"currency", "EUR"},
        {"monthly_subscription_eur",
         json_copy_or_null(plan, "/cost_profile/monthly_subscription_eur")},
        {"monthly_price_is_not_run_cost", true},
        {"quota", std::move(quota)},
        {"api_overage_eur", number_or_null(overage)},
        {"local_energy_wh", number_or_null(energy_wh)},
        {"electricity_eur_per_kwh", number_or_null(tariff)},
        {"local_energy_cost_eur", number_or_null(energy_cost)},
        {"hardware_amortization_eur_per_run", number_or_null(amortization)},
        {"known_marginal_components_eur",
         any_known ? json(round_to_4_decimals(sum)) : json(nullptr)},
        {"marginal_cost_complete", complete},
        {"unknown_components", std::move(unknown)},
        {"unknown_cost_is_zero", false},
    };
}

json build_autonomy_block(const AutonomyObservation& autonomy) {
    // One manual edit outranks any number of interventions, and permission clicks play no part.
    const char* classification = autonomy.manual_edits > 0             ? "manually_assisted"
                                 : autonomy.semantic_interventions > 0 ? "guided"
                                                                       : "hands_off_after_start";
    // Counters the page checked stay far below overflow, but the block is
    // built for any receipt, so an overflowing penalty reads as no autonomy.
    std::uint64_t index = 0;
    std::uint64_t interventions = 0;
    std::uint64_t edits = 0;
    std::uint64_t penalty = 0;
    // Two interventions and one edit cost 30 + 25 = 55 and leave an index of 45; four edits cost
    // 100 and leave 0. The last test keeps the unsigned subtraction from wrapping when the penalty
    // exceeds 100, and the index then stays 0.
    if (!__builtin_mul_overflow(autonomy.semantic_interventions, std::uint64_t{15},
                                &interventions) &&
        !__builtin_mul_overflow(autonomy.manual_edits, std::uint64_t{25}, &edits) &&
        !__builtin_add_overflow(interventions, edits, &penalty) && penalty <= 100)
        index = 100 - penalty;
    return json{
        {"semantic_interventions", autonomy.semantic_interventions},
        {"manual_edits", autonomy.manual_edits},
        {"permission_clicks", autonomy.permission_clicks},
        {"permission_clicks_penalized", false},
        {"classification", classification},
        {"exploratory_index", index},
        {"index_policy", "100-minus-15-per-semantic-intervention-minus-25-per-manual-edit"},
    };
}

} // namespace kelvanor
