// The stack arena's documents read by the ledger's readers: the scoreboard
// fixture is what the scoreboard compiles from sealed attempts, the others
// are shaped as the arena writes them. A member that changed type or shape
// reads as absent (or 0) instead of passing for the value it looks like.
#include "evidence/claims_arm_tables_test.hpp"
#include "evidence/tolvenar_stack_records.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::OwnerSeal;

// Reads the four documents unchanged and samples each way of reading: text, whole value, count,
// list length, flag and lens.
TEST(TolvenarStackRecords, OwnersDocumentsReadWhereTheyAreWritten) {
    const StackRunRecord run =
        read_stack_run_result(test::owner_document("stack_run_result", {}, OwnerSeal::stack));
    // An empty optional compares unequal to any text, so a lane that was not read fails here
    // without being dereferenced.
    EXPECT_EQ(run.attempt.lane, "hybrid");
    EXPECT_EQ(run.attempt.plan_id, "tvsp-0c1d2e3f4a");
    EXPECT_EQ(run.attempt.elapsed_ms, 1800000u);
    EXPECT_EQ(run.attempt.evaluation_ms, 42000u);
    EXPECT_EQ(run.attempt.permission_clicks, 5u);
    // Kept as a JSON number; the count rule would have turned 0.35 into 0.
    EXPECT_EQ(run.attempt.api_overage_eur, 0.35);
    EXPECT_EQ(run.objective_checks_passed, 51u);
    // The length of the list, not a number stored in the document.
    EXPECT_EQ(run.unknown_components_total, 2u);

    const StackFailureRecord failure = read_stack_failure_receipt(
        test::owner_document("stack_failure_receipt", {}, OwnerSeal::stack));
    EXPECT_EQ(failure.outcome_status, "conclusive_artifact_failure");
    EXPECT_TRUE(failure.conclusive);
    EXPECT_EQ(failure.stage, "static_checks");
    EXPECT_EQ(failure.attempt.lane, "local");

    const json board = test::owner_document("stack_scoreboard", {}, OwnerSeal::stack);
    const StackScoreboardRecord scoreboard = read_stack_scoreboard(board);
    EXPECT_EQ(scoreboard.attempts_total, 17u);
    EXPECT_EQ(scoreboard.runs_total, 15u);
    EXPECT_EQ(scoreboard.pareto_frontier_total, 2u);
    EXPECT_EQ(scoreboard.cost_included, true);
    // The expected digest comes from the sealed document itself, so the check needs no literal
    // that changes with the fixture.
    EXPECT_EQ(scoreboard.declared_digest, board["integrity"]["digest"]);

    const json source = test::owner_document("stack_compass", {}, OwnerSeal::stack);
    const StackCompassRecord compass = read_stack_compass(source);
    EXPECT_EQ(compass.eligible_arrangements, 3u);
    EXPECT_EQ(compass.pareto_plan_digests, source["lenses"]["pareto_shortlist"]["plan_digests"]);
    // The sizes agree only while each row of the fixture yields a digest; a row that gave nothing
    // would make the collected list shorter.
    EXPECT_EQ(compass.fastest_plan_digests.size(),
              source["lenses"]["fastest_wall_clock"]["arrangements"].size());
    EXPECT_EQ(compass.more_expensive_not_proven_necessary, true);
}

// Each row pairs a change to a fixture with a predicate on the record read afterwards. The changes
// pick values that a lenient reader would convert, so a switch to converting reads shows up here.
TEST(TolvenarStackRecords, AValueOfAnotherTypeIsNotTheValue) {
    test::expect_reads(
        "stack_failure_receipt",
        {
            {"conclusive as a string", [](json& s) { s["outcome"]["conclusive"] = "true"; },
             [](const json& s) { return !read_stack_failure_receipt(s).conclusive; }},
            {"conclusive as 1", [](json& s) { s["outcome"]["conclusive"] = 1; },
             [](const json& s) { return !read_stack_failure_receipt(s).conclusive; }},
            {"lane as a list", [](json& s) { s["plan_ref"]["lane"] = {"local"}; },
             [](const json& s) { return !read_stack_failure_receipt(s).attempt.lane; }},
            {"status as a number", [](json& s) { s["outcome"]["status"] = 1; },
             [](const json& s) { return !read_stack_failure_receipt(s).outcome_status; }},
        },
        OwnerSeal::stack);
    // A count is neither rounded nor truncated: 5.5 clicks give 0, not 5. The number 2 in place of
    // the component list gives 0 too, since only an array has a length to report.
    test::expect_reads(
        "stack_run_result",
        {
            {"clicks as a float", [](json& s) { s["autonomy"]["permission_clicks"] = 5.5; },
             [](const json& s) { return read_stack_run_result(s).attempt.permission_clicks == 0; }},
            {"unknown components as a count", [](json& s) { s["cost"]["unknown_components"] = 2; },
             [](const json& s) { return read_stack_run_result(s).unknown_components_total == 0; }},
        },
        OwnerSeal::stack);
    test::expect_reads(
        "stack_compass",
        {
            // Only object rows name a plan; the others give nothing.
            {"lens row not an object",
             [](json& s) {
                 // The braces build an array of two rows, the string "x" and the object with
                 // digest 4. The expected `json{4}` is the array [4]: the string row leaves no
                 // null behind, and the digest keeps its number type although a real one is text.
                 s["lenses"]["fastest_wall_clock"]["arrangements"] = {"x", {{"plan_digest", 4}}};
             },
             [](const json& s) { return read_stack_compass(s).fastest_plan_digests == json{4}; }},
            {"pareto shortlist absent",
             [](json& s) { s["lenses"]["pareto_shortlist"].erase("plan_digests"); },
             [](const json& s) {
                 // JSON null and an empty array compare unequal, so this holds the reader to the
                 // array.
                 return read_stack_compass(s).pareto_plan_digests == json::array();
             }},
        },
        OwnerSeal::stack);
}

} // namespace
} // namespace kelvanor
