// The lane's routes through real loopback sockets, with raw requests written
// by hand: the bridge's table of checks with the lane's own answers.
#include "lane/lane_server.hpp"

#include "lane/lane_fixtures_test.hpp"
#include "mcp/raw_loopback_client_test.hpp"
#include "platform/process.hpp"
#include "support/required_tools.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace kelvanor {
namespace {

using namespace test;

// The same id goes into the installed lane and into session_ below, so the session the server
// answers for is the one the state holds.
constexpr const char* kSession = "als-0123456789abcdef01234567";

// Each test gets a fresh state, port and server thread. SetUp installs the lane and starts the
// loop, the helpers talk to it over raw sockets, and TearDown stops it. The loop runs beside the
// test body on the same state_, which is how a test can change a request directly and then see the
// change through HTTP.
class LaneServer : public ::testing::Test {
  protected:
    void SetUp() override {
        // The lane is installed before the thread starts, so the first request cannot arrive at a
        // state that still has no session.
        ASSERT_TRUE(state_->install(lane_session(kSession)).has_value());
        auto bound = LoopbackListener::bind();
        ASSERT_TRUE(bound.has_value());
        // The port has to be read here: the next statement moves the listener out of bound and
        // into the thread's closure.
        port_ = (*bound)->port();
        // The closure owns the listener, while the pool, state, session and stop flag are reached
        // through this. Those members must therefore outlive the loop, which the join in TearDown
        // ensures.
        thread_ = std::thread([this, listener = std::move(*bound)] {
            serve_local_action_lane(pool_, *listener, *state_, session_, stop_);
        });
    }
    void TearDown() override {
        // The flag goes up before the join. The fixture's clock stands still at kLaneStart, so the
        // loop would not reach its expiry by itself and the join would wait on it.
        stop_.store(true);
        thread_.join();
    }

    // The header carries the port chosen at bind time, so it has to be built per test. Like
    // bearer(), it ends with its own line break, which lets the tests join header lines by plain
    // concatenation.
    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
    std::string bearer() const { return "Authorization: Bearer " + session_.token + "\r\n"; }
    Answer exchange(const std::string& request) { return exchange_raw(port_, request); }
    // Content-Length is the body's size in bytes, so it stays right for bodies with non-ASCII text
    // such as the client name with guillemets. The empty line after it ends the headers.
    Answer post_mcp(const std::string& body) {
        return exchange("POST /mcp HTTP/1.1\r\n" + host() + bearer() +
                        "Content-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    // Asks the state itself rather than a tool, so the check spends no request and does not depend
    // on the route under test. A listing that fails also counts as 0.
    std::size_t queued() {
        auto listed = state_->list_requests();
        return listed ? listed->size() : 0;
    }

    // A constant clock makes times exact: a closing time can be compared with kLaneStart plus the
    // grace period, without tolerance.
    std::shared_ptr<ActionLaneState> state_ =
        std::make_shared<ActionLaneState>([] { return kLaneStart; });
    // The token is 64 times the letter a, the same one bearer() sends. The last member, the shared
    // end time, is null here, so this session has just its fixed expiry; the second LaneServerLife
    // test covers a session that has both.
    LaneServerSession session_{std::string(64, 'a'), kSession, kLaneExpiry, nullptr};
    std::atomic<bool> stop_{false};
    std::uint16_t port_ = 0;
    BlockingPool pool_;
    std::thread thread_;
};

// The steps share one server and one queue, so their order counts: the notification must leave the
// queue at 0 for the later count of 1 to prove that the single prepare call filled it.
TEST_F(LaneServer, JsonRpcMethodsNotificationsAndTools) {
    // The message has no id, which makes it a JSON-RPC notification. It names a real tool, so an
    // empty queue afterwards shows that the call was dropped and not merely left unanswered.
    const Answer notice = post_mcp(
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"kelvanor_prepare_report_export"}})");
    EXPECT_EQ(notice.status, 202);
    EXPECT_EQ(notice.body, "");
    EXPECT_EQ(notice.header("content-length"), "0");
    EXPECT_EQ(queued(), 0u) << "a notification is never run";

    // Bodies are compared as whole strings, so member order matters: the expected texts have their
    // keys in alphabetical order. The rows also fix that an id comes back with its own type ("a"
    // or 1), that method names are case-sensitive (PING is unknown), and that an array as id or a
    // batch array is an invalid request answered with a null id.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {R"({"jsonrpc":"2.0","id":"a","method":"ping","params":[1]})",
         R"({"id":"a","jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":1,"method":"PING"})",
         R"({"error":{"code":-32601,"message":"MCP method not found: PING"},"id":1,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":2,"method":"resources/read"})",
         R"({"error":{"code":-32601,"message":"MCP method not found: resources/read"},"id":2,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
         R"({"id":3,"jsonrpc":"2.0","result":{"resources":[]}})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"resources/templates/list"})",
         R"({"id":4,"jsonrpc":"2.0","result":{"resourceTemplates":[]}})"},
        {R"({"jsonrpc":"2.0","id":5,"method":"prompts/list"})",
         R"({"id":5,"jsonrpc":"2.0","result":{"prompts":[]}})"},
        {R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":[]})",
         R"({"error":{"code":-32602,"message":"tools/call params object required"},"id":6,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":[6],"method":"tools/call","params":[]})",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request"},"id":null,"jsonrpc":"2.0"})"},
        {R"([{"jsonrpc":"2.0","id":7,"method":"ping"}])",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request"},"id":null,"jsonrpc":"2.0"})"},
    };
    for (const auto& [body, expected] : rows) {
        const Answer answer = post_mcp(body);
        // JSON-RPC errors travel in the body, so the HTTP status is 200 for the failing rows as
        // well.
        EXPECT_EQ(answer.status, 200) << body;
        EXPECT_EQ(answer.body, expected) << body;
    }

    // The first two versions are echoed back. An older one, or params that are a bare string
    // instead of an object, gets 2025-11-25 and no error.
    const std::vector<std::pair<std::string, std::string>> versions = {
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
        {R"({"protocolVersion":"2024-11-05"})", "2025-11-25"},
        {R"("2025-06-18")", "2025-11-25"},
    };
    for (const auto& [params, agreed] : versions) {
        const Answer answer =
            post_mcp(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + params + "}");
        const json result = json::parse(answer.body)["result"];
        EXPECT_EQ(result["protocolVersion"], agreed) << params;
        // The header does not follow the negotiation: for a client that asked for 2025-06-18 the
        // body says 2025-06-18 while the header still says 2025-11-25.
        EXPECT_EQ(answer.header("mcp-protocol-version"), "2025-11-25") << params;
        EXPECT_EQ(result["capabilities"],
                  (json{{"tools", {{"listChanged", false}}}, {"logging", json::object()}}));
        EXPECT_EQ(result["serverInfo"],
                  (json{{"name", "Kelvanor Local Action Lane"}, {"version", "0.1.2"}}));
        EXPECT_TRUE(result["instructions"].get<std::string>().starts_with(
            "Service local separe du MCP read-only."));
    }

    const json listed =
        json::parse(post_mcp(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})").body);
    EXPECT_EQ(listed["result"]["tools"].size(), 5u);
    // The answer says awaiting_human: a prepare call only queues the request, and its session_id
    // ties it to the lane installed in SetUp.
    const json prepared = json::parse(
        post_mcp(
            R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":{"name":"kelvanor_prepare_benchmark","arguments":{"model":"qwen3:8b"}}})")
            .body);
    EXPECT_EQ(prepared["result"]["structuredContent"]["state"], "awaiting_human");
    EXPECT_EQ(prepared["result"]["structuredContent"]["session_id"], kSession);
    EXPECT_EQ(queued(), 1u);
    // A null arguments member is refused with the invalid-params code as a JSON-RPC error, not as
    // a tool result.
    const json refused = json::parse(
        post_mcp(
            R"({"jsonrpc":"2.0","id":10,"method":"tools/call","params":{"name":"kelvanor_get_action_request","arguments":null}})")
            .body);
    EXPECT_EQ(refused["error"], (json{{"code", -32602}, {"message", "Arguments requis."}}));
}

// A request names the client that introduced itself before preparing it,
// never the page's choice of client, and only a plain short name.
TEST_F(LaneServer, RequestsCarryTheNameTheClientGaveInInitialize) {
    // The answer is ignored because what matters is the name the server remembers. Each call
    // replaces the name from the case before.
    const auto initialize = [this](const std::string& params) {
        post_mcp(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + params + "}");
    };
    const auto prepare = [this] {
        const json answer = json::parse(
            post_mcp(
                R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"kelvanor_prepare_benchmark","arguments":{"model":"qwen3:8b"}}})")
                .body);
        return answer["result"]["structuredContent"];
    };
    // The good names come first on purpose: the empty results that follow also prove that a
    // refused or absent name clears the one remembered earlier. In the third case the raw string
    // holds a JSON escape, which becomes a real line feed only once the server parses it. The
    // fourth is 81 characters long, and the fifth is a number instead of a string.
    const struct {
        std::string params;
        std::string name;
    } cases[] = {
        {R"({"protocolVersion":"2025-11-25","clientInfo":{"name":"  ux3b-client ","version":"1.0.0"}})",
         "ux3b-client"},
        {R"({"clientInfo":{"name":"Client « local » 2"}})", "Client « local » 2"},
        {R"({"clientInfo":{"name":"evil\u000aname"}})", ""},
        {R"({"clientInfo":{"name":")" + std::string(81, 'n') + R"("}})", ""},
        {R"({"clientInfo":{"name":42}})", ""},
        {R"({"protocolVersion":"2025-11-25"})", ""},
    };
    for (const auto& c : cases) {
        initialize(c.params);
        const json view = prepare();
        // The first case checks trimming: the spaces around ux3b-client are gone, while inner
        // spaces survive in the second.
        EXPECT_EQ(view["mcp_client_name"], c.name) << c.params;
        EXPECT_EQ(view["client_label"], "Codex « local »") << "the page's choice stays as it was";
    }
}

// Two separate counts are measured, one for requests with the token and one for health reads, each
// with room for 360. The test uses them in turns to show that neither draws on the other.
TEST_F(LaneServer, TheSessionServes360TokenRequestsThenAnswers429) {
    // Requests without the token count toward nothing but the health bound.
    const std::string health = "GET /v1/health HTTP/1.1\r\n" + host() + "\r\n";
    // Odd turns read health and even turns send an unknown method, so 360 turns use up 180 health
    // reads and leave the token count untouched.
    for (int i = 1; i <= 360; ++i)
        ASSERT_EQ(exchange(i % 2 ? health : "BREW /x HTTP/1.1\r\n" + host() + "\r\n").status,
                  i % 2 ? 200 : 404)
            << i;
    const std::string anonymous = "POST /mcp HTTP/1.1\r\n" + host() +
                                  "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n{}";
    // Refused requests without a token must not use up the session either; if they did, the pings
    // below would hit the limit 20 requests early.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(exchange(anonymous).status, 401);

    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // Starting at 1 and stopping below 360 sends 359 pings. The next line sends the 360th and the
    // one after it the 361st, which is the first to be refused.
    for (int i = 1; i < 360; ++i)
        ASSERT_EQ(post_mcp(ping).status, 200) << i;
    EXPECT_EQ(post_mcp(ping).status, 200) << "the 360th is served";
    const Answer limited = post_mcp(ping);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body, R"({"error":"session_request_limit"})");
    // The refusal still carries the cross-origin header, without which a page in a browser could
    // not read the status or the body.
    EXPECT_EQ(limited.header("access-control-allow-origin"), "null");
    // The count goes on from the 180 health reads made at the top: 180 more reach 360, and they
    // succeed although the token limit has been hit by now.
    for (int i = 180; i < 360; ++i)
        ASSERT_EQ(exchange(health).status, 200) << i;
    EXPECT_EQ(exchange(health).status, 429) << "the 361st health read";
}

// The official MCP SDK's client over its Streamable HTTP transport: it
// connects with the token, lists the five tools, and prepares, reads and
// cancels a request.
TEST_F(LaneServer, OfficialSdkClientPreparesReadsAndCancels) {
    const auto node = find_program("node");
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    // Both are needed: node runs the client script, and the source folder is where the script is
    // found.
    KELVANOR_SKIP_WITHOUT(node && root, "node or the source folder");
    ProcessCommand command;
    // The script gets three arguments: the endpoint, the token and a model name whose casing
    // differs from the one expected back.
    command.program = node->string();
    command.args = {std::string(root) + "/tests/page/support/mcp-lane-sdk-client.mjs",
                    "http://127.0.0.1:" + std::to_string(port_) + "/mcp", session_.token,
                    "QWEN3:8b"};
    // The time limit keeps a hanging client from blocking the test run. Exit code, error output
    // and report are checked in that order, so a failure shows the script's own message before any
    // JSON is parsed.
    auto output = run_process_with_timeout(command, std::chrono::seconds(60), "node");
    ASSERT_TRUE(output.has_value()) << output.error();
    ASSERT_EQ(output->exit_code, 0) << output->stderr_bytes;
    const json report = json::parse(output->stdout_bytes);
    // Comparing arrays also compares order, so the client must see the tools in the order of
    // kLaneToolNames.
    json tools = json::array();
    for (std::string_view name : kLaneToolNames)
        tools.push_back(name);
    EXPECT_EQ(report["tools"], tools);
    EXPECT_EQ(report["server"],
              (json{{"name", "Kelvanor Local Action Lane"}, {"version", "0.1.2"}}));
    EXPECT_EQ(report["texts_match"], true);
    const json& steps = report["steps"];
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0]["state"], "awaiting_human");
    // Asked for as QWEN3:8b, the model comes back as Qwen3:8b: the request takes a spelling other
    // than the caller's.
    EXPECT_EQ(steps[0]["target"]["model"], "Qwen3:8b");
    // Equal ids show that the second step read the request made by the first and did not create
    // another.
    EXPECT_EQ(steps[1]["request_id"], steps[0]["request_id"]);
    EXPECT_EQ(steps[1]["state"], "awaiting_human");
    EXPECT_EQ(steps[2]["state"], "cancelled");
    EXPECT_NE(report["second_cancel"].get<std::string>().find(
                  "Demande non annulable dans l'etat cancelled."),
              std::string::npos)
        << report["second_cancel"];
}

// Once a benchmark has closed the lane, a client that takes an event stream
// gets the closing notice with the request's final view before each answer;
// one that takes JSON alone gets the answer as before.
TEST_F(LaneServer, AClosingLaneSendsItsNoticeBeforeEachAnswer) {
    // The request is prepared on the state directly, so its id is known before the HTTP body that
    // asks for it is built.
    const PreparedRequest bench = prepare_benchmark(*state_);
    const auto get =
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"kelvanor_get_action_request","arguments":{"request_id":")" +
        bench.id + R"("}}})";
    // The accept argument is a full header line with its own line break; the rest of the request
    // is the same for each call, so differences in the answers come from that header or from the
    // lane's state.
    const auto post = [&](std::string_view accept) {
        return exchange("POST /mcp HTTP/1.1\r\n" + host() + bearer() + std::string(accept) +
                        "Content-Type: application/json\r\nContent-Length: " +
                        std::to_string(get.size()) + "\r\n\r\n" + get);
    };
    const std::string both = "Accept: application/json, text/event-stream\r\n";
    // Open: a plain answer whatever the client takes.
    EXPECT_EQ(post(both).header("content-type"), "application/json; charset=utf-8");

    // Outcome and closing are set inside one change_request call, and the closing names this
    // request. That is why the notice can carry the request already completed.
    change_request(*state_, bench.id, [&](LocalActionRequest& r, ActionLaneSession& session) {
        r.state = RequestState::completed;
        r.result = json{{"estimated_tokens_per_second", 42.5}};
        close_lane_after_outcome(session, r.request_id, kLaneStart);
    });
    const Answer streamed = post(both);
    EXPECT_EQ(streamed.status, 200);
    EXPECT_EQ(streamed.header("content-type"), "text/event-stream");
    std::vector<json> events;
    // Pulls the JSON out of each data line. The prefix is 6 characters long, so for "data: {}" the
    // mark is at 0, the line break at 8, and the payload is the 8 - 0 - 6 = 2 characters from
    // position 6. This works as long as an event keeps its JSON on one line.
    for (std::size_t at = streamed.body.find("data: "); at != std::string::npos;
         at = streamed.body.find("data: ", at + 1))
        events.push_back(
            json::parse(streamed.body.substr(at + 6, streamed.body.find('\n', at) - at - 6)));
    ASSERT_EQ(events.size(), 2u) << streamed.body;
    EXPECT_EQ(events[0]["method"], "notifications/message");
    // Without an id the notice is a notification, so a client cannot mistake it for the answer
    // with id 7 that follows.
    EXPECT_EQ(events[0].contains("id"), false);
    const json& data = events[0]["params"]["data"];
    EXPECT_EQ(data["event"], "lane_closing");
    EXPECT_EQ(data["closes_at_ms"], kLaneStart + kLaneClosingGraceMs);
    EXPECT_EQ(data["request"]["request_id"], bench.id);
    EXPECT_EQ(data["request"]["state"], "completed");
    EXPECT_EQ(data["message"], kLaneClosing);
    EXPECT_EQ(events[1]["id"], 7);
    EXPECT_EQ(events[1]["result"]["structuredContent"]["state"], "completed");

    const Answer plain = post("Accept: application/json\r\n");
    EXPECT_EQ(plain.header("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(json::parse(plain.body)["result"]["structuredContent"]["state"], "completed");
    // Nothing new is taken while it closes.
    const json refused = json::parse(
        post_mcp(
            R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"kelvanor_prepare_report_export","arguments":{}}})")
            .body);
    EXPECT_EQ(refused["error"]["message"], kLaneClosing);
}

// Runs the loop without the fixture because it needs a clock that moves. The clock starts at 1,000
// and the session expires at 2,000, so the loop has to notice the change while it waits, with no
// request coming in.
TEST(LaneServerLife, TheLoopEndsAtTheExpiryAndClosesThePort) {
    std::atomic<std::uint64_t> now{1'000};
    ActionLaneState state([&now] { return now.load(); });
    auto listener = LoopbackListener::bind();
    ASSERT_TRUE(listener.has_value());
    const std::uint16_t port = (*listener)->port();
    std::atomic<bool> stop{false};
    BlockingPool pool;
    // The lambda is mutable so that it can drop its listener once the loop returns. The port is
    // then closed before the thread ends, and the connection attempt after the join has to fail.
    std::thread loop([&, listener = std::move(*listener)]() mutable {
        serve_local_action_lane(pool, *listener, state,
                                LaneServerSession{"t", "als-1", 2'000, nullptr}, stop);
        listener.reset();
    });
    now.store(2'000);
    loop.join(); // returns on its own once the clock reaches the expiry
    // The flag is still down, so the loop ended because of the clock and not because it was told
    // to stop.
    EXPECT_FALSE(stop.load());
    EXPECT_EQ(connect_loopback(port), -1);
}

// Here the fixed expiry is 900,000 and a shared end time starts at the same value. Bringing the
// shared one down to 2,000 must end a loop that is already running.
TEST(LaneServerLife, TheLoopEndsAtTheClosingTimeBeforeTheExpiry) {
    std::atomic<std::uint64_t> now{1'000};
    ActionLaneState state([&now] { return now.load(); });
    auto listener = LoopbackListener::bind();
    ASSERT_TRUE(listener.has_value());
    const std::uint16_t port = (*listener)->port();
    std::atomic<bool> stop{false};
    BlockingPool pool;
    LaneServerSession session{"t", "als-1", 900'000,
                              std::make_shared<std::atomic<std::uint64_t>>(900'000)};
    std::thread loop([&, listener = std::move(*listener)]() mutable {
        serve_local_action_lane(pool, *listener, state, session, stop);
        listener.reset();
    });
    // At 2,000 the clock is far below the expiry, so only the lowered end time can let the join
    // return.
    session.ends_at_ms->store(2'000);
    now.store(2'000);
    loop.join(); // long before the expiry
    EXPECT_FALSE(stop.load());
    EXPECT_EQ(connect_loopback(port), -1);
}

} // namespace
} // namespace kelvanor
