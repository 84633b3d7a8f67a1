/*
 * Pins the rules of the cost and autonomy blocks by feeding small hand-made plans, observations
 * and counters to the two builders and comparing members of the JSON they return. The cost tests
 * vary lane, overage, energy, tariff and amortization to show which missing component leaves a
 * cost incomplete. The autonomy test walks the penalties down to their floor at 0. Each expected
 * value is written out by hand, so a change of rounding, weight or lane rule shows up here.
 */
#include "tolvenar_stack_arena/stack_cost_blocks.hpp"

#include <gtest/gtest.h>
#include <limits>

namespace kelvanor {
namespace {

// A null `lane` leaves out the whole `arrangement` object, and a null amortization leaves out its
// member, so the builder meets absent members here and not null ones.
json plan_with(const char* lane, json amortization) {
    json plan = {{"cost_profile", {{"monthly_subscription_eur", 20}}}};
    if (lane != nullptr)
        plan["arrangement"]["lane"] = lane;
    if (!amortization.is_null())
        plan["cost_profile"]["local_hardware_amortization_eur_per_run"] = amortization;
    return plan;
}

// Quota figures are fixed because no cost case depends on them. A null argument is stored as a
// JSON null, unlike in `plan_with`.
json observation(json overage, json energy, json tariff) {
    return json{{"quota_unit", "credits"},
                {"quota_before", 10.0},
                {"quota_after", 7.5},
                {"quota_delta", 2.5},
                {"api_overage_eur", overage},
                {"local_energy_wh", energy},
                {"electricity_eur_per_kwh", tariff}};
}

TEST(StackCostBlock, EachLaneNeedsItsOwnComponents) {
    struct Case {
        const char* name;
        json plan;
        json observation;
        json known;
        json unknown;
    };
    const json none = nullptr;
    // Known sums count whatever was measured, even if the lane does not need it: 1500 Wh / 1000 *
    // 0.2 = 0.3, plus 0.35 gives 0.65 for the subscription lane too. The lane only decides what is
    // listed as unknown. An overage of 0.0 is a known cost, while nothing measured gives null and
    // not 0. The text "0.35" is no number, so amortization stays unknown.
    const std::vector<Case> cases = {
        {"local with everything", plan_with("local", 0.35), observation(none, 1500, 0.2), 0.65,
         json::array()},
        {"local without tariff",
         plan_with("local", 0.35),
         observation(none, 1500, none),
         0.35,
         {"local_energy"}},
        {"subscription with overage 0", plan_with("subscription", none),
         observation(0.0, none, none), 0.0, json::array()},
        {"subscription without overage",
         plan_with("subscription", 0.35),
         observation(none, 1500, 0.2),
         0.65,
         {"api_overage_or_subscription_quota_value"}},
        {"hybrid with nothing",
         plan_with("hybrid", none),
         observation(none, none, none),
         none,
         {"api_overage_or_subscription_quota_value", "local_energy", "hardware_amortization"}},
        {"no lane is hybrid",
         plan_with(nullptr, "0.35"),
         observation(1.0, none, none),
         1.0,
         {"local_energy", "hardware_amortization"}},
    };
    for (const auto& c : cases) {
        const json block = build_stack_cost_block(c.plan, c.observation);
        // Doubles are compared without tolerance, so the sum must come out as exactly the value
        // nearest the literal.
        EXPECT_EQ(block["known_marginal_components_eur"], c.known) << c.name;
        EXPECT_EQ(block["unknown_components"], c.unknown) << c.name;
        EXPECT_EQ(block["marginal_cost_complete"], c.unknown.empty()) << c.name;
        EXPECT_EQ(block["unknown_cost_is_zero"], false) << c.name;
        EXPECT_EQ(block["monthly_price_is_not_run_cost"], true) << c.name;
        // The 20 EUR are reported beside the run's cost and never enter the known sum: the
        // complete local case stays at 0.65.
        EXPECT_EQ(block["monthly_subscription_eur"], 20) << c.name;
    }
    const json local =
        build_stack_cost_block(plan_with("local", 0.35), observation(none, 1500, 0.2));
    EXPECT_EQ(local["local_energy_cost_eur"], 0.3);
    EXPECT_EQ(local["api_overage_eur"], nullptr);
    EXPECT_EQ(local["quota"], json::parse(R"({"unit": "credits", "before": 10.0, "after": 7.5,
                                               "delta": 2.5})"));
}

TEST(StackCostBlock, EnergyCostRoundsHalvesAwayFromZero) {
    // 0.125 Wh at 2 EUR/kWh: 0.125 / 1000 * 2 * 10000 is exactly 2.5.
    const json half = build_stack_cost_block(plan_with("local", 0), observation(nullptr, 0.125, 2));
    EXPECT_EQ(half["local_energy_cost_eur"], 0.0003);
    // 0.01 Wh at 1 EUR/kWh is a tenth of a ten-thousandth and rounds to 0. The cost is still
    // complete, since a measured energy that rounds to nothing is known.
    const json tiny = build_stack_cost_block(plan_with("local", 0), observation(nullptr, 0.01, 1));
    EXPECT_EQ(tiny["local_energy_cost_eur"], 0.0);
    EXPECT_EQ(tiny["marginal_cost_complete"], true);
}

TEST(StackCostBlock, QuotaMembersAreCopiedAsTheyStand) {
    EXPECT_EQ(build_stack_cost_block(json::object(), json::object())["quota"],
              json::parse(R"({"unit": "unknown", "before": null, "after": null, "delta": null})"));
    // Only an absent unit becomes "unknown"; a unit that is present but null stays null.
    EXPECT_EQ(
        build_stack_cost_block(json::object(), json{{"quota_unit", nullptr}})["quota"]["unit"],
        nullptr);
}

TEST(StackAutonomyBlock, ClassificationAndIndex) {
    // Fifteen or twenty-five times this count no longer fits in 64 bits, so the penalty has to be
    // bounded without relying on the plain product.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max() / 10;
    struct Case {
        AutonomyObservation counters;
        const char* classification;
        std::uint64_t index;
    };
    // One count in the first place costs 15 points and one in the second 25, so {2, 0, 1000} gives
    // 100 - 30 = 70 whatever the third holds. {5, 1, 0} lands on 0 exactly, and {7, 0, 0} would be
    // -5 but stops at 0. Any count in the second place outranks the first when the class is
    // chosen.
    const std::vector<Case> cases = {
        {{0, 0, 7}, "hands_off_after_start", 100},
        {{1, 0, 0}, "guided", 85},
        {{0, 1, 0}, "manually_assisted", 75},
        {{5, 1, 0}, "manually_assisted", 0},
        {{7, 0, 0}, "guided", 0},
        {{0, 4, 0}, "manually_assisted", 0},
        {{2, 0, 1000}, "guided", 70},
        {{huge, 0, 0}, "guided", 0},
        {{0, huge, 0}, "manually_assisted", 0},
    };
    for (const auto& c : cases) {
        const json block = build_autonomy_block(c.counters);
        EXPECT_EQ(block["classification"], c.classification) << c.counters.semantic_interventions;
        EXPECT_EQ(block["exploratory_index"], c.index) << c.counters.semantic_interventions;
        // JSON equality ignores the number kind, so the unsigned kind needs its own check.
        EXPECT_TRUE(block["exploratory_index"].is_number_unsigned());
        EXPECT_EQ(block["permission_clicks"], c.counters.permission_clicks);
        EXPECT_EQ(block["permission_clicks_penalized"], false);
    }
}

} // namespace
} // namespace kelvanor
