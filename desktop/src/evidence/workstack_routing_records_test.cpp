// The workstack, routing and arena documents read by the ledger's readers,
// on the owners' documents. A member that changed type or shape reads as
// absent instead of passing for the value it looks like.
#include "evidence/claims_arm_tables_test.hpp"
#include "evidence/workstack_routing_records.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(WorkstackRoutingRecords, OwnersDocumentsReadWhereTheyAreWritten) {
    const WorkstackRecord workstack = read_workstack(test::owner_document("workstack"));
    EXPECT_EQ(workstack.workstack_id, "ws-7c1f0a9e2b");
    EXPECT_EQ(workstack.priority, "quality");
    // Comparing the optional with false also proves a value is there: an empty optional is unequal
    // to false.
    EXPECT_EQ(workstack.ready, false);
    // The 2 is the length of the blockers list, whereas the 3 below is a number stored in the
    // document.
    EXPECT_EQ(workstack.blockers_total, 2u);
    EXPECT_EQ(workstack.acceptance_checks_total, 3u);

    const CapabilityRoutingRecord routing =
        read_capability_routing_result(test::owner_document("capability_router_result"));
    EXPECT_EQ(routing.status, "proposal_partial");
    // These two assertions stop the test before the lines below dereference an empty optional or
    // index past the end.
    ASSERT_TRUE(routing.assignments.has_value());
    ASSERT_EQ(routing.assignments->size(), 2u);
    // The second row is checked, so a reader that kept only the first one would fail.
    EXPECT_EQ((*routing.assignments)[1].role, "independent_verifier");
    EXPECT_EQ((*routing.assignments)[1].candidate_id, "claude-code:sonnet");
    EXPECT_EQ((*routing.assignments)[1].score, 640u);
    // Three candidates are listed and two count as available, which shows the two numbers are
    // worked out separately.
    EXPECT_EQ(routing.candidates_total, 3u);
    EXPECT_EQ(routing.available_candidates, 2u);
    EXPECT_EQ(routing.unresolved_roles, std::vector<std::string>{"planner"});

    const ArenaPilotRecord pilot =
        read_arena_pilot_result(test::owner_document("workstack_arena_run_result"));
    EXPECT_EQ(pilot.candidate_id, "codex-cli:gpt-5-codex");
    EXPECT_EQ(pilot.environment, "linux_native");
    EXPECT_EQ(pilot.static_checks_passed, 12u);
    EXPECT_EQ(pilot.cli_duration_ms, 1200u);
    // The three durations sit under the same member name in different objects; distinct values
    // such as 1200 and 4500 reveal a swapped path.
    EXPECT_EQ(pilot.browser_evaluator_duration_ms, 4500u);

    const HumanReviewRecord review =
        read_human_review_result(test::owner_document("workstack_human_review_result"));
    EXPECT_EQ(review.decision, "request_correction");
    EXPECT_EQ(review.status, "revision_requested");
    // The same id as the pilot's above, here read from the review's "/source_ref".
    EXPECT_EQ(review.candidate_id, "codex-cli:gpt-5-codex");
    // The field is json, not bool, so this holds only for a JSON true and not for the text "true".
    EXPECT_EQ(review.rerun_recommended, true);
}

// Each case names a change, applies it to the document and gives a predicate that must hold for
// the record read afterwards.
TEST(WorkstackRoutingRecords, AValueOfAnotherTypeIsNotTheValue) {
    // `!` on the optional asks whether it is empty, not whether it holds false. Were "false" or 0
    // converted to a boolean, the optional would hold a value and the case would fail.
    test::expect_reads(
        "workstack",
        {
            {"ready as a string", [](json& s) { s["readiness"]["ready"] = "false"; },
             [](const json& s) { return !read_workstack(s).ready; }},
            {"ready as 0", [](json& s) { s["readiness"]["ready"] = 0; },
             [](const json& s) { return !read_workstack(s).ready; }},
            {"priority as a list", [](json& s) { s["routing"]["priority"] = {"quality"}; },
             [](const json& s) { return !read_workstack(s).priority; }},
        });
    // The first case puts row 0 where the list stood, so a well-formed assignment outside an array
    // must still not count as a list.
    test::expect_reads(
        "capability_router_result",
        {
            {"assignments as an object",
             [](json& s) { s["routing"]["assignments"] = s["routing"]["assignments"][0]; },
             [](const json& s) { return !read_capability_routing_result(s).assignments; }},
            {"candidates as an object", [](json& s) { s["candidates"] = json::object(); },
             [](const json& s) { return !read_capability_routing_result(s).candidates_total; }},
            {"score as a float", [](json& s) { s["routing"]["assignments"][0]["score"] = 820.0; },
             [](const json& s) {
                 // 820.0 equals a whole number but is stored as a float, and the type decides.
                 // Only the row's score was changed, so the list is still there to dereference.
                 return !(*read_capability_routing_result(s).assignments)[0].score;
             }},
            {"score as a text", [](json& s) { s["routing"]["assignments"][0]["score"] = "820"; },
             [](const json& s) {
                 return !(*read_capability_routing_result(s).assignments)[0].score;
             }},
            {"row not an object", [](json& s) { s["routing"]["assignments"][0] = "worker"; },
             [](const json& s) {
                 // The record is held in a local because `row` refers into its vector and is read
                 // in the next statement.
                 const auto record = read_capability_routing_result(s);
                 const auto& row = (*record.assignments)[0];
                 // The row keeps its place at index 0 with all three fields empty, instead of
                 // being dropped.
                 return !row.role && !row.candidate_id && !row.score;
             }},
            {"available as a string", [](json& s) { s["candidates"][0]["available"] = "true"; },
             [](const json& s) {
                 // The unchanged document gives 2; the first candidate drops out once its flag is
                 // the text "true", leaving 1.
                 return read_capability_routing_result(s).available_candidates == 1;
             }},
        });
    test::expect_reads("workstack_arena_run_result",
                       {
                           {"candidate id as a number", [](json& s) { s["candidate"]["id"] = 5; },
                            [](const json& s) { return !read_arena_pilot_result(s).candidate_id; }},
                           {"workstack id as an object",
                            [](json& s) {
                                // The nested braces build an object with one member, "id". The
                                // right text inside it must not be dug out as the id.
                                s["workstack_ref"]["workstack_id"] = {{"id", "ws-7c1f0a9e2b"}};
                            },
                            [](const json& s) { return !read_arena_pilot_result(s).workstack_id; }},
                       });
}

} // namespace
} // namespace kelvanor
