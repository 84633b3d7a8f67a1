// The one loopback guard, as each server sets it up: one table of requests,
// each row with the bridge's answer and the lane's. It lives here because the
// lane's folder is the one that reaches both servers.
#include "lane/lane_fixtures_test.hpp"
#include "lane/lane_server.hpp"
#include "mcp/bridge_fixtures_test.hpp"
#include "mcp/bridge_server.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using namespace test;

// Both servers use the same token. The wrong token in the table has the same length and differs in
// content alone, so a check of the length would not be enough to refuse it.
const std::string kToken(64, 'a');
// No socket is opened: requests go straight to the answering functions, so the port matters as
// text in the Host header and nothing more.
const std::string kHost = "127.0.0.1:4711";

struct Expected {
    int status;
    std::string body; // "" for an empty body
};

// The two members with defaults stand last, so a row that comes from loopback with a readable
// length can leave them out.
struct Row {
    std::string name;
    std::string method;
    std::string target;
    HeaderList headers;
    std::string body;
    Expected bridge;
    Expected lane;
    std::optional<std::string> peer = "127.0.0.1";
    bool length_invalid = false;
};

// Builds the request as a server would hand it over after reading the head. The declared length
// comes from the body and not from a header, so a row cannot make the two disagree; it can mark
// the length as unreadable instead.
IncomingRequest incoming(const Row& row) {
    IncomingRequest request;
    request.peer_address = row.peer;
    request.method = row.method;
    request.target = row.target;
    request.headers = row.headers;
    request.declared_length = row.body.size();
    request.declared_length_invalid = row.length_invalid;
    // The body is captured by value, so the reader stays usable after the row is gone. It hands
    // out at most `max` bytes, as a capped read would.
    request.read_body = [body = row.body](std::size_t max) -> std::optional<std::string> {
        return body.substr(0, max);
    };
    return request;
}

// Builds the exact bytes of an error body, without spaces, because the table compares bodies as
// text.
std::string error(std::string_view code) {
    return R"({"error":")" + std::string(code) + R"("})";
}

// Returns the first header with exactly this spelling, case included. nullopt means that the
// header is absent, which the tests keep apart from an empty value.
std::optional<std::string> header(const RawReply& reply, std::string_view name) {
    for (const auto& [key, value] : reply.headers)
        if (key == name)
            return value;
    return std::nullopt;
}

// Holds both servers side by side and lets the same request be put to each. Counters and sessions
// last for a whole test, so the rows of a table share them.
class LoopbackGuard : public ::testing::Test {
  protected:
    void SetUp() override {
        auto items = freeze_bridge_snapshot(bridge_snapshot());
        ASSERT_TRUE(items.has_value()) << items.error();
        // The last value is the session's expiry; the health row of the bridge expects it back as
        // expires_at_ms.
        bridge_ = {kToken, *items, 4'000'000'000'000};
        // The state is installed under the id that the server session carries. With two different
        // ids the lane's tools would treat each call as coming from a stale session.
        ASSERT_TRUE(lane_state_.install(lane_session(lane_.session_id)).has_value());
    }

    RawReply bridge(const IncomingRequest& request) {
        return parse_raw_response(answer_bridge_request(bridge_, bridge_counters_, request));
    }
    RawReply lane(const IncomingRequest& request) {
        return parse_raw_response(answer_lane_request(lane_state_, lane_, lane_counters_, request));
    }

    BridgeSession bridge_;
    LoopbackSessionCounters bridge_counters_;
    // The clock stands still at the start of the lane, so no row can run into the session's
    // expiry.
    ActionLaneState lane_state_{[] { return kLaneStart; }};
    LaneServerSession lane_{kToken, "als-0123456789abcdef01234567", kLaneExpiry, nullptr};
    LoopbackSessionCounters lane_counters_;
};

// Several rows break more than one rule and so fix the order of the checks. The chunked request
// has neither a token nor a content type and still gets 400 for its encoding; the query on
// /v1/health is refused although the path exists. Where the two answers differ, the cause is the
// routing: the bridge serves documents and preflights that the lane does not.
TEST_F(LoopbackGuard, OneTableOfChecksOverBothServers) {
    const std::pair<std::string, std::string> host{"Host", kHost};
    const std::pair<std::string, std::string> bearer{"Authorization", "Bearer " + kToken};
    const std::pair<std::string, std::string> json_type{"Content-Type", "application/json"};
    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // The reply is compared byte for byte, so its members are written in alphabetical order,
    // unlike those of the request above.
    const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})";
    const std::string lane_health =
        R"({"actions_execute_over_mcp":false,"bind":"127.0.0.1","expires_at_ms":)" +
        std::to_string(kLaneExpiry) +
        R"(,"schema":"kelvanor.local_action_lane_health.v0","status":"ready"})";
    const std::string bridge_health =
        R"({"bind":"127.0.0.1","expires_at_ms":4000000000000,"read_only":true,)"
        R"("schema":"kelvanor.local_capability_bridge_health.v1","status":"ready"})";

    // In each row the bridge's answer comes before the lane's. The oversize row shows that 65536
    // bytes are already too many, and the 'document' row takes its text from the frozen snapshot
    // instead of repeating it.
    const std::vector<Row> rows = {
        {"foreign peer",
         "GET",
         "/v1/health",
         {host},
         "",
         {403, error("loopback_only")},
         {403, error("loopback_only")},
         "10.0.0.1"},
        {"no peer",
         "GET",
         "/v1/health",
         {host},
         "",
         {403, error("loopback_only")},
         {403, error("loopback_only")},
         std::nullopt},
        {"transfer encoding",
         "POST",
         "/mcp",
         {host, {"Transfer-Encoding", "chunked"}},
         "",
         {400, error("transfer_encoding_not_supported")},
         {400, error("transfer_encoding_not_supported")}},
        {"unreadable length",
         "POST",
         "/mcp",
         {host, bearer, json_type},
         "",
         {400, error("invalid_content_length")},
         {400, error("invalid_content_length")},
         "127.0.0.1",
         true},
        {"oversize body",
         "POST",
         "/mcp",
         {host, bearer, json_type},
         std::string(65536, ' '),
         {400, error("request_too_large")},
         {400, error("request_too_large")}},
        {"no host",
         "GET",
         "/v1/health",
         {bearer},
         "",
         {421, error("loopback_host_required")},
         {421, error("loopback_host_required")}},
        {"foreign host",
         "POST",
         "/mcp",
         {{"Host", "evil.example"}, bearer, json_type},
         ping,
         {421, error("loopback_host_required")},
         {421, error("loopback_host_required")}},
        {"foreign origin",
         "GET",
         "/v1/health",
         {host, {"Origin", "http://evil.example"}},
         "",
         {403, error("origin_not_allowed")},
         {403, error("origin_not_allowed")}},
        {"null origin",
         "POST",
         "/mcp",
         {host, bearer, json_type, {"Origin", "null"}},
         ping,
         {403, error("origin_not_allowed")},
         {403, error("origin_not_allowed")}},
        {"query",
         "GET",
         "/v1/health?x",
         {host},
         "",
         {400, error("query_parameters_forbidden")},
         {400, error("query_parameters_forbidden")}},
        {"options query",
         "OPTIONS",
         "/mcp?x=1",
         {host},
         "",
         {400, error("query_parameters_forbidden")},
         {400, error("query_parameters_forbidden")}},
        {"preflight",
         "OPTIONS",
         "/mcp",
         {host, {"Origin", "http://localhost:5173"}},
         "",
         {204, ""},
         {405, error("streamable_http_post_required")}},
        {"options health",
         "OPTIONS",
         "/v1/health",
         {host},
         "",
         {204, ""},
         {404, error("endpoint_not_found")}},
        {"get mcp",
         "GET",
         "/mcp",
         {host, bearer},
         "",
         {405, error("streamable_http_post_required")},
         {405, error("streamable_http_post_required")}},
        {"no token",
         "POST",
         "/mcp",
         {host, json_type},
         ping,
         {401, error("bearer_token_required")},
         {401, error("bearer_token_required")}},
        {"wrong token",
         "POST",
         "/mcp",
         {host, {"Authorization", "Bearer " + std::string(64, 'b')}, json_type},
         ping,
         {401, error("bearer_token_required")},
         {401, error("bearer_token_required")}},
        {"plain text",
         "POST",
         "/mcp",
         {host, bearer, {"Content-Type", "text/plain"}},
         ping,
         {415, error("application_json_required")},
         {415, error("application_json_required")}},
        {"ping", "POST", "/mcp", {host, bearer, json_type}, ping, {200, pong}, {200, pong}},
        {"post health",
         "POST",
         "/v1/health",
         {host},
         "",
         {405, error("read_only_get_required")},
         {404, error("endpoint_not_found")}},
        {"unknown method",
         "BREW",
         "/v1/health",
         {host},
         "",
         {405, error("read_only_get_required")},
         {404, error("endpoint_not_found")}},
        {"health", "GET", "/v1/health", {host}, "", {200, bridge_health}, {200, lane_health}},
        {"document without token",
         "GET",
         "/v1/models",
         {host},
         "",
         {401, error("bearer_token_required")},
         {404, error("endpoint_not_found")}},
        {"document",
         "GET",
         "/v1/passport",
         {host, bearer},
         "",
         {200, bridge_.items ? bridge_.items->passport_text : ""},
         {404, error("endpoint_not_found")}},
        {"unknown path",
         "GET",
         "/v1/other",
         {host, bearer},
         "",
         {404, error("endpoint_not_found")},
         {404, error("endpoint_not_found")}},
    };
    // The request is built anew for each server, so nothing that the first one does to its copy
    // can reach the second.
    for (const auto& row : rows) {
        const RawReply b = bridge(incoming(row));
        EXPECT_EQ(b.status, row.bridge.status) << "bridge: " << row.name;
        EXPECT_EQ(b.body, row.bridge.body) << "bridge: " << row.name;
        const RawReply l = lane(incoming(row));
        EXPECT_EQ(l.status, row.lane.status) << "lane: " << row.name;
        EXPECT_EQ(l.body, row.lane.body) << "lane: " << row.name;

        // These headers are checked on each row, refusals and the empty 204 included, so they must
        // be added where every reply passes and not in the successful routes.
        EXPECT_EQ(header(b, "MCP-Protocol-Version"), "2025-11-25") << row.name;
        EXPECT_EQ(header(l, "MCP-Protocol-Version"), "2025-11-25") << row.name;
        EXPECT_EQ(header(b, "X-Content-Type-Options"), "nosniff") << row.name;
        // The lane allows only the origin "null", which grants nothing: a
        // request carrying it is refused before any route.
        EXPECT_EQ(header(l, "Access-Control-Allow-Origin"), "null") << row.name;
        EXPECT_EQ(header(l, "Access-Control-Allow-Methods"), "POST, GET") << row.name;
        // The lists agree with the routes: the bridge names OPTIONS and answers the preflight with
        // 204, while the lane leaves it out and answers 405.
        EXPECT_EQ(header(b, "Access-Control-Allow-Methods"), "GET, POST, OPTIONS") << row.name;
        // The challenge must come with a 401 and with no other status, and each server names its
        // own realm. The typed optional gives both branches of the conditional a common type.
        EXPECT_EQ(
            header(b, "WWW-Authenticate"),
            row.bridge.status == 401
                ? std::optional<std::string>("Bearer realm=\"Kelvanor Local Capability Bridge\"")
                : std::nullopt)
            << row.name;
        EXPECT_EQ(header(l, "WWW-Authenticate"),
                  row.lane.status == 401
                      ? std::optional<std::string>("Bearer realm=\"kelvanor-local-action\"")
                      : std::nullopt)
            << row.name;
    }
}

// The table leaves out the bridge's allowed origin because it varies with the request, so it is
// checked here.
TEST_F(LoopbackGuard, TheBridgeEchoesALoopbackOriginAfterItsChecksAndTheLaneNever) {
    // The expected answers are left empty because this test reads headers alone; the table already
    // covers the status of the same preflight.
    const Row preflight{
        "preflight", "OPTIONS", "/mcp", {{"Host", kHost}, {"Origin", "http://localhost:5173"}},
        "",          {},        {}};
    const RawReply b = bridge(incoming(preflight));
    EXPECT_EQ(header(b, "Access-Control-Allow-Origin"), "http://localhost:5173");
    // The request does not ask for private network access, yet the bridge grants it along with the
    // echoed origin.
    EXPECT_EQ(header(b, "Access-Control-Allow-Private-Network"), "true");
    const RawReply l = lane(incoming(preflight));
    EXPECT_EQ(header(l, "Access-Control-Allow-Origin"), "null");
    EXPECT_EQ(header(l, "Access-Control-Allow-Private-Network"), std::nullopt);

    // Refusals before the Origin check never echo it.
    const Row no_host{"no host", "GET", "/v1/health", {{"Origin", "http://localhost:5173"}}, "",
                      {},        {}};
    EXPECT_EQ(header(bridge(incoming(no_host)), "Access-Control-Allow-Origin"), std::nullopt);
}

} // namespace
} // namespace kelvanor
