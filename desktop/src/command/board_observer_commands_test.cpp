#include "command/dispatch_and_wait_test.hpp"
#include "command/evidence_commands.hpp"
#include "command/workstack_commands.hpp"

#include "fakes/fake_planka_server.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

class BoardObserverCommand : public ::testing::Test {
  protected:
    BoardObserverCommand() {
        install_owned_claims_arms(composition_.ledger->arms);
        EXPECT_TRUE(register_evidence_commands(table_, composition_).has_value());
        EXPECT_TRUE(register_workstack_commands(table_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}, nullptr});
    }
    Result<std::string> call(const std::string& name, json args) {
        return test::dispatch_and_wait(table_, context_, name, std::move(args));
    }

    test::TempAppDir temp_;
    Composition composition_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

TEST_F(BoardObserverCommand, TheResultIsWhatTheLedgerRecordsAsABoardObservation) {
    test::FakePlankaServer planka;
    planka.serve("/planka/api/boards/42",
                 test::planka_board("42", "Sprint",
                                    {{"lists", {{{"id", "l"}, {"name", "Ready"}}}},
                                     {"cards", {{{"id", "c"}, {"listId", "l"}}}}}));
    const json request = {{"schema", "kelvanor.board_observer_request.v1"},
                          {"adapter", "planka"},
                          {"instance_url", planka.origin("localhost") + "/planka/"},
                          {"board_id", "42"},
                          {"api_key", "secret-key"}};
    const auto text = call("observe_planka_board", {{"request", request}});
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->find("secret-key"), std::string::npos);
    const json result = json::parse(*text);
    EXPECT_EQ(result["snapshot"]["source"]["instance_url"], planka.origin("localhost") + "/planka");
    EXPECT_EQ(result["snapshot"]["states"]["ready_for_agent"], 1);

    const auto appended =
        call("append_evidence_entry", {{"request",
                                        {{"schema", "kelvanor.evidence_append_request.v1"},
                                         {"event_type", "board_observed"},
                                         {"source_document", result}}}});
    EXPECT_TRUE(appended) << appended.error();

    // The request is the task's to decode: a malformed one is refused in the
    // framework's words, and nothing reaches the server.
    const auto missing = call("observe_planka_board", json::object());
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("invalid args `request` for command "
                                            "`observe_planka_board`"))
        << missing.error();
    json wrong = request;
    wrong["board_id"] = 42;
    EXPECT_FALSE(call("observe_planka_board", {{"request", wrong}}));
    EXPECT_EQ(planka.requests().size(), 1u);
}

} // namespace
} // namespace kelvanor
