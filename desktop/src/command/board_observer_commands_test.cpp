/*
 * Observes a board on a fake Planka server through `observe_planka_board` and hands the unchanged
 * result to the ledger under `board_observed`. The fixture borrows the table and context of the
 * ledger road, so both steps work on the same set-up. The test also sends malformed requests and
 * uses the server's request count to show that they stopped before the network.
 */
#include "command/ledger_append_road_test.hpp"
#include "command/workstack_commands.hpp"

#include "fakes/fake_planka_server.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

class BoardObserverCommand : public ::testing::Test {
  protected:
    BoardObserverCommand() { EXPECT_TRUE(register_workstack_commands(road_.table).has_value()); }
    Result<std::string> call(const std::string& name, json args) {
        return test::dispatch_and_wait(road_.table, road_.context, name, std::move(args));
    }

    test::LedgerAppendRoad road_{"board_observed"};
};

TEST_F(BoardObserverCommand, TheResultIsWhatTheLedgerRecordsAsABoardObservation) {
    test::FakePlankaServer planka;
    // The board is served below `/planka`, so the request succeeds only if the path in the
    // instance address is kept in front of the API path.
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
    // The key is searched for in the raw reply text, which covers every member at any depth.
    EXPECT_EQ(text->find("secret-key"), std::string::npos);
    const json result = json::parse(*text);
    // The request gave the address with a slash at the end; the recorded source has it without.
    EXPECT_EQ(result["snapshot"]["source"]["instance_url"], planka.origin("localhost") + "/planka");
    // The board has one card, placed in the list named Ready, and that makes a count of 1 for
    // `ready_for_agent`.
    EXPECT_EQ(result["snapshot"]["states"]["ready_for_agent"], 1);

    const auto appended = road_.append(result);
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
    // One request in all: the good call made it, and neither the missing request nor the numeric
    // board id added another.
    EXPECT_EQ(planka.requests().size(), 1u);
}

} // namespace
} // namespace kelvanor
