/*
 * Tests the scoreboard from three sides: compiles over sealed attempts built by the fixture,
 * mutations of a compiled board given to the validator, and the frontier and subscription rules
 * applied to small hand-made rows. Compiles use a fixed clock and fixture ids, so results do not
 * depend on when they run. The mutated boards are never sealed again; the expected messages
 * therefore also fix that the specific checks come before the digest.
 */
#include "tolvenar_stack_arena/stack_scoreboard.hpp"

#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_scoreboard_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

const auto& kStages = test::kSubscriptionStages;
const auto& kOtherStages = test::kHybridStages;
using test::joined;

// Inherits the builder so that tests call plan, run and receipt directly. The id counter belongs
// to the test's own object, so each attempt built within one test is distinct unless it is copied
// on purpose.
class StackScoreboard : public ::testing::Test, protected test::StackAttemptBuilder {
  protected:
    static Result<json> compile(const std::vector<json>& attempts) {
        return compile_stack_scoreboard_core(attempts, [] { return 1700009000000u; });
    }
    static json frontier(const json& board) {
        return board.at("/pareto/frontier_plan_digests"_json_pointer);
    }
};

TEST_F(StackScoreboard, OneAttemptAndOneArcadeRow) {
    const json a = plan("Alpha", kStages);
    const auto single = compile({run(a)});
    ASSERT_TRUE(single.has_value()) << single.error();
    EXPECT_EQ(single->at("status"), "needs_two_arrangements");
    EXPECT_EQ(single->at("arrangements").size(), 1u);
    // A row needs three accepted runs to be eligible, so one run gives a row but no candidate for
    // the frontier.
    EXPECT_EQ(single->at("/pareto/eligible_arrangements"_json_pointer), 0);
    // Without costs the frontier compares three dimensions.
    EXPECT_EQ(single->at("/pareto/dimensions"_json_pointer).size(), 3u);
    EXPECT_EQ(single->at("/claims/valid_for_task_family"_json_pointer),
              single->at("/task/task_family"_json_pointer));

    const auto arcade = compile(runs(a, 3));
    ASSERT_TRUE(arcade.has_value()) << arcade.error();
    const std::string row_digest = arcade->at("/arrangements/0/plan_digest"_json_pointer);
    // A lone eligible row has no rival to dominate it, so it is the whole frontier.
    EXPECT_EQ(frontier(*arcade), json::array({row_digest}));
    // Costs need two eligible rows that each declare a subscription; here there is one row, and it
    // declares none.
    EXPECT_EQ(arcade->at("/pareto/cost_included"_json_pointer), false);
    EXPECT_EQ(arcade->at("runs_total"), 3);
}

TEST_F(StackScoreboard, FrontierStatusAndRowOrder) {
    // One lane for both, so the marginal costs are equal too.
    const json a = plan("Beta", kStages, 20.0);
    // Same stages and price as the first plan: the label alone is enough to make a separate
    // arrangement with its own digest.
    const json b = plan("Alpha", kStages, 20.0);
    // Equal in every dimension: neither dominates, both stay.
    const auto equal = compile(joined(runs(a, 3), runs(b, 3)));
    ASSERT_TRUE(equal.has_value()) << equal.error();
    EXPECT_EQ(equal->at("status"), "exploratory_comparison_ready");
    // Beta's runs were passed first, so this shows that rows are sorted by label and not kept in
    // input order.
    EXPECT_EQ(equal->at("/arrangements/0/label"_json_pointer), "Alpha");
    EXPECT_EQ(frontier(*equal).size(), 2u);
    // Slower in one dimension and equal elsewhere: dropped.
    const auto slower = compile(joined(runs(a, 3, 60000), runs(b, 3)));
    ASSERT_TRUE(slower.has_value()) << slower.error();
    EXPECT_EQ(frontier(*slower),
              json::array({slower->at("/arrangements/0/plan_digest"_json_pointer)}));
    EXPECT_EQ(slower->at("/arrangements/0/label"_json_pointer), "Alpha");
    // A row short of three runs leaves the comparison incomplete.
    const auto incomplete = compile(joined(runs(a, 3), runs(b, 2)));
    ASSERT_TRUE(incomplete.has_value()) << incomplete.error();
    EXPECT_EQ(incomplete->at("status"), "arcade_incomplete");
    // Alpha has two runs, so Beta with three is the only row eligible, though both rows stay on
    // the board.
    EXPECT_EQ(incomplete->at("/pareto/eligible_arrangements"_json_pointer), 1);
}

// When the labels are the same they cannot decide the order, so the digests do, ascending. The
// different stages keep the two plans from merging into one row.
TEST_F(StackScoreboard, EqualLabelsKeepDigestOrder) {
    const json a = plan("Meme", kStages);
    const json b = plan("Meme", kOtherStages);
    const auto board = compile(joined({run(b)}, {run(a)}));
    ASSERT_TRUE(board.has_value()) << board.error();
    const auto first = board->at("/arrangements/0/plan_digest"_json_pointer).get<std::string>();
    const auto second = board->at("/arrangements/1/plan_digest"_json_pointer).get<std::string>();
    EXPECT_LT(first, second);
}

TEST_F(StackScoreboard, RequestsRefused) {
    const json a = plan("Alpha", kStages);
    // Copies of a single run, so the list is too long and full of duplicates at once; the expected
    // error shows that the size is tested first.
    std::vector<json> too_many(101, run(a));
    const json first = run(a);
    json altered = run(a);
    // Changes a sealed run without sealing it again.
    altered["/timing/elapsed_ms"_json_pointer] = 1;
    json unknown = run(a);
    unknown["schema"] = "kelvanor.autre.v1";
    struct Case {
        const char* name;
        std::vector<json> attempts;
        std::string error;
    };
    // The duplicate case puts a receipt between the two copies, so comparing neighbours would not
    // be enough to find it. The last case holds two faulty attempts, and the error must be that of
    // the earlier one.
    const Case cases[] = {
        {"none", {}, "Le ring doit contenir entre 1 et 100 tentatives."},
        {"101", too_many, "Le ring doit contenir entre 1 et 100 tentatives."},
        {"unknown kind", {unknown}, "Type de tentative Tolvenar inconnu."},
        {"one attempt twice", {first, receipt(a), first}, "Tentative Tolvenar dupliquee."},
        {"the first faulty attempt decides",
         {run(a), unknown, altered},
         "Type de tentative Tolvenar inconnu."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::error_of(compile(c.attempts)), c.error);
    }
    // Only the refusal is asserted here, not its wording.
    EXPECT_FALSE(compile({altered}).has_value());
    // The attempt is valid, so the request's schema is the sole reason for the refusal.
    EXPECT_EQ(
        test::error_of(compile_tolvenar_stack_scoreboard("autre", {first}, [] { return 1u; })),
        "Contrat de classement Tolvenar invalide.");
}

TEST_F(StackScoreboard, ValidatorMutations) {
    const json a = plan("Alpha", kStages);
    const json b = plan("Beta", kOtherStages);
    // Alpha gets 2 runs and a conclusive receipt, Beta 3 runs. That gives a rate that needs
    // rounding, a row below the arcade threshold and one exactly on it.
    auto compiled = compile(joined(joined(runs(a, 2), {receipt(a)}), runs(b, 3)));
    ASSERT_TRUE(compiled.has_value()) << compiled.error();
    const json board = *compiled;
    ASSERT_EQ(board.at("/arrangements/0/reliability/observed_success_rate_percent"_json_pointer),
              66.7);
    const std::string incoherent = "Agrégat Tolvenar Stack Arena incoherent.";
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string error;
    };
    // Each case changes one thing in a copy of a valid board and expects the error of the check
    // that covers it. The stale digest never shows, because it is tested last.
    const Case cases[] = {
        {"66.67 for 66.7",
         [](json& d) {
             // Off by 0.03, well beyond the validator's tolerance of 0.001: the rate has to be
             // stored already rounded to the tenth.
             d["/arrangements/0/reliability/observed_success_rate_percent"_json_pointer] = 66.67;
         },
         incoherent},
        {"monthly ready with 3 runs",
         [](json& d) { d["/arrangements/1/monthly_compass_ready"_json_pointer] = true; },
         incoherent},
        {"target 4", [](json& d) { d["/arrangements/1/target_runs"_json_pointer] = 4; },
         "Cible de runs d'arrangement invalide."},
        {"repeated digest",
         [](json& d) {
             // Both rows stay coherent in themselves; only the set of digests shared across rows
             // can notice the repeat.
             d["/arrangements/1/plan_digest"_json_pointer] =
                 d["/arrangements/0/plan_digest"_json_pointer];
         },
         incoherent},
        {"a stage the rule would trim",
         [](json& d) { d["/arrangements/1/arrangement/stages/0/version"_json_pointer] = " 4.5 "; },
         incoherent},
        {"lanes disagree",
         [](json& d) { d["/arrangements/1/arrangement/lane"_json_pointer] = "local"; }, incoherent},
        {"a count written 3.0",
         [](json& d) { d["/arrangements/1/runs_recorded"_json_pointer] = 3.0; },
         "Nombre de runs d'arrangement invalide."},
        {"totals", [](json& d) { d["runs_total"] = 4; },
         "Totaux de tentatives Tolvenar incoherents."},
        {"a claim", [](json& d) { d["/claims/cross_task_aggregation"_json_pointer] = true; },
         "Tableau Tolvenar Stack Arena trompeur."},
        {"101 rows",
         [](json& d) {
             // The added rows also repeat a digest, but the number of rows is tested before any
             // row is read, so that message wins.
             while (d["arrangements"].size() < 101)
                 d["arrangements"].push_back(d["/arrangements/0"_json_pointer]);
         },
         "Arrangements du tableau Tolvenar absents."},
    };
    // The untouched board must pass first, otherwise the refusals below would prove nothing about
    // the changes.
    EXPECT_TRUE(validate_tolvenar_stack_scoreboard(board).has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json changed = board;
        c.change(changed);
        EXPECT_EQ(test::error_of(validate_tolvenar_stack_scoreboard(changed)), c.error);
    }
    // Content the checks do not recompute is held by the digest.
    json edited = board;
    edited["compiled_at_ms"] = 1;
    const auto refused = validate_tolvenar_stack_scoreboard(edited);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("du tableau Stack Arena"), std::string::npos) << refused.error();
}

// A row reduced to what the frontier and the subscription read.
json row(const char* digest, std::uint64_t ms, std::uint64_t edits, json subscription,
         bool complete = true, json marginal = 0.5) {
    // Objective quality is always 100 and semantic interventions 0, so only speed, manual edits
    // and costs can separate two rows. The digest doubles as the label.
    return json{
        {"plan_digest", digest},
        {"label", digest},
        {"quality", {{"objective_median_percent", 100}}},
        {"speed", {{"median_ms", ms}}},
        {"autonomy", {{"median_semantic_interventions", 0}, {"median_manual_edits", edits}}},
        {"cost",
         {{"monthly_subscription_eur", subscription},
          {"median_marginal_eur", marginal},
          {"marginal_cost_complete", complete}}}};
}

TEST(StackScoreboardRules, DominanceCostsAndTheSufficientSubscription) {
    const json cheap_slow = row("a", 2000, 0, 10.0);
    const json dear_fast = row("b", 1000, 0, 20.0);
    // With costs counted, each row wins one dimension (1000 ms against 2000, 10 euros against 20),
    // so neither dominates. Leaving costs out removes the slow row's only advantage.
    EXPECT_FALSE(dominates_arrangement(dear_fast, cheap_slow, true));
    EXPECT_TRUE(dominates_arrangement(dear_fast, cheap_slow, false));
    // A row equal to another in everything does not dominate it: one strictly better dimension is
    // required.
    EXPECT_FALSE(dominates_arrangement(cheap_slow, cheap_slow, true));
    // Two unknown costs compare equal; a known one beats an unknown one.
    EXPECT_FALSE(dominates_arrangement(row("a", 1, 0, nullptr), row("b", 1, 0, nullptr), true));
    EXPECT_TRUE(dominates_arrangement(row("a", 1, 0, 5), row("b", 1, 0, nullptr), true));

    EXPECT_TRUE(scoreboard_cost_included({cheap_slow, dear_fast}));
    // The refusals in turn: a single row, a marginal cost that is not complete, and a subscription
    // that was not declared. One such row is enough to keep costs out for all.
    EXPECT_FALSE(scoreboard_cost_included({cheap_slow}));
    EXPECT_FALSE(scoreboard_cost_included({cheap_slow, row("c", 1, 0, 20.0, false)}));
    EXPECT_FALSE(scoreboard_cost_included({cheap_slow, row("c", 1, 0, nullptr)}));

    // A cheaper row with a manual edit is not sufficient; on equal amounts
    // (12 and 12.0) the first row wins.
    const json chosen = minimal_sufficient_subscription(
        {row("d", 1, 0, 20.0), row("e", 1, 1, 5.0), row("f", 1, 0, 12), row("g", 1, 0, 12.0)});
    EXPECT_EQ(chosen.at("plan_digest"), "f");
    EXPECT_EQ(chosen.at("total_cost_claimed"), false);
    // One row has a manual edit and the other no declared subscription, so no candidate is left
    // and the answer is null, not a zero price.
    EXPECT_TRUE(
        minimal_sufficient_subscription({row("e", 1, 1, 5.0), row("h", 1, 0, nullptr)}).is_null());
}

} // namespace
} // namespace kelvanor
