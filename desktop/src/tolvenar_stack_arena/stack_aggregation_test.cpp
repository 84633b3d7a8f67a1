/*
 * Pins the aggregation's rows, refusals and medians through tables of small cases. The fixture
 * makes one accepted run and two failure receipts from the same request, so they belong to one
 * arrangement, and each case copies them and edits members by JSON pointer. Row cases list just
 * the members they are about, while refusal cases compare the exact text. The medians are also
 * called directly, with extreme inputs that the row cases do not reach.
 */
#include "tolvenar_stack_arena/stack_aggregation.hpp"

#include "tolvenar_stack_arena/stack_attempt_fixture.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"

#include <gtest/gtest.h>
#include <limits>
#include <utility>
#include <vector>

namespace kelvanor {
namespace {

using Edits = std::vector<std::pair<std::string, json>>;

// Sealed attempts from the import's own code; each case edits only the
// members it is about (the aggregation reads, it does not re-validate).
class StackAggregation : public ::testing::Test {
  protected:
    // Members are initialised in declaration order and the later ones read the earlier: base_run
    // and the receipts need request, digest needs base_run. Moving request below them would have
    // it read before it is built.
    EvaluateTolvenarStackArtifactRequest request = test::stack_run_request();
    json base_run = test::accepted_run_document(request, "tvsr-0123456789abcdef01234567");
    Result<json> receipt(const StackEvaluationFailure& failure) {
        return test::failure_receipt_document(request, "tvsr-0123456789abcdef01234568", failure);
    }
    // The cases rely on this receipt being counted as a conclusive failure and on the next one not
    // being counted.
    json conclusive_receipt = *receipt({"static_checks", "static_checks_failed", true});
    json inconclusive_receipt = *receipt({"static_checks", "static_evaluator_unavailable", false});
    std::string digest = base_run.at("/plan_ref/plan_digest"_json_pointer).get<std::string>();

    static json edited(json document, const Edits& edits) {
        for (const auto& [path, value] : edits) {
            // A discarded value asks for removal: the parent is looked up with at(), which throws
            // when the path is missing, and the last token is erased from it. Any other value is
            // written, and operator[] adds the member when it is not there yet.
            if (value.is_discarded())
                document.at(json::json_pointer(path).parent_pointer())
                    .erase(json::json_pointer(path).back());
            else
                document[json::json_pointer(path)] = value;
        }
        return document;
    }
    json run(const Edits& edits = {}) { return edited(base_run, edits); }
    json failure(bool conclusive, const Edits& edits = {}) {
        return edited(conclusive ? conclusive_receipt : inconclusive_receipt, edits);
    }
};

// Valid JSON never has this type, so it cannot be mistaken for a value to write; null could not
// serve, being a value in its own right.
const json kRemove = json::value_t::discarded;

Edits elapsed(std::uint64_t ms) {
    return {{"/timing/elapsed_ms", ms}};
}
// The amount is written even when `complete` is false, so a case can show that it is then ignored.
Edits marginal(double eur, bool complete = true) {
    return {{"/cost/known_marginal_components_eur", eur},
            {"/cost/marginal_cost_complete", complete}};
}

TEST_F(StackAggregation, RowsOverReceiptsAndRuns) {
    struct Case {
        const char* name;
        std::vector<json> attempts;
        std::vector<std::pair<const char*, json>> expected;
    };
    // The expected figures can be worked out by hand: edits 0, 0, 1 and 2 have the middle pair 0
    // and 1, whose sum halves to 0, and deltas 2 and 3 give 2.5. Order matters where the first
    // attempt sets a value: the receipt without a quota unit comes first, which makes the row's
    // unit unknown although the run names credits.
    const Case cases[] = {
        {"two runs and one conclusive failure",
         {run(), failure(true), run()},
         {{"/reliability/conclusive_attempts", 3},
          {"/reliability/observed_success_rate_percent", 66.7},
          {"/reliability/reliability_arcade_ready", true},
          {"/arcade_ready", false},
          {"/failure_receipts_recorded", 1}}},
        {"one run and two inconclusive receipts",
         {failure(false), run(), failure(false)},
         {{"/attempts_recorded", 3},
          {"/reliability/inconclusive_attempts", 2},
          {"/reliability/conclusive_attempts", 1},
          {"/reliability/observed_success_rate_percent", 100.0},
          {"/arrangement", base_run.at("arrangement")}}},
        {"receipts only, two conclusive",
         {failure(true), failure(true)},
         {{"/runs_recorded", 0},
          {"/arrangement", nullptr},
          {"/speed/median_ms", nullptr},
          {"/speed/spread_ms", nullptr},
          {"/quality/objective_median_percent", nullptr},
          {"/quality/all_accepted_runs_passed", false},
          {"/cost/marginal_cost_complete", false},
          {"/cost/median_marginal_eur", nullptr},
          {"/cost/median_quota_delta", nullptr},
          {"/reliability/observed_success_rate_percent", 0.0}}},
        {"receipts only, none conclusive",
         {failure(false)},
         {{"/reliability/observed_success_rate_percent", nullptr},
          {"/reliability/inconclusive_attempts", 1}}},
        {"even elapsed times",
         {run(elapsed(1000)), run(elapsed(4000)), run(elapsed(2000)), run(elapsed(3000))},
         {{"/speed/median_ms", 2500},
          {"/speed/min_ms", 1000},
          {"/speed/max_ms", 4000},
          {"/speed/spread_ms", 3000},
          {"/arcade_ready", true},
          {"/monthly_compass_ready", false}}},
        {"manual edits round down",
         {run({{"/autonomy/manual_edits", 0}}), run({{"/autonomy/manual_edits", 0}}),
          run({{"/autonomy/manual_edits", 1}}), run({{"/autonomy/manual_edits", 2}})},
         {{"/autonomy/median_manual_edits", 0}}},
        {"unreadable counts read as 0",
         {run({{"/timing/elapsed_ms", kRemove}, {"/quality/objective_percent", 100.0}})},
         {{"/runs_recorded", 1},
          {"/speed/median_ms", 0},
          {"/quality/objective_median_percent", 0},
          {"/quality/all_accepted_runs_passed", false}}},
        {"marginal median",
         {run(marginal(0.1)), run(marginal(0.35)), run(marginal(0.2))},
         {{"/cost/marginal_cost_complete", true}, {"/cost/median_marginal_eur", 0.2}}},
        {"one incomplete marginal cost",
         {run(marginal(0.1)), run(marginal(0.2, false)), run(marginal(0.35))},
         {{"/cost/marginal_cost_complete", false}, {"/cost/median_marginal_eur", nullptr}}},
        {"quota median over one unit",
         {run({{"/cost/quota/unit", "credits"}, {"/cost/quota/delta", 2}}),
          run({{"/cost/quota/unit", "credits"}, {"/cost/quota/delta", 3}})},
         {{"/cost/quota_unit", "credits"}, {"/cost/median_quota_delta", 2.5}}},
        {"a run in another unit drops the quota median",
         {run({{"/cost/quota/unit", "credits"}, {"/cost/quota/delta", 2}}),
          run({{"/cost/quota/unit", "tokens"}, {"/cost/quota/delta", 3}})},
         {{"/cost/median_quota_delta", nullptr}}},
        {"reference receipt without a quota unit",
         {failure(true, {{"/cost/quota/unit", kRemove}}),
          run({{"/cost/quota/unit", "credits"}, {"/cost/quota/delta", 2}})},
         {{"/cost/quota_unit", "unknown"}, {"/cost/median_quota_delta", nullptr}}},
        {"subscription 20 and 20.0 agree",
         {run({{"/cost/monthly_subscription_eur", 20}}),
          run({{"/cost/monthly_subscription_eur", 20.0}})},
         {{"/cost/monthly_subscription_eur", 20.0}}},
        {"target runs default", {run({{"/plan_ref/target_runs", kRemove}})}, {{"/target_runs", 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto row = aggregate_stack_arrangement(digest, c.attempts);
        // Ends the test at the first refused row, because the lines below dereference it.
        ASSERT_TRUE(row.has_value()) << row.error();
        // JSON numbers compare by value across integer types, so plain int literals match the
        // row's unsigned counts.
        for (const auto& [path, value] : c.expected)
            EXPECT_EQ(row->at(json::json_pointer(path)), value) << path;
        EXPECT_EQ(row->at("plan_digest"), digest);
        EXPECT_EQ(row->at("/cost/unknown_cost_is_zero"_json_pointer), false);
    }
}

TEST_F(StackAggregation, DisagreeingGroupsAreRefused) {
    // The texts are spelled out here, so a change of wording in the aggregation fails these cases.
    const std::string incoherent = "Tentatives d'une meme stack incoherentes.";
    const std::string versions = "Versions d'une meme stack incoherentes.";
    // Keeps the digest and the task but swaps the arrangement, so only the arrangement comparison
    // can refuse it.
    json other_version = run();
    other_version["arrangement"] = json::object({{"tool", "x"}});
    struct Case {
        const char* name;
        std::vector<json> attempts;
        std::string error;
    };
    // Strictness differs by member: 3.0 against 3 is refused as a target, whereas 20 and 20.0 pass
    // as a subscription in the row cases. In the last case the receipt comes first, the second
    // attempt supplies the reference arrangement and the third is refused for lacking one.
    const Case cases[] = {
        {"empty group", {}, "Groupe de tentatives vide."},
        {"no task", {run({{"/task", kRemove}})}, "Tache de l'arrangement absente."},
        {"subscription missing later",
         {run({{"/cost/monthly_subscription_eur", 20}}),
          run({{"/cost/monthly_subscription_eur", kRemove}})},
         incoherent},
        {"target runs 5 against 3",
         {run({{"/plan_ref/target_runs", 3}}), run({{"/plan_ref/target_runs", 5}})},
         incoherent},
        {"target runs 3.0 against 3",
         {run({{"/plan_ref/target_runs", 3}}), run({{"/plan_ref/target_runs", 3.0}})},
         incoherent},
        {"label absent in one", {run(), run({{"/plan_ref/label", kRemove}})}, incoherent},
        {"another plan digest",
         {run(), run({{"/plan_ref/plan_digest", std::string(64, 'b')}})},
         incoherent},
        {"a receipt naming another task",
         {run(), failure(true, {{"/task", json::object()}})},
         incoherent},
        {"arrangement differs", {run(), other_version}, versions},
        {"arrangement missing", {failure(true), run(), run({{"/arrangement", kRemove}})}, versions},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(test::error_of(aggregate_stack_arrangement(digest, c.attempts)), c.error);
    }
    // The task itself must still be the one the program knows.
    const auto altered = aggregate_stack_arrangement(digest, {run({{"/task/id", "autre"}})});
    // A lone attempt is its own reference and would pass the agreement checks, so this refusal has
    // to come from the task identity check. Its exact text is left open; it just must not be the
    // incoherence one.
    ASSERT_FALSE(altered.has_value());
    EXPECT_NE(altered.error(), incoherent);
}

TEST(StackMedians, CountsAndReals) {
    constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
    // 13 and 10 give 23 / 2 = 11. Two values at the maximum would wrap if simply added; the capped
    // sum stays at the maximum and half of it is returned.
    const std::vector<std::pair<std::vector<std::uint64_t>, std::uint64_t>> counts = {
        {{7}, 7}, {{13, 10}, 11}, {{3, 1, 2}, 2}, {{kMax, kMax}, kMax / 2}};
    // Bound by copy, because median_count sorts the list it is given and the table is const.
    for (auto [values, expected] : counts)
        EXPECT_EQ(median_count(values), expected);
    // The two 0.00005 cases scale to plus and minus a half and round away from zero, to 1 and -1
    // ten-thousandths. The last list sorts to -0.0, 0.0, 1.0, 2.0, so its middle pair gives 0.5.
    const std::vector<std::pair<std::vector<double>, double>> reals = {
        {{1.23456}, 1.2346},
        {{0.00005}, 0.0001},
        {{-0.00005}, -0.0001},
        {{0.35, 0.1, 0.2}, 0.2},
        {{2.0, -0.0, 0.0, 1.0}, 0.5}};
    for (auto [values, expected] : reals)
        EXPECT_DOUBLE_EQ(median_rounded(values), expected);
}

} // namespace
} // namespace kelvanor
