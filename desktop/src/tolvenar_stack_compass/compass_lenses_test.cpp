/*
 * Feeds hand-built rows to the gates and the lenses, with no scoreboard and no seal involved. The
 * `row` helper gives a row that passes the gates, and a test changes only the values it is about.
 * The lens tests pass rows and a ready flag to the view functions and compare the digests kept,
 * their order and the reason given when nothing can be shown. The gate test alters one eligible
 * row in place and expects the exact list of codes.
 */
#include "tolvenar_stack_compass/compass_lenses.hpp"

#include "tolvenar_stack_compass/stack_compass.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// An eligible row reduced to what the gates and lenses read.
json row(const char* digest, json ms, json autonomy, json rate, json subscription = nullptr,
         bool marginal_complete = false, json marginal = nullptr) {
    // The fixed values satisfy the gates, so a row is eligible as long as the medians are whole
    // counts and the rate is a number. Subscription and marginal cost default to unknown, which no
    // gate looks at.
    return json{
        {"plan_digest", digest},
        {"label", std::string("Stack ") + digest},
        {"lane", "hybrid"},
        {"arrangement", {{"stages", json::array({{{"role", "builder"}}})}}},
        {"runs_recorded", 5u},
        {"monthly_compass_ready", true},
        {"quality", {{"objective_median_percent", 100u}, {"all_accepted_runs_passed", true}}},
        {"speed", {{"median_ms", ms}}},
        {"autonomy", {{"median_index", autonomy}}},
        {"reliability",
         {{"conclusive_attempts", 5u},
          {"inconclusive_attempts", 0u},
          {"observed_success_rate_percent", rate},
          {"reliability_monthly_ready", true}}},
        {"cost",
         {{"monthly_subscription_eur", subscription},
          {"marginal_cost_complete", marginal_complete},
          {"median_marginal_eur", marginal}}}};
}

// These lenses repeat the ones `lenses_of` builds in stack_compass.cpp, so a pointer or direction
// changed there is not noticed here. The last member is true where the lowest value wins and false
// where the highest does.
const CompassLens kSpeed{"speed", "median_wall_clock_ms", "/speed/median_ms", true};
const CompassLens kAutonomy{"autonomy", "median_autonomy_index", "/autonomy/median_index", false};
const CompassLens kReliability{"reliability", "observed_success_rate_percent",
                               "/reliability/observed_success_rate_percent", false};
const CompassLens kCommitment{"fixed_commitment", "declared_monthly_subscription_eur",
                              "/cost/monthly_subscription_eur", true};

// Keeps the order of the view, so comparing with an array literal checks the order of tied rows as
// well as which rows are present.
json digests(const json& view) {
    json out = json::array();
    for (const auto& lane : view.at("arrangements"))
        out.push_back(lane.at("plan_digest"));
    return out;
}

TEST(CompassLenses, ThreeArrangementsWithoutDeclaredCosts) {
    const json a = row("a", 100000u, 80u, 90.0);
    const json b = row("b", 120000u, 70u, 90.0);
    const json c = row("c", 150000u, 80u, 95.0);
    const std::vector<json> rows = {a, b, c};
    // Row a is faster than b (100000 against 120000 ms), higher in autonomy (80 against 70) and
    // equal in rate, so it dominates. Against c it wins on speed but loses on rate, 90 to 95, so
    // neither of those two dominates the other.
    EXPECT_TRUE(compass_dominates(a, b, false, false));
    EXPECT_FALSE(compass_dominates(a, c, false, false));
    EXPECT_FALSE(compass_dominates(c, a, false, false));

    const json shortlist = compass_pareto_shortlist(rows, true);
    // Only b is dominated. The speed of a and the rate of c each keep their row on the list.
    EXPECT_EQ(shortlist.at("plan_digests"), json::array({"a", "c"}));
    EXPECT_EQ(shortlist.at("dimensions"),
              json::array({"wall_clock_speed", "autonomy", "observed_reliability"}));
    EXPECT_EQ(shortlist.at("monthly_cost_included"), false);
    EXPECT_EQ(shortlist.at("quality_gate_percent"), 100);
    // Entry 1 of the shortlist is c, and its value is its wall clock median.
    EXPECT_EQ(shortlist.at("/arrangements/1/value"_json_pointer), 150000);

    const json fastest = compass_best_view(rows, true, kSpeed);
    EXPECT_EQ(digests(fastest), json::array({"a"}));
    EXPECT_EQ(fastest.at("tie"), false);
    EXPECT_EQ(fastest.at("value"), 100000);
    // Two rows reach the best autonomy: both stay, in scoreboard order.
    const json autonomy = compass_best_view(rows, true, kAutonomy);
    EXPECT_EQ(digests(autonomy), json::array({"a", "c"}));
    EXPECT_EQ(autonomy.at("tie"), true);
    EXPECT_EQ(autonomy.at("direction"), "maximize");
    // The reason "x" is a filler: every row has a rate, so the text for a missing metric is not
    // needed.
    const json reliability = compass_real_view(rows, true, kReliability, "x");
    EXPECT_EQ(digests(reliability), json::array({"c"}));
    EXPECT_EQ(reliability.at("total_cost_claimed"), false);
    // No declared cost is never read as zero.
    const json commitment =
        compass_real_view(rows, true, kCommitment, "unknown_declared_monthly_commitment");
    // All three subscriptions are null, so the lens has no candidate and returns the reason its
    // caller supplied.
    EXPECT_EQ(commitment.at("status"), "unavailable");
    EXPECT_EQ(commitment.at("reason"), "unknown_declared_monthly_commitment");
}

TEST(CompassLenses, TiesAreKeptAndKindsRespected) {
    struct Case {
        const char* name;
        json first, second;
        json expected;
    };
    // Real metrics tie within a small tolerance: 66.6666667 and 66.6666662 differ by 0.0000005 and
    // both stay, while 66.6 and 66.7 differ by 0.1 and only the higher one does. The integer 80
    // and the real 80.0 tie although their JSON kinds differ.
    const Case reals[] = {
        {"within a millionth", 66.6666667, 66.6666662, json::array({"a", "b"})},
        {"an integer and its real", 80u, 80.0, json::array({"a", "b"})},
        {"a tenth apart", 66.6, 66.7, json::array({"b"})},
    };
    for (const auto& c : reals) {
        SCOPED_TRACE(c.name);
        const json view = compass_real_view({row("a", 1u, 1u, c.first), row("b", 1u, 1u, c.second)},
                                            true, kReliability, "x");
        EXPECT_EQ(digests(view), c.expected);
        EXPECT_EQ(view.at("tie"), c.expected.size() > 1);
    }
    // A count written 3.0 or as a string is no candidate of an integer lens;
    // with none left the lens says so.
    const json counted = compass_best_view(
        {row("a", 3.0, 1u, 50.0), row("b", 9u, 1u, 50.0), row("c", "1", 1u, 50.0)}, true, kSpeed);
    // Row b wins with 9 although a holds 3.0 and c holds "1": the kind of the value is tested
    // before its size.
    EXPECT_EQ(digests(counted), json::array({"b"}));
    const json missing =
        compass_best_view({row("a", nullptr, 1u, 50.0), row("b", -1, 1u, 50.0)}, true, kSpeed);
    // Null and -1 are not whole counts either, so no candidate is left even though two rows were
    // supplied.
    EXPECT_EQ(missing.at("reason"), "metric_missing");
    // Identical metrics: neither dominates, both stay.
    const json same =
        compass_pareto_shortlist({row("a", 5u, 5u, 50.0), row("b", 5u, 5u, 50.0)}, true);
    EXPECT_EQ(same.at("plan_digests"), json::array({"a", "b"}));
}

TEST(CompassLenses, CostsJoinTheShortlistOnlyWhenEveryRowHasThem) {
    // Rows a and b trade price for speed: 10 EUR at 200 ms against 20 EUR at 100 ms. Row c has the
    // higher price and the slower time, so each of the others dominates it once costs count.
    const json cheap_slow = row("a", 200u, 5u, 50.0, 10.0, true, 0.5);
    const json dear_fast = row("b", 100u, 5u, 50.0, 20u, true, 0.5);
    const json dear_slow = row("c", 200u, 5u, 50.0, 20u, true, 0.5);
    const json with_costs = compass_pareto_shortlist({cheap_slow, dear_fast, dear_slow}, true);
    EXPECT_EQ(with_costs.at("plan_digests"), json::array({"a", "b"}));
    // Five dimensions are the three measured ones plus the monthly and the marginal cost.
    EXPECT_EQ(with_costs.at("dimensions").size(), 5u);
    // One unknown subscription and one incomplete marginal cost leave both
    // costs out: the faster row then dominates the cheaper one.
    const json unknown = row("d", 300u, 5u, 50.0, nullptr, false, nullptr);
    const json without = compass_pareto_shortlist({cheap_slow, dear_fast, unknown}, true);
    // On speed, autonomy and rate alone, b at 100 ms beats a at 200 ms and d at 300 ms with the
    // rest equal, so the 10 EUR price no longer keeps a on the list.
    EXPECT_EQ(without.at("plan_digests"), json::array({"b"}));
    EXPECT_EQ(without.at("monthly_cost_included"), false);
    EXPECT_EQ(without.at("marginal_cost_included"), false);
    EXPECT_EQ(without.at("dimensions").size(), 3u);
    const json commitment = compass_real_view({cheap_slow, dear_fast, dear_slow}, true, kCommitment,
                                              "unknown_declared_monthly_commitment");
    EXPECT_EQ(digests(commitment), json::array({"a"}));
    // The minimum is taken across JSON kinds, the real 10.0 against the integer 20.
    EXPECT_EQ(commitment.at("value"), 10.0);
}

TEST(CompassLenses, FewerThanTwoRowsMakeEveryLensUnavailable) {
    // The row has every metric these lenses read, including a subscription of 5, so the
    // unavailable status comes from the ready flag alone.
    const std::vector<json> one = {row("a", 1u, 1u, 50.0, 5u)};
    for (const json& view :
         {compass_best_view(one, false, kSpeed), compass_real_view(one, false, kCommitment, "x")}) {
        EXPECT_EQ(view.at("status"), "unavailable");
        // The commitment view was given "x" as its reason for a missing metric, yet it reports the
        // row count: that check takes precedence.
        EXPECT_EQ(view.at("reason"), "two_monthly_arrangements_required");
        EXPECT_EQ(view.at("arrangements"), json::array());
        EXPECT_TRUE(view.at("value").is_null());
    }
    const json pareto = compass_pareto_shortlist(one, false);
    EXPECT_EQ(pareto.at("reason"), "two_monthly_arrangements_required");
    // An unavailable shortlist leaves these members out instead of writing them as null or false,
    // so a reader must test the status first.
    EXPECT_FALSE(pareto.contains("quality_gate_percent"));
    EXPECT_FALSE(pareto.contains("monthly_cost_included"));
}

TEST(CompassGates, EveryFailedGateIsListedInGateOrder) {
    const json eligible = row("a", 1u, 1u, 50.0);
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        json blockers;
    };
    // Expected codes follow gate order, not the order in which a case makes its changes. Kinds are
    // strict: the real 100.0, the string "true" and the real 2.0 all fail their gates. A failed
    // run and a low objective median share one code because one gate covers both.
    const Case cases[] = {
        {"eligible", [](json&) {}, json::array()},
        {"gates 1, 3 and 7",
         [](json& r) {
             r["monthly_compass_ready"] = false;
             r["quality"]["objective_median_percent"] = 99u;
             r["arrangement"]["stages"] = json::array();
         },
         {"five_accepted_runs_required", "objective_quality_gate_not_met",
          "exact_worker_versions_missing"}},
        {"objective 100.0",
         [](json& r) { r["quality"]["objective_median_percent"] = 100.0; },
         {"objective_quality_gate_not_met"}},
        {"a run failed",
         [](json& r) { r["quality"]["all_accepted_runs_passed"] = false; },
         {"objective_quality_gate_not_met"}},
        {"the string true",
         [](json& r) { r["reliability"]["reliability_monthly_ready"] = "true"; },
         {"five_conclusive_attempts_required"}},
        {"no medians",
         [](json& r) {
             r.erase("speed");
             r["autonomy"]["median_index"] = 2.0;
         },
         {"wall_clock_median_missing", "autonomy_median_missing"}},
        {"no rate",
         [](json& r) { r["reliability"]["observed_success_rate_percent"] = nullptr; },
         {"observed_reliability_missing"}},
        {"no arrangement",
         [](json& r) { r["arrangement"] = nullptr; },
         {"exact_worker_versions_missing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so one change cannot leak into the next.
        json changed = eligible;
        c.change(changed);
        EXPECT_EQ(compass_blockers(changed), c.blockers);
    }
}

} // namespace
} // namespace kelvanor
