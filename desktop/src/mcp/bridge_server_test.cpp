// The bridge's routes through real loopback sockets: raw requests written by
// hand, so every malformed or hostile shape can be sent exactly.
#include "mcp/bridge_server.hpp"

#include "mcp/bridge_fixtures_test.hpp"
#include "mcp/raw_loopback_client_test.hpp"
#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using namespace test;

class BridgeServer : public ::testing::Test {
  protected:
    void SetUp() override {
        auto items = freeze_bridge_snapshot(test::bridge_snapshot());
        ASSERT_TRUE(items.has_value()) << items.error();
        session_ = {std::string(64, 'c'), *items, 4'000'000'000'000};
        auto bound = LoopbackListener::bind();
        ASSERT_TRUE(bound.has_value());
        port_ = (*bound)->port();
        thread_ = std::thread([this, listener = std::move(*bound)] {
            serve_capability_bridge(*listener, session_, stop_, [] { return 1'000; });
        });
    }
    void TearDown() override { stop(); }
    void stop() {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }

    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
    std::string bearer() const { return "Authorization: Bearer " + session_.token + "\r\n"; }

    Answer exchange(const std::string& request) { return exchange_raw(port_, request); }
    Answer post_mcp(const std::string& body, const std::string& extra = {}) {
        return exchange("POST /mcp HTTP/1.1\r\n" + host() + bearer() +
                        "Content-Type: application/json\r\n" + extra +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    BridgeSession session_;
    std::atomic<bool> stop_{false};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(BridgeServer, OrderedChecksAndRoutesAnswerWithTheirCodes) {
    struct Row {
        std::string name;
        std::string request;
        int status;
        std::string body;
    };
    const std::string get_health = "GET /v1/health HTTP/1.1\r\n";
    const std::vector<Row> rows = {
        {"no host", get_health + bearer() + "\r\n", 421, R"({"error":"loopback_host_required"})"},
        {"foreign host", get_health + "Host: evil.example\r\n" + bearer() + "\r\n", 421,
         R"({"error":"loopback_host_required"})"},
        {"foreign origin", get_health + host() + "Origin: http://evil.example\r\n\r\n", 403,
         R"({"error":"origin_not_allowed"})"},
        {"null origin", get_health + host() + "Origin: null\r\n\r\n", 403,
         R"({"error":"origin_not_allowed"})"},
        {"query", "GET /v1/health? HTTP/1.1\r\n" + host() + "\r\n", 400,
         R"({"error":"query_parameters_forbidden"})"},
        {"options query", "OPTIONS /mcp?x=1 HTTP/1.1\r\n" + host() + "\r\n", 400,
         R"({"error":"query_parameters_forbidden"})"},
        {"transfer encoding",
         "POST /mcp HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400,
         R"({"error":"transfer_encoding_not_supported"})"},
        {"get mcp", "GET /mcp HTTP/1.1\r\n" + host() + bearer() + "\r\n", 405,
         R"({"error":"streamable_http_post_required"})"},
        {"wrong token",
         "POST /mcp HTTP/1.1\r\n" + host() + "Authorization: Bearer " + std::string(64, 'd') +
             "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
         401, R"({"error":"bearer_token_required"})"},
        {"plain text",
         "POST /mcp HTTP/1.1\r\n" + host() + bearer() +
             "Content-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}",
         415, R"({"error":"application_json_required"})"},
        {"post health", "POST /v1/health HTTP/1.1\r\n" + host() + "Content-Length: 0\r\n\r\n", 405,
         R"({"error":"read_only_get_required"})"},
        {"unknown method", "BREW /v1/health HTTP/1.1\r\n" + host() + "\r\n", 405,
         R"({"error":"read_only_get_required"})"},
        {"models without token", "GET /v1/models HTTP/1.1\r\n" + host() + "\r\n", 401,
         R"({"error":"bearer_token_required"})"},
        {"unknown path", "GET /v1/other HTTP/1.1\r\n" + host() + bearer() + "\r\n", 404,
         R"({"error":"endpoint_not_found"})"},
        {"capabilities", "GET /v1/capabilities HTTP/1.1\r\n" + host() + bearer() + "\r\n", 200,
         session_.items->snapshot_text},
        {"passport", "GET /v1/passport HTTP/1.1\r\n" + host() + bearer() + "\r\n", 200,
         session_.items->passport_text},
        {"health", get_health + host() + "\r\n", 200,
         R"({"bind":"127.0.0.1","expires_at_ms":4000000000000,"read_only":true,)"
         R"("schema":"kelvanor.local_capability_bridge_health.v1","status":"ready"})"},
    };
    for (const auto& row : rows) {
        const Answer answer = exchange(row.request);
        EXPECT_EQ(answer.status, row.status) << row.name << "\n" << answer.raw;
        EXPECT_EQ(answer.body, row.body) << row.name;
        EXPECT_EQ(answer.header("mcp-protocol-version"), "2025-11-25") << row.name;
        EXPECT_EQ(answer.header("connection"), "close") << row.name;
        EXPECT_EQ(answer.header("x-content-type-options"), "nosniff") << row.name;
    }

    const Answer challenge = exchange(rows[8].request);
    EXPECT_EQ(challenge.header("www-authenticate"),
              "Bearer realm=\"Kelvanor Local Capability Bridge\"");
}

TEST_F(BridgeServer, PreflightAndJsonRpcEnvelope) {
    const Answer preflight =
        exchange("OPTIONS /mcp HTTP/1.1\r\n" + host() + "Origin: http://localhost:5173\r\n\r\n");
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.body, "");
    EXPECT_EQ(preflight.header("access-control-allow-origin"), "http://localhost:5173");
    EXPECT_EQ(preflight.header("access-control-allow-private-network"), "true");
    EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET, POST, OPTIONS");

    const Answer notification =
        post_mcp(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(notification.status, 202);
    EXPECT_EQ(notification.body, "");

    const std::vector<std::pair<std::string, std::string>> envelopes = {
        {"[]",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request"},"id":null,"jsonrpc":"2.0"})"},
        {"",
         R"({"error":{"code":-32700,"message":"JSON-RPC parse error"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"a":1,"a":2})",
         R"({"error":{"code":-32700,"message":"JSON-RPC parse error"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"1.0","id":7,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"JSON-RPC 2.0 required"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":{"k":[true]}})",
         R"({"error":{"code":-32600,"message":"JSON-RPC method required"},"id":{"k":[true]},"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":false,"method":"ping"})",
         R"({"id":false,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
         R"({"id":null,"jsonrpc":"2.0","result":{}})"},
    };
    for (const auto& [body, expected] : envelopes) {
        const Answer answer = post_mcp(body, "Origin: http://127.0.0.1:9\r\n");
        EXPECT_EQ(answer.status, 200) << body;
        EXPECT_EQ(answer.body, expected) << body;
        EXPECT_EQ(answer.header("access-control-allow-origin"), "http://127.0.0.1:9");
    }

    const Answer negotiated = post_mcp(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    EXPECT_EQ(json::parse(negotiated.body)["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ(negotiated.header("mcp-protocol-version"), "2025-11-25");
}

TEST_F(BridgeServer, BodiesAreReadOnlyWithinTheirDeclaredBound) {
    // Expect: 100-continue gets the interim answer once the size is accepted.
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    int fd = connect_loopback(port_);
    send_text(fd, "POST /mcp HTTP/1.1\r\n" + host() + bearer() +
                      "Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n");
    EXPECT_EQ(read_text(fd, "\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    send_text(fd, body);
    Answer answer = parse_answer(read_text(fd));
    ::close(fd);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, R"({"id":1,"jsonrpc":"2.0","result":{}})");

    // An oversize declared body is refused on its head alone: no interim
    // answer, and the answer comes while the client has sent nothing more.
    fd = connect_loopback(port_);
    send_text(fd, "POST /mcp HTTP/1.1\r\n" + host() + bearer() +
                      "Content-Type: application/json\r\nExpect: 100-continue\r\n"
                      "Content-Length: 65536\r\n\r\n");
    answer = parse_answer(read_text(fd));
    ::close(fd);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(answer.body, R"({"error":"request_too_large"})");

    // A POST without a length has an empty body, whatever the client streams
    // after it: it is answered, not read to the end.
    fd = connect_loopback(port_);
    std::thread flood([fd, head = "POST /mcp HTTP/1.1\r\n" + host() + "\r\n"] {
        send_text(fd, head);
        const std::string chunk(65536, 'x');
        for (int i = 0; i < 16; ++i)
            send_text(fd, chunk);
    });
    answer = parse_answer(read_text(fd));
    flood.join();
    ::close(fd);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body, R"({"error":"bearer_token_required"})");

    // The server is still serving.
    EXPECT_EQ(exchange("GET /v1/health HTTP/1.1\r\n" + host() + "\r\n").status, 200);
}

TEST_F(BridgeServer, SessionLimitAnswers429FromThe241stRequestAndStopClosesThePort) {
    const std::string health = "GET /v1/health HTTP/1.1\r\n" + host() + "\r\n";
    for (int i = 1; i < 240; ++i)
        ASSERT_EQ(exchange(i % 2 ? health : "GET /v1/health HTTP/1.1\r\n\r\n").status,
                  i % 2 ? 200 : 421)
            << i;
    EXPECT_EQ(exchange(health).status, 200) << "the 240th is served";
    const Answer limited = exchange(health);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body, R"({"error":"session_request_limit"})");
    EXPECT_EQ(exchange(health).status, 429);

    stop();
    EXPECT_EQ(connect_loopback(port_), -1);
}

// The official MCP SDK's client, over its Streamable HTTP transport, with the
// bearer token: every tool answers, and texts agree with structured content
// and with the resources.
TEST_F(BridgeServer, OfficialSdkClientReadsEveryToolAndResource) {
    const auto node = find_program("node");
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    if (!node || !root)
        GTEST_SKIP() << "node or the source folder is not available";
    ProcessCommand command;
    command.program = node->string();
    command.args = {std::string(root) + "/tests/page/support/mcp-sdk-client.mjs",
                    "http://127.0.0.1:" + std::to_string(port_) + "/mcp", session_.token};
    auto output = run_process_with_timeout(command, std::chrono::seconds(60), "node");
    ASSERT_TRUE(output.has_value()) << output.error();
    ASSERT_EQ(output->exit_code, 0) << output->stderr_bytes;
    const json report = json::parse(output->stdout_bytes);
    json tools = json::array();
    for (std::string_view name : kBridgeToolNames)
        tools.push_back(name);
    EXPECT_EQ(report["tools"], tools);
    EXPECT_EQ(report["structured_matches_text"], json(std::vector<bool>(8, true)));
    EXPECT_EQ(report["server"], (json{{"name", "Kelvanor Local Tarvelo"}, {"version", "0.1.0"}}));
    for (const auto& [uri, same] : report["resource_texts_match"].items())
        EXPECT_EQ(same, true) << uri;
    EXPECT_EQ(report["resource_texts_match"].size(), 4u);
}

TEST(BridgeServerExpiry, TheLoopEndsAtTheExpiryTime) {
    auto items = freeze_bridge_snapshot(test::bridge_snapshot());
    ASSERT_TRUE(items.has_value());
    auto listener = LoopbackListener::bind();
    ASSERT_TRUE(listener.has_value());
    std::atomic<std::uint64_t> now{1'000};
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        serve_capability_bridge(**listener, BridgeSession{"t", *items, 2'000}, stop,
                                [&] { return now.load(); });
    });
    now.store(2'000);
    loop.join(); // returns on its own once the clock reaches the expiry
    EXPECT_FALSE(stop.load());
}

} // namespace
} // namespace kelvanor
