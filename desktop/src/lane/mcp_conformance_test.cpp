// What an MCP client may send both loopback servers, over real sockets and
// raw requests: the protocol revision header, messages that get no answer
// (notifications, the client's own responses), list cursors and the server's
// version. Each case sits beside the control that must keep working.
#include "lane/lane_fixtures_test.hpp"
#include "lane/lane_server.hpp"
#include "mcp/bridge_fixtures_test.hpp"
#include "mcp/bridge_server.hpp"
#include "mcp/raw_loopback_client_test.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace kelvanor {
namespace {

using namespace test;

// Both server sessions are built with this one token, so post() can send the same bearer line to
// either port.
const std::string kToken(64, 'd');

// One exchange and its expected outcome. The name only labels failures, so rows can be renamed
// freely, while headers goes into the request as it stands and a line without its CRLF would run
// into Content-Length.
struct Case {
    std::string name;
    std::string headers; // extra header lines, each ending in CRLF
    std::string body;
    int status;
    // "" for no body at all, "error <code>", "result <member>" (present in the
    // result), or "version <text>" (serverInfo's).
    std::string expect;
};

class McpConformance : public ::testing::Test {
  protected:
    void SetUp() override {
        auto items = freeze_bridge_snapshot(bridge_snapshot());
        ASSERT_TRUE(items.has_value()) << items.error();
        bridge_session_ = {kToken, *items, 4'000'000'000'000};
        // The state is given a session under the id that lane_session_ carries, and before the
        // lane thread starts, so the server never runs without it.
        ASSERT_TRUE(lane_state_->install(lane_session(lane_session_.session_id)).has_value());
        auto bridge = LoopbackListener::bind();
        auto lane = LoopbackListener::bind();
        ASSERT_TRUE(bridge.has_value() && lane.has_value());
        // The ports have to be read here, because the captures below move each listener into its
        // thread.
        bridge_port_ = (*bridge)->port();
        lane_port_ = (*lane)->port();
        // The closure owns its listener, which therefore lives as long as the serving thread. The
        // other arguments are fixture members reached through this, so the thread must be joined
        // before the fixture goes away. The clock is fixed at 1'000 to keep the run independent of
        // real time.
        bridge_thread_ = std::thread([this, listener = std::move(*bridge)] {
            serve_capability_bridge(pool_, *listener, bridge_session_, stop_, [] { return 1'000; });
        });
        lane_thread_ = std::thread([this, listener = std::move(*lane)] {
            serve_local_action_lane(pool_, *listener, *lane_state_, lane_session_, stop_);
        });
    }
    void TearDown() override {
        // Both servers watch this one flag. It is set before the joins, which would otherwise wait
        // on servers that were never told to stop.
        stop_.store(true);
        bridge_thread_.join();
        lane_thread_.join();
    }

    // Content-Length is computed from the body, so every row is well framed and a refusal comes
    // from the header or message under test.
    static Answer post(std::uint16_t port, const Case& c) {
        return exchange_raw(port, "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                      "\r\nAuthorization: Bearer " + kToken +
                                      "\r\nContent-Type: application/json\r\n" + c.headers +
                                      "Content-Length: " + std::to_string(c.body.size()) +
                                      "\r\n\r\n" + c.body);
    }

    // The ASSERT below leaves only this function, so one unreadable reply does not keep the
    // remaining rows from running.
    static void check(const Answer& answer, const Case& c, std::string_view server) {
        const std::string where = std::string(server) + ": " + c.name;
        EXPECT_EQ(answer.status, c.status) << where;
        if (c.expect.empty()) {
            EXPECT_EQ(answer.body, "") << where;
            EXPECT_EQ(answer.header("content-length"), "0") << where;
            return;
        }
        // With exceptions turned off, bad JSON gives a discarded value that is not an object, and
        // the next line reports the raw body instead of the test throwing.
        const json reply = json::parse(answer.body, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << where << ": " << answer.body;
        // "error -32602" splits into "error" and "-32602". An expectation without a space, such as
        // the ping reply, gives npos: what is then the whole text, no keyword matches, and the
        // last branch compares the body byte for byte. An exact body must therefore contain no
        // space.
        const auto space = c.expect.find(' ');
        const std::string what = c.expect.substr(0, space);
        const std::string value = c.expect.substr(space + 1);
        if (what == "error") {
            // A reply without an error code reads as 0, which matches none of the codes in the
            // table.
            EXPECT_EQ(reply.value("/error/code"_json_pointer, 0), std::stoi(value))
                << where << ": " << answer.body;
        } else if (what == "result") {
            EXPECT_FALSE(reply.contains("error")) << where << ": " << answer.body;
            EXPECT_TRUE(reply["result"].contains(value)) << where << ": " << answer.body;
        } else if (what == "version") {
            EXPECT_EQ(reply.value("/result/serverInfo/version"_json_pointer, ""), value) << where;
        } else {
            EXPECT_EQ(answer.body, c.expect) << where;
        }
    }

    BlockingPool pool_;
    std::atomic<bool> stop_{false};
    BridgeSession bridge_session_;
    // The state's clock stands still at kLaneStart, so no time passes for it during a test.
    std::shared_ptr<ActionLaneState> lane_state_ =
        std::make_shared<ActionLaneState>([] { return kLaneStart; });
    LaneServerSession lane_session_{kToken, "als-0123456789abcdef01234567", kLaneExpiry, nullptr};
    std::uint16_t bridge_port_ = 0;
    std::uint16_t lane_port_ = 0;
    std::thread bridge_thread_;
    std::thread lane_thread_;
};

TEST_F(McpConformance, BothServersAnswerTheSameTable) {
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
    // The argument is spliced in before the closing brace, so it must be empty or start with a
    // comma.
    const auto list = [](std::string_view params) {
        return R"({"jsonrpc":"2.0","id":2,"method":"tools/list")" + std::string(params) + "}";
    };
    // A refused revision header is an HTTP 400, whereas a JSON-RPC error travels in a 200 reply
    // and a message that gets no answer is a 202 with an empty body. The last row spells out the
    // server version, so it has to change together with it.
    const std::vector<Case> cases = {
        {"no revision header", "", ping, 200, pong},
        {"the announced revision", "MCP-Protocol-Version: 2025-11-25\r\n", ping, 200, pong},
        {"an older revision spoken", "MCP-Protocol-Version: 2025-06-18\r\n", ping, 200, pong},
        {"an unknown revision", "MCP-Protocol-Version: 1999-01-01\r\n", ping, 400,
         R"({"error":"unsupported_protocol_version"})"},
        {"an empty revision", "MCP-Protocol-Version: \r\n", ping, 400,
         R"({"error":"unsupported_protocol_version"})"},

        {"a request", "", ping, 200, pong},
        {"a notification", "", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202,
         ""},
        {"a response of the client", "", R"({"jsonrpc":"2.0","id":5,"result":{}})", 202, ""},
        {"an error response of the client", "",
         R"({"jsonrpc":"2.0","id":"x","error":{"code":-1,"message":"non"}})", 202, ""},
        {"neither request nor response", "", R"({"jsonrpc":"2.0","id":6,"params":{}})", 200,
         "error -32600"},
        {"a response without id", "", R"({"jsonrpc":"2.0","result":{}})", 200, "error -32600"},

        {"a list without cursor", "", list(""), 200, "result tools"},
        {"a list with a null cursor", "", list(R"(,"params":{"cursor":null})"), 200,
         "result tools"},
        {"a list with a bogus cursor", "", list(R"(,"params":{"cursor":"bogus"})"), 200,
         "error -32602"},
        {"a prompts list with a cursor", "",
         R"({"jsonrpc":"2.0","id":3,"method":"prompts/list","params":{"cursor":"1"}})", 200,
         "error -32602"},

        {"the server's version", "",
         R"({"jsonrpc":"2.0","id":4,"method":"initialize","params":{"protocolVersion":"2025-11-25"}})",
         200, "version 0.1.2"},
    };
    // Both servers are held to the same expectation, so a change of behaviour in one alone fails
    // here, with the server named in the message.
    for (const Case& c : cases) {
        check(post(bridge_port_, c), c, "bridge");
        check(post(lane_port_, c), c, "lane");
    }
}

} // namespace
} // namespace kelvanor
