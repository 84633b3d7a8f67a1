/*
 * Drives the lane's page commands through the command table and checks the exact text, errors and
 * state they leave. Each test opens a lane with scripted consent, talks to its real HTTP port
 * using the address and token from the start reply, or calls the lane's tools directly, and reads
 * the effect back through the status and list commands. Time is an atomic counter that the lane's
 * clock reads, so expiry is reached by adding milliseconds and not by waiting. States that no
 * command here produces, such as an executing request or a dead server thread, are written
 * straight into the lane's slot.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/lane_commands.hpp"

#include "lane/lane_tools.hpp"
#include "platform/http/http_client.hpp"
#include "platform/main_loop.hpp"
#include "support/scripted_dialogs.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// Both the start and the stop refuse with this same text while a request is executing.
constexpr const char* kExecuting =
    "Une action locale est en cours. Attends son recu final avant d'arreter la session.";

// The page's road: the start runs off the main thread with scripted consent;
// status, list and stop answer on the main thread this test turns.
class LaneCommandRoad : public ::testing::Test {
  protected:
    // The lane goes into the composition before registration, because the commands take it from
    // there. The test keeps its own pointer to the same lane, so it can reach behind the commands.
    LaneCommandRoad() {
        mark_main_thread();
        composition.lane = lane;
        EXPECT_TRUE(register_lane_commands(table, composition).has_value());
        context = std::make_shared<CommandContext>(CommandContext{AppHandle{{}, dialogs, nullptr}});
    }
    // Ends a lane the test left open. The result is dropped because the lane may already be
    // stopped or marked broken here, as the last test leaves it.
    ~LaneCommandRoad() override { (void)lane->clear(); }

    // Keeps the raw reply in last_text before parsing it, so a test can compare key order and
    // search the whole text. On an error TRY returns first, and last_text still holds the previous
    // successful reply.
    Result<json> call(const std::string& name, json args = json::object()) {
        last_text = TRY(test::dispatch_and_wait(table, context, name, std::move(args), 30s));
        return json::parse(last_text);
    }
    // Scripts the dialog's answer, then sends a well-formed start. A ttl left out travels as JSON
    // null, not as an absent key, and accept = false plays the user who declines.
    Result<json> start(json ttl = nullptr, bool accept = true) {
        dialogs->will_confirm(accept);
        return call("start_local_action_lane",
                    {{"request",
                      {{"schema", "kelvanor.local_action_lane_start.v0"},
                       {"client", {{"id", "codex-windows"}, {"label", "Codex"}}},
                       {"allowed_models",
                        {{{"model", "qwen3:8b"}, {"runtime", "native"}, {"installed", true}}}},
                       {"ttl_seconds", ttl}}}});
    }
    // One JSON-RPC call over the lane's real port: the HTTP status and body.
    static std::pair<long, json> mcp(const json& lane_reply, const std::string& method,
                                     json params = json::object()) {
        // Address and token both come from the given start reply, so passing an older reply talks
        // to that older lane and not to the current one.
        HttpRequest request;
        request.method = "POST";
        request.url = lane_reply["mcp_url"].get<std::string>();
        request.headers = {{"Authorization", "Bearer " + lane_reply["token"].get<std::string>()},
                           {"Content-Type", "application/json"}};
        request.body =
            json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", method}, {"params", params}}.dump();
        // A status of -1 means that no HTTP answer came at all. The restart test relies on it to
        // tell a closed port from a lane that answers with an error.
        auto response = http_send(request);
        if (!response)
            return {-1, nullptr};
        return {response->status, json::parse(response->body)};
    }
    // Returns the whole JSON-RPC body, so a caller can look at either the result or an error. The
    // model is the one that start() allows.
    static json prepare_benchmark(const json& lane_reply) {
        return mcp(lane_reply, "tools/call",
                   {{"name", "kelvanor_prepare_benchmark"}, {"arguments", {{"model", "qwen3:8b"}}}})
            .second;
    }
    // Sets or, with nullopt, clears the executing request under the lane's lock, without running
    // any action. It dereferences the slot, so a lane must be open.
    void mark_executing(const std::optional<std::string>& id) {
        auto marked = lane->locked([&](LaneSlot& slot) -> Result<void> {
            slot->executing_request_id = id;
            return {};
        });
        ASSERT_TRUE(marked.has_value());
    }

    // Shared with the lane's clock: a lane server thread may still read the
    // clock after the test's fixture is gone.
    std::shared_ptr<std::atomic<std::uint64_t>> clock =
        std::make_shared<std::atomic<std::uint64_t>>(1'700'000'000'000);
    // A shorthand for moving the lane's time. It must be declared after clock, which it
    // dereferences during construction; the lane below copies the pointer for the same reason.
    std::atomic<std::uint64_t>& now = *clock;
    std::shared_ptr<ActionLaneState> lane =
        std::make_shared<ActionLaneState>([clock = clock] { return clock->load(); });
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    Composition composition;
    CommandTable table;
    std::shared_ptr<CommandContext> context;
    std::string last_text;
};

// Compares whole reply texts, so a renamed, added or reordered key fails here. The token may
// appear in the start reply and in no later one.
TEST_F(LaneCommandRoad, StartAnswersItsDeclaredFormOnceAndStatusNeverShowsTheToken) {
    auto status = call("get_local_action_lane_status");
    ASSERT_TRUE(status.has_value());
    // The part that the stopped and the running reply have in common. The start reply below
    // continues it with the token, the status reply directly with the session.
    const std::string stopped_tail =
        R"("mcp_protocol_version":"2025-11-25","mcp_server_version":"0.1.2",)"
        R"("mcp_tools":["kelvanor_prepare_model_install","kelvanor_prepare_benchmark",)"
        R"("kelvanor_prepare_report_export","kelvanor_get_action_request",)"
        R"("kelvanor_cancel_action_request"],)";
    EXPECT_EQ(last_text,
              R"({"schema":"kelvanor.local_action_lane.v0",)"
              R"("contract_version":"2026-07-28-native-consent-v1","running":false,)"
              R"("base_url":"","mcp_url":"",)" +
                  stopped_tail +
                  R"("session_id":"","client_id":"","client_label":"","expires_at_ms":0,)"
                  R"("bind":"127.0.0.1","enabled_by_default":false,"token_exposed":false,)"
                  R"("token_persisted":false,"queue_persisted":false,)"
                  R"("actions_execute_over_mcp":false,"pending_requests":0,)"
                  R"("executing_request_id":null})");

    // 61 seconds shows two roundings at once: the expiry is exact, 1700000000000 + 61 * 1000 =
    // 1700000061000, while the dialog speaks of whole minutes and rounds up to 2.
    auto started = start(61);
    ASSERT_TRUE(started.has_value()) << started.error();
    const std::string base = (*started)["base_url"];
    const std::string token = (*started)["token"];
    const std::string session = (*started)["session_id"];
    // Token and session differ from one start to the next, so only their lengths are fixed here
    // and their values are pasted into the expected text.
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(session.size(), 28u);
    EXPECT_EQ(last_text,
              R"({"schema":"kelvanor.local_action_lane.v0",)"
              R"("contract_version":"2026-07-28-native-consent-v1","running":true,)"
              R"("base_url":")" +
                  base + R"(","mcp_url":")" + base + R"(/mcp",)" + stopped_tail + R"("token":")" +
                  token + R"(","session_id":")" + session +
                  R"(","client_id":"codex-windows","client_label":"Codex",)"
                  R"("expires_at_ms":1700000061000,"ttl_seconds":61,"bind":"127.0.0.1",)"
                  R"("enabled_by_default":false,"token_persisted":false,"queue_persisted":false,)"
                  R"("actions_execute_over_mcp":false})");
    ASSERT_EQ(dialogs->confirms().size(), 1u);
    EXPECT_TRUE(dialogs->confirms()[0].message.starts_with(
        "Autoriser Codex a preparer des demandes locales pendant 2 minutes ?"));
    for (const auto& thread : dialogs->asking_threads())
        EXPECT_NE(thread, std::this_thread::get_id()) << "the dialog never blocks the main thread";

    // Puts one request in the queue, which the pending_requests count of 1 below depends on.
    EXPECT_EQ(prepare_benchmark(*started)["result"]["structuredContent"]["state"],
              "awaiting_human");
    status = call("get_local_action_lane_status");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ((*status)["running"], true);
    EXPECT_EQ((*status)["session_id"], session);
    EXPECT_EQ((*status)["mcp_url"], base + "/mcp");
    EXPECT_EQ((*status)["expires_at_ms"], 1'700'000'061'000);
    EXPECT_EQ((*status)["pending_requests"], 1);
    EXPECT_FALSE(status->contains("token"));
    EXPECT_FALSE(status->contains("ttl_seconds"));
    // Searches the raw text and not a key, so the token would be found under any name or nesting.
    for (const char* name :
         {"get_local_action_lane_status", "list_local_action_requests", "stop_local_action_lane"}) {
        ASSERT_TRUE(call(name).has_value()) << name;
        EXPECT_EQ(last_text.find(token), std::string::npos) << name;
    }
}

// Goes through the ways a start can fail, before, during and after the dialog, and then proves
// with the first lane's own token and request that nothing was replaced.
TEST_F(LaneCommandRoad, RefusedOrDeclinedStartsLeaveTheRunningLaneAlone) {
    auto first = start();
    ASSERT_TRUE(first.has_value()) << first.error();
    const json prepared = prepare_benchmark(*first);
    ASSERT_TRUE(prepared.contains("result")) << prepared.dump();

    const std::string prefix = "invalid args `request` for command `start_local_action_lane`: ";
    // The rows show the order of the checks. The first has a wrong schema as well, yet the absent
    // client is reported: the shape is read before the contract. The third is well formed, so it
    // reaches the contract check and gets its message without the prefix.
    const std::vector<std::pair<json, std::string>> refused = {
        {json{{"request", {{"schema", "x"}}}}, prefix + "missing field `client`"},
        {json::object(), prefix + "command start_local_action_lane missing required key request"},
        {json{{"request",
               {{"schema", "kelvanor.local_action_lane_start.v1"},
                {"client", {{"id", "codex"}, {"label", "Codex"}}},
                {"allowed_models", json::array()}}}},
         "Contrat de demarrage Action Lane invalide."},
    };
    for (const auto& [args, error] : refused) {
        auto answer = call("start_local_action_lane", args);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error(), error);
    }
    // The one dialog counted is that of the first, accepted start.
    EXPECT_EQ(dialogs->confirms().size(), 1u) << "no dialog for a refused request";

    // A user who declines and a dialog that breaks are told apart: the first gives a fixed
    // cancellation text, the second carries the dialog's own detail.
    EXPECT_EQ(start(nullptr, false).error(),
              "local_action_lane_cancelled_by_user: voie d'action locale non ouverte");
    dialogs->will_fail({DialogFailure::interrupted, "fenetre fermee"});
    EXPECT_EQ(call("start_local_action_lane", {{"request",
                                                {{"schema", "kelvanor.local_action_lane_start.v0"},
                                                 {"client", {{"id", "codex"}, {"label", "Codex"}}},
                                                 {"allowed_models", json::array()}}}})
                  .error(),
              "Dialogue systeme Kelvanor interrompu: fenetre fermee");

    // Still the first lane: its token works and its request is there.
    const auto [status, listed] = mcp(*first, "tools/list");
    // A 200 here shows that the first token is still accepted.
    EXPECT_EQ(status, 200);
    EXPECT_EQ(listed["result"]["tools"].size(), 5u);
    auto requests = call("list_local_action_requests");
    ASSERT_TRUE(requests.has_value());
    ASSERT_EQ(requests->size(), 1u);
    EXPECT_EQ((*requests)[0]["request_id"], prepared["result"]["structuredContent"]["request_id"]);

    // An executing action blocks a new start after its consent: the message,
    // and the first lane keeps serving.
    mark_executing((*requests)[0]["request_id"].get<std::string>());
    EXPECT_EQ(start().error(), kExecuting);
    // Pins the text to 82 bytes. It is plain ASCII, so bytes and characters agree; an accented
    // letter would change the count.
    EXPECT_EQ(std::string(kExecuting).size(), 82u);
    EXPECT_EQ(mcp(*first, "ping").first, 200);
    EXPECT_EQ((*call("get_local_action_lane_status"))["session_id"], (*first)["session_id"]);
}

// Starts twice without a stop in between: the second start itself replaces the lane, with a new
// address, token and session and an empty request list.
TEST_F(LaneCommandRoad, ARestartGetsANewPortAndTheOldSessionIsRefused) {
    auto first = start();
    ASSERT_TRUE(first.has_value()) << first.error();
    const std::string old_session = (*first)["session_id"];
    const json old_request = prepare_benchmark(*first)["result"]["structuredContent"];

    auto second = start();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_NE((*second)["base_url"], (*first)["base_url"]);
    EXPECT_NE((*second)["token"], (*first)["token"]);
    EXPECT_NE((*second)["session_id"], old_session);
    EXPECT_EQ((*call("list_local_action_requests")).size(), 0u) << "requests end with their lane";

    // A call the old thread was still serving carries the old session.
    const json get = {{"name", "kelvanor_get_action_request"},
                      {"arguments", {{"request_id", old_request["request_id"]}}}};
    // Calls the tool directly with the old session, because over HTTP the outcome would depend on
    // whether the old thread had already closed its port.
    const auto refused = call_lane_tool(*lane, &get, old_session);
    ASSERT_TRUE(std::holds_alternative<JsonRpcError>(refused));
    EXPECT_EQ(std::get<JsonRpcError>(refused).message, "Session Action Lane invalide.");
    // Preparing refuses an old session with a different text from reading, so the two checks are
    // compared separately.
    const json prepare = {{"name", "kelvanor_prepare_report_export"}};
    EXPECT_EQ(std::get<JsonRpcError>(call_lane_tool(*lane, &prepare, old_session)).message,
              "Session Action Lane invalide ou expiree.");

    // The old thread closes its port once it sees its stop flag.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The port closes some time after the restart has answered, so the test polls. The deadline
    // uses the steady clock, since the lane's clock stands still unless a test moves it.
    while (mcp(*first, "ping").first != -1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    // Asked again after the loop, because the loop also ends when the deadline passes with the
    // port still open.
    EXPECT_EQ(mcp(*first, "ping").first, -1);
    EXPECT_EQ(mcp(*second, "ping").first, 200);
}

// The end is exclusive. With 60 seconds the lane still runs at 59,999 ms and is over at exactly
// 60,000 ms.
TEST_F(LaneCommandRoad, StatusEndsTheLaneAtItsExpiryMillisecond) {
    auto started = start(60);
    ASSERT_TRUE(started.has_value()) << started.error();
    now += 60'000 - 1;
    EXPECT_EQ((*call("get_local_action_lane_status"))["running"], true);
    now += 1;
    // This read both reports the end and carries it out: the session's values are back to empty,
    // and the list command then finds a stopped lane.
    auto status = call("get_local_action_lane_status");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ((*status)["running"], false);
    EXPECT_EQ((*status)["expires_at_ms"], 0);
    EXPECT_EQ(call("list_local_action_requests").error(), "Action Lane arretee.");
}

TEST_F(LaneCommandRoad, AnExecutingActionHoldsTheLanePastItsEndAndRefusesTheStop) {
    auto started = start(60);
    ASSERT_TRUE(started.has_value()) << started.error();
    const std::string id = prepare_benchmark(*started)["result"]["structuredContent"]["request_id"];
    mark_executing(id);
    // One hour on a lane of 60 seconds, so it is 59 minutes overdue and only the executing request
    // keeps it open.
    now += 3'600'000;
    auto status = call("get_local_action_lane_status");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ((*status)["running"], true);
    EXPECT_EQ((*status)["executing_request_id"], id);
    EXPECT_EQ(call("stop_local_action_lane").error(), kExecuting);
    EXPECT_EQ((*call("list_local_action_requests")).size(), 1u) << "the stop changed nothing";

    // Once the execution is over, the next status read ends the lane that is due.
    mark_executing(std::nullopt);
    EXPECT_EQ((*call("get_local_action_lane_status"))["running"], false);
}

// Stopping is idempotent: the second round finds no lane and still answers with the stopped form
// instead of an error.
TEST_F(LaneCommandRoad, StopTwiceAndADeadThreadIsRetired) {
    auto started = start();
    ASSERT_TRUE(started.has_value()) << started.error();
    for (int i = 0; i < 2; ++i) {
        auto stopped = call("stop_local_action_lane");
        ASSERT_TRUE(stopped.has_value()) << i;
        EXPECT_EQ((*stopped)["running"], false);
        EXPECT_EQ((*stopped)["base_url"], "");
    }
    EXPECT_EQ(call("list_local_action_requests").error(), "Action Lane arretee.");

    started = start();
    ASSERT_TRUE(started.has_value()) << started.error();
    // Clears the flag while the session stays in the slot, which is how a server thread that ended
    // by itself looks to the commands. The next status read must retire that session.
    auto thread_gone = lane->locked([](LaneSlot& slot) -> Result<void> {
        slot->running_flag->store(false);
        return {};
    });
    ASSERT_TRUE(thread_gone.has_value());
    EXPECT_EQ((*call("get_local_action_lane_status"))["running"], false);
    EXPECT_EQ(call("list_local_action_requests").error(), "Action Lane arretee.");

    // A broken lane must give an error from each of these commands. Answering with the stopped
    // form would hide that its state can no longer be read.
    lane->mark_broken();
    for (const char* name :
         {"get_local_action_lane_status", "list_local_action_requests", "stop_local_action_lane"})
        EXPECT_EQ(call(name).error(), "Etat Action Lane indisponible.") << name;
}

} // namespace
} // namespace kelvanor
