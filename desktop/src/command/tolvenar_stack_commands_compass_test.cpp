/*
 * Sends compass requests through the registered command table and checks the answer or the exact
 * refusal text. A scoreboard is first compiled directly by its core with a fixed time, then
 * embedded in each request, so the compass is tested on a real scoreboard document. The accepted
 * requests come first, followed by a table of refused ones that reuses the same board.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/tolvenar_commands.hpp"

#include "support/scripted_dialogs.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar_stack_arena/stack_scoreboard_fixture.hpp"
#include "tolvenar_stack_compass/stack_compass.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The page's road for the compass: the real table and dispatcher.
TEST(StackCompassCommandRoad, TheCompassIsCompiledFromEitherFormOfTheRequest) {
    CommandTable table;
    ASSERT_TRUE(register_tolvenar_commands(table).has_value());
    test::TempAppDir temp;
    const auto context = std::make_shared<CommandContext>(CommandContext{
        AppHandle{temp.app_data(), std::make_shared<test::ScriptedDialogs>(), nullptr}});
    test::StackAttemptBuilder make;
    // Both arrangements get five attempts. Alpha's plan is given 20.0 while Beta's leaves that
    // argument out, and this difference is what the commitment lens has to report further down.
    const auto board = compile_stack_scoreboard_core(
        test::joined(make.runs(make.plan("Alpha", test::kSubscriptionStages, 20.0), 5),
                     make.runs(make.plan("Beta", test::kHybridStages), 5)),
        [] { return test::kScoreboardCompiledAtMs; });
    ASSERT_TRUE(board.has_value()) << board.error();
    const auto call = [&](json request) {
        return test::dispatch_and_parse(table, context, "compile_tolvenar_stack_compass",
                                        {{"request", std::move(request)}});
    };

    const std::string schema(kStackCompassRequestSchema);
    // The first form is an object whose extra `page` member must be ignored. The second is an
    // array read by position, the schema and then the scoreboard, and both must lead to the same
    // findings.
    for (const json& request : {json{{"schema", schema}, {"scoreboard", *board}, {"page", 1}},
                                json::array({schema, *board})}) {
        const auto compass = call(request);
        ASSERT_TRUE(compass.has_value()) << compass.error();
        EXPECT_EQ(compass->at("status"), "monthly_compass_ready");
        // Beta declares no subscription: the commitment lens says so.
        EXPECT_EQ(compass->at("/lenses/minimum_declared_monthly_commitment/reason"_json_pointer),
                  "unknown_declared_monthly_commitment");
        // With one commitment unknown there is no lower one to point to, so this must be false and
        // not a guess in Alpha's favour.
        EXPECT_EQ(
            compass->at("/anti_fomo/lower_declared_commitment_passed_objective_gate"_json_pointer),
            false);
        EXPECT_TRUE(validate_tolvenar_stack_compass(*compass).has_value());
    }
    // Decoding errors carry this prefix. The last case decodes well and fails on its schema value,
    // so its text comes from the contract check and stands without the prefix.
    const std::string prefix =
        "invalid args `request` for command `compile_tolvenar_stack_compass`: ";
    struct Case {
        json request;
        std::string expected;
    };
    const Case cases[] = {
        {{{"schema", schema}}, prefix + "missing field `scoreboard`"},
        {json::array({schema}),
         prefix + "invalid length 1, expected struct CompileTolvenarStackCompassRequest with 2 "
                  "elements"},
        {{{"schema", 7}, {"scoreboard", *board}},
         prefix + "invalid type: integer `7`, expected a string"},
        {{{"schema", "autre"}, {"scoreboard", *board}}, "Contrat de Boussole Tolvenar invalide."},
    };
    for (const auto& c : cases) {
        const auto answer = call(c.request);
        // An unexpected success becomes "ok", which matches no expected text. The case then fails
        // with a readable difference, and error() is not called on a result that holds a value.
        EXPECT_EQ(answer ? std::string("ok") : answer.error(), c.expected);
    }
}

} // namespace
} // namespace kelvanor
