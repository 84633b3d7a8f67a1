// The bridge's routes through real loopback sockets: raw requests written by
// hand, so every malformed or hostile shape can be sent exactly.
#include "mcp/bridge_server.hpp"

#include "mcp/bridge_fixtures_test.hpp"
#include "mcp/raw_loopback_client_test.hpp"
#include "platform/process.hpp"
#include "support/required_tools.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using namespace test;

// Every test gets its own server thread, port and session counts, so requests counted in one test
// cannot use up the limit of another.
class BridgeServer : public ::testing::Test {
  protected:
    // The server's clock is fixed at 1,000 while the session expires at 4,000,000,000,000, so the
    // expiry cannot end the loop here and stop_ is what does. An ASSERT that fails leaves before
    // thread_ starts, a state stop() has to accept.
    void SetUp() override {
        auto items = freeze_bridge_snapshot(test::bridge_snapshot());
        ASSERT_TRUE(items.has_value()) << items.error();
        session_ = {std::string(64, 'c'), *items, 4'000'000'000'000};
        auto bound = LoopbackListener::bind();
        ASSERT_TRUE(bound.has_value());
        // The port is read before the listener moves into the thread's lambda, since *bound is
        // empty afterwards. From then on the thread owns the listener, which is destroyed with the
        // lambda when the loop returns.
        port_ = (*bound)->port();
        thread_ = std::thread([this, listener = std::move(*bound)] {
            serve_capability_bridge(pool_, *listener, session_, stop_, [] { return 1'000; });
        });
    }
    void TearDown() override { stop(); }
    // May run twice: a test can stop the server itself and TearDown then calls this again. After
    // the first join, or when SetUp failed early, thread_ is not joinable and the second call only
    // sets the flag.
    void stop() {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
    }

    std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
    std::string bearer() const { return "Authorization: Bearer " + session_.token + "\r\n"; }

    Answer exchange(const std::string& request) { return exchange_raw(port_, request); }
    // `extra` is pasted between two header lines, so whatever it holds must be whole lines, each
    // ending in \r\n. Content-Length is taken from the body's byte count, which keeps the request
    // well framed even when the JSON inside is broken.
    Answer post_mcp(const std::string& body, const std::string& extra = {}) {
        return exchange("POST /mcp HTTP/1.1\r\n" + host() + bearer() +
                        "Content-Type: application/json\r\n" + extra +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    BridgeSession session_;
    // Shared with the server thread, hence atomic. The thread refers to session_, stop_ and pool_
    // through `this`, so it has to be joined before the fixture is destroyed.
    std::atomic<bool> stop_{false};
    std::uint16_t port_ = 0;
    BlockingPool pool_;
    std::thread thread_;
};

TEST_F(BridgeServer, PreflightAndJsonRpcEnvelope) {
    // Sent without the bearer token, and still answered: a browser's preflight does not carry
    // Authorization.
    const Answer preflight =
        exchange("OPTIONS /mcp HTTP/1.1\r\n" + host() + "Origin: http://localhost:5173\r\n\r\n");
    EXPECT_EQ(preflight.status, 204);
    EXPECT_EQ(preflight.body, "");
    EXPECT_EQ(preflight.header("access-control-allow-origin"), "http://localhost:5173");
    EXPECT_EQ(preflight.header("access-control-allow-private-network"), "true");
    EXPECT_EQ(preflight.header("access-control-allow-methods"), "GET, POST, OPTIONS");

    // A message without an id is a notification: it is accepted with 202 and gets no JSON-RPC
    // answer at all.
    const Answer notification =
        post_mcp(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(notification.status, 202);
    EXPECT_EQ(notification.body, "");

    // Expected bodies are compared as exact text, so the sorted key order is part of the test.
    // Text that does not parse, which includes an empty body and a repeated key, gives -32700 with
    // a null id. A value that parses but is no valid request gives -32600, and an id that could be
    // read (7, "k") comes back even then. An explicit null id still makes a request, not a
    // notification, so that ping gets its result.
    const std::vector<std::pair<std::string, std::string>> envelopes = {
        {"[]",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request"},"id":null,"jsonrpc":"2.0"})"},
        {"",
         R"({"error":{"code":-32700,"message":"JSON-RPC parse error"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"a":1,"a":2})",
         R"({"error":{"code":-32700,"message":"JSON-RPC parse error"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"1.0","id":7,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"JSON-RPC 2.0 required"},"id":7,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":"k","params":{}})",
         R"({"error":{"code":-32600,"message":"JSON-RPC method required"},"id":"k","jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
         R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        // Ids are strings, integers or null; an integer comes back unchanged
        // up to the 64-bit bounds, anything else is refused with the id null.
        {R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})",
         R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":-9223372036854775808,"method":"ping"})",
         R"({"id":-9223372036854775808,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":184467440737095516160000,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":{"k":[true]},"method":"ping"})",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request"},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":false,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request"},"id":null,"jsonrpc":"2.0"})"},
    };
    // JSON-RPC failures travel in the body under HTTP 200. The origin's port 9 is not the
    // server's, which shows that a loopback origin on another port is echoed too.
    for (const auto& [body, expected] : envelopes) {
        const Answer answer = post_mcp(body, "Origin: http://127.0.0.1:9\r\n");
        EXPECT_EQ(answer.status, 200) << body;
        EXPECT_EQ(answer.body, expected) << body;
        EXPECT_EQ(answer.header("access-control-allow-origin"), "http://127.0.0.1:9");
    }

    // The result repeats the protocol version the client asked for, while the response header
    // keeps naming 2025-11-25. The two are read from different places and must not be expected to
    // agree.
    const Answer negotiated = post_mcp(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    EXPECT_EQ(json::parse(negotiated.body)["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ(negotiated.header("mcp-protocol-version"), "2025-11-25");
}

TEST_F(BridgeServer, BodiesAreReadOnlyWithinTheirDeclaredBound) {
    // Expect: 100-continue gets the interim answer once the size is accepted.
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // The exchange is done by hand on one socket because the body must be held back until the
    // interim answer has arrived.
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
    // 65536 is exactly kLoopbackBodyLimit, so this also fixes the edge: a declared length equal to
    // the limit is already refused.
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
    // Sixteen chunks of 65536 bytes make 1 MiB, sent from a second thread because send could block
    // once the socket buffers are full, and the answer must be readable meanwhile. The head has no
    // token, hence the 401 below.
    std::thread flood([fd, head = "POST /mcp HTTP/1.1\r\n" + host() + "\r\n"] {
        send_text(fd, head);
        const std::string chunk(65536, 'x');
        for (int i = 0; i < 16; ++i)
            send_text(fd, chunk);
    });
    answer = parse_answer(read_text(fd));
    // The flood thread still uses fd, so it is joined before the socket is closed.
    flood.join();
    ::close(fd);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body, R"({"error":"bearer_token_required"})");

    // The server is still serving.
    EXPECT_EQ(exchange("GET /v1/health HTTP/1.1\r\n" + host() + "\r\n").status, 200);
}

TEST_F(BridgeServer, OnlyTokenRequestsCountTowardTheLimitAndHealthHasItsOwn) {
    // Peers without the token use up nothing of the real client's requests.
    const std::string health = "GET /v1/health HTTP/1.1\r\n" + host() + "\r\n";
    // These use up the whole health allowance without a token: 240 reads pass and the next one,
    // after the refused requests below, gets 429.
    for (int i = 1; i <= 240; ++i)
        ASSERT_EQ(exchange(health).status, 200) << i;
    // Refused requests are put between the two phases on purpose. If a 401 counted, the authorised
    // run below would reach its limit 20 requests early.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(exchange("GET /v1/models HTTP/1.1\r\n" + host() + "\r\n").status, 401);
    EXPECT_EQ(exchange(health).status, 429) << "the health read has its own bound";

    const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const std::string models = "GET /v1/models HTTP/1.1\r\n" + host() + bearer() + "\r\n";
    // Odd turns send a ping and even turns read the models, so both routes draw on one shared
    // count. The loop stops after 239, leaving the 240th and 241st to be checked by name.
    for (int i = 1; i < 240; ++i)
        ASSERT_EQ(i % 2 ? post_mcp(ping).status : exchange(models).status, 200) << i;
    EXPECT_EQ(post_mcp(ping).status, 200) << "the 240th is served";
    const Answer limited = post_mcp(ping);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.body, R"({"error":"session_request_limit"})");
    EXPECT_EQ(exchange(models).status, 429);

    // Joining the thread also destroys the listener it owns, so the port no longer accepts
    // connections.
    stop();
    EXPECT_EQ(connect_loopback(port_), -1);
}

TEST_F(BridgeServer, AnUnreadableContentLengthIsRefusedWith400) {
    // In turn: a negative length, 2^64, which is one more than 64 bits can hold, two lengths that
    // disagree, and a hexadecimal spelling. The body {} is two bytes long, so the third case is
    // refused although one of its lengths is right.
    for (const std::string lengths :
         {"Content-Length: -1\r\n", "Content-Length: 18446744073709551616\r\n",
          "Content-Length: 2\r\nContent-Length: 3\r\n", "Content-Length: 0x10\r\n"}) {
        const Answer answer = exchange("POST /mcp HTTP/1.1\r\n" + host() + bearer() +
                                       "Content-Type: application/json\r\n" + lengths + "\r\n{}");
        EXPECT_EQ(answer.status, 400) << lengths;
        EXPECT_EQ(answer.body, R"({"error":"invalid_content_length"})") << lengths;
    }
    // Two equal lengths still name one end.
    const Answer same = exchange("POST /mcp HTTP/1.1\r\n" + host() + bearer() +
                                 "Content-Type: application/json\r\nContent-Length: 2\r\n"
                                 "Content-Length: 2\r\n\r\n{}");
    // The 200 shows that the framing was accepted. {} is still no JSON-RPC 2.0 request, and such
    // errors are reported inside the body.
    EXPECT_EQ(same.status, 200);
}

TEST_F(BridgeServer, IdlePeersDoNotDelayARealClient) {
    // Twenty connections that never send, and one that sends its head a
    // byte at a time, each holding its own deadline.
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i)
        idle.push_back(connect_loopback(port_));
    const int slow = connect_loopback(port_);
    send_text(slow, "GET /v1/health HTTP/1.1\r\n");
    // Gives the server time to take up the waiting connections before the real client arrives,
    // otherwise the timing below could miss them.
    std::this_thread::sleep_for(100ms);

    // steady_clock is used because a change of the system time must not alter the measured wait.
    const auto start = std::chrono::steady_clock::now();
    const Answer answer = post_mcp(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.status, 200);
    EXPECT_LT(waited, 1s);

    // The Host line and the blank line complete the head left open above. The answer proves that
    // the server kept this connection while serving another.
    send_text(slow, host() + "\r\n");
    EXPECT_EQ(parse_answer(read_text(slow)).status, 200) << "the slow peer is still served";
    ::close(slow);
    for (int fd : idle)
        ::close(fd);
}

// The official MCP SDK's client, over its Streamable HTTP transport, with the
// bearer token: every tool answers, and texts agree with structured content
// and with the resources.
TEST_F(BridgeServer, OfficialSdkClientReadsEveryToolAndResource) {
    const auto node = find_program("node");
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    KELVANOR_SKIP_WITHOUT(node && root, "node or the source folder");
    ProcessCommand command;
    command.program = node->string();
    // The script receives the endpoint and the token as arguments and reports on stdout as one
    // JSON document. Its stderr is shown when it exits with a failure.
    command.args = {std::string(root) + "/tests/page/support/mcp-sdk-client.mjs",
                    "http://127.0.0.1:" + std::to_string(port_) + "/mcp", session_.token};
    auto output = run_process_with_timeout(command, std::chrono::seconds(60), "node");
    ASSERT_TRUE(output.has_value()) << output.error();
    ASSERT_EQ(output->exit_code, 0) << output->stderr_bytes;
    const json report = json::parse(output->stdout_bytes);
    // JSON arrays compare by position, so the tools must be listed in the order of
    // kBridgeToolNames, not merely all be present.
    json tools = json::array();
    for (std::string_view name : kBridgeToolNames)
        tools.push_back(name);
    EXPECT_EQ(report["tools"], tools);
    // One true per tool: the eight entries match the size of kBridgeToolNames.
    EXPECT_EQ(report["structured_matches_text"], json(std::vector<bool>(8, true)));
    EXPECT_EQ(report["server"], (json{{"name", "Kelvanor Local Tarvelo"}, {"version", "0.1.2"}}));
    for (const auto& [uri, same] : report["resource_texts_match"].items())
        EXPECT_EQ(same, true) << uri;
    // Without this count, an empty report would pass the loop above without comparing anything.
    EXPECT_EQ(report["resource_texts_match"].size(), 4u);
}

TEST(BridgeServerExpiry, TheLoopEndsAtTheExpiryTime) {
    auto items = freeze_bridge_snapshot(test::bridge_snapshot());
    ASSERT_TRUE(items.has_value());
    auto listener = LoopbackListener::bind();
    ASSERT_TRUE(listener.has_value());
    // The clock is a variable the test moves while the loop thread reads it, hence atomic. It
    // starts at 1,000, below the expiry of 2,000.
    std::atomic<std::uint64_t> now{1'000};
    std::atomic<bool> stop{false};
    BlockingPool pool;
    std::thread loop([&] {
        serve_capability_bridge(pool, **listener, BridgeSession{"t", *items, 2'000}, stop,
                                [&] { return now.load(); });
    });
    // The expiry itself already ends the session: the loop must return at 2,000, not only past it.
    now.store(2'000);
    loop.join(); // returns on its own once the clock reaches the expiry
    // stop was never set, so the clock alone ended the loop.
    EXPECT_FALSE(stop.load());
}

} // namespace
} // namespace kelvanor
