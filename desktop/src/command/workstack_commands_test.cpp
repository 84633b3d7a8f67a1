/*
 * Checks the work card command from its arguments to the ledger. One test compiles a card, sends
 * the plan through the page and appends it, then shows that altered copies are refused. The other
 * separates two kinds of failure: a request that decodes but breaks a composer rule, and one that
 * cannot be decoded at all. Both use a ledger road set up for the `workstack_compiled` event.
 */
#include "command/ledger_append_road_test.hpp"
#include "command/workstack_commands.hpp"

#include "core/json_reader.hpp"
#include "platform/process.hpp"
#include "support/page_round_trip.hpp"
#include "support/required_tools.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

class WorkstackCommandRoad : public ::testing::Test {
  protected:
    // `road_` has its initializer in the class, so its table exists before this body registers the
    // commands in it.
    WorkstackCommandRoad() { EXPECT_TRUE(register_workstack_commands(road_.table).has_value()); }
    Result<json> call(const std::string& name, json args) {
        return road_.call(name, std::move(args));
    }
    // Returns the ledger's answer unchanged, error text included, because the refusal tests
    // compare that text exactly.
    Result<json> append_plan(const json& plan) { return road_.append(plan); }

    test::LedgerAppendRoad road_{"workstack_compiled"};
};

TEST_F(WorkstackCommandRoad, ACompiledPlanSurvivesThePageAndIsAppendedATamperedOneIsNot) {
    // 2.0 and 1e2 in the card's boundaries come back from the page as 2 and 100.
    const json card = json::parse(R"({
      "source_key": "planka:card-ready-1", "name": "Construire le jeu v1",
      "work_state": "ready_for_agent",
      "contract": {"missing": [], "context_present": true, "acceptance_checks_total": 3,
                   "permission_boundaries": ["safe_to_execute", 2.0, {"max_files": 1e2}]}})");
    const auto result =
        call("compile_work_card", {{"request",
                                    {{"schema", "kelvanor.workstack_compile_request.v1"},
                                     {"card", card},
                                     {"local_context", ""},
                                     {"priority", "quality"}}}});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["execution_started"], false);
    const auto plan = test::through_the_page((*result)["plan"]);
    // A missing Node skips the test; any other page error falls through to the assertion and fails
    // it.
    KELVANOR_SKIP_WITHOUT(plan || plan.error() != "node is not available", "node");
    ASSERT_TRUE(plan.has_value()) << plan.error();
    // Compares the written text, since as JSON numbers 2 and 2.0 would be equal and the change of
    // form would go unnoticed.
    EXPECT_EQ((*plan)["objective"]["permission_boundaries"][1].dump(), "2");

    // The plan that came back from the page is appended, not the one the command returned, so its
    // fingerprint has to hold for the numbers as the page rewrote them.
    const auto appended = append_plan(*plan);
    ASSERT_TRUE(appended.has_value()) << appended.error();
    EXPECT_EQ((*appended)["appended"], true);
    const auto ledger = call("get_evidence_ledger", json::object());
    ASSERT_TRUE(ledger.has_value());
    ASSERT_EQ((*ledger)["entries"].size(), 1u);
    EXPECT_EQ((*ledger)["entries"][0]["event_type"], "workstack_compiled");
    EXPECT_EQ((*ledger)["entries"][0]["workstack_id"], (*plan)["workstack_id"]);

    // The title changes while the fingerprint stays as compiled, so the two no longer agree.
    json tampered = *plan;
    tampered["objective"]["title"] = "Publier le jeu";
    const auto refused = append_plan(tampered);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Empreinte Workstack incoherente.");
    // Starts again from the genuine plan, so the executable flag is the sole difference and gets
    // its own refusal text, not the fingerprint one.
    tampered = *plan;
    tampered["execution_enabled"] = true;
    EXPECT_EQ(append_plan(tampered).error(),
              "Le Capability Router refuse un Workstack executable.");
}

TEST_F(WorkstackCommandRoad, CompileAnswersTheComposerTextOrTheFrameworkDecodingText) {
    // The request is given as an array, its values in member order: schema, card, local context,
    // priority. Decoding accepts this form and the null context, so the error comes from the
    // composer: "Quality" is not the "quality" accepted in the test above.
    const auto refused = call("compile_work_card",
                              {{"request", json::array({"kelvanor.workstack_compile_request.v1",
                                                        {{"source_key", "planka:x"}, {"name", "n"}},
                                                        nullptr,
                                                        "Quality"})}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Priorite Workstack inconnue.");

    // A number where a string is expected stops at decoding. The text names the argument, the
    // command and the offending value, and the composer is not reached.
    const auto undecoded =
        call("compile_work_card", {{"request",
                                    {{"schema", "kelvanor.workstack_compile_request.v1"},
                                     {"card", json::object()},
                                     {"priority", 3}}}});
    ASSERT_FALSE(undecoded.has_value());
    EXPECT_EQ(undecoded.error(), "invalid args `request` for command `compile_work_card`: "
                                 "invalid type: integer `3`, expected a string");
}

} // namespace
} // namespace kelvanor
