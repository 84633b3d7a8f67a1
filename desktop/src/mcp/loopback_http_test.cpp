/*
 * Pins the loopback HTTP helpers to exact results, mostly through tables of input and expected
 * output. The cases follow a request's path: host, origin, token and peer checks first, then the
 * size-bounded read, then the raw response text and its parsing back into status, headers and
 * body. Responses are compared byte for byte, so a change in header order, spacing or line endings
 * fails here. The tests share no state; two small builders give each case a fresh request or set
 * of response options to alter.
 */
#include "mcp/loopback_http.hpp"

#include "core/canonical_json.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(LoopbackGuards, HostOriginAndBearerRows) {
    const std::vector<std::pair<std::string, bool>> hosts = {
        {" LOCALHOST:8080 ", true},   {"localhost", true},
        {"127.0.0.1", true},          {"localhost:+80", true},
        {"127.0.0.1:00080", true},    {"localhost:65535", true},
        {"localhost:", false},        {"localhost:65536", false},
        {"localhost:+", false},       {"[::1]:8080", false},
        {"127.0.0.2", false},         {"evil.example", false},
        {"localhost.evil:80", false}, {"", false},
        {"localhost:8o", false},
    };
    for (const auto& [host, accepted] : hosts)
        EXPECT_EQ(is_loopback_host_header(host), accepted) << host;

    // Origins are matched more strictly than hosts: no trimming, no case folding, no https and no
    // trailing slash. The literal "null" is refused here too; the response builder has a separate
    // option for it.
    const std::vector<std::pair<std::string, bool>> origins = {
        {"http://localhost:3000", true},
        {"http://127.0.0.1", true},
        {"http://localhost", true},
        {"HTTP://LOCALHOST:3000", false},
        {"https://localhost:3000", false},
        {"http://localhost:3000/", false},
        {"null", false},
        {" http://localhost", false},
        {"http://evil.example", false},
        {"http://localhost:99999", false},
    };
    for (const auto& [origin, accepted] : origins)
        EXPECT_EQ(is_loopback_origin(origin), accepted) << origin;

    const std::string token(64, 'a');
    // Each refused row differs from the accepted one in a single detail: the scheme's case, a
    // second space, a trailing space, the last character, or a length of 63 instead of 64.
    const std::vector<std::pair<std::optional<std::string>, bool>> authorizations = {
        {"Bearer " + token, true},
        {"bearer " + token, false},
        {"Bearer  " + token, false},
        {"Bearer " + token + " ", false},
        {"Bearer " + std::string(63, 'a') + "b", false},
        {"Bearer " + std::string(63, 'a'), false},
        {std::nullopt, false},
    };
    for (const auto& [value, accepted] : authorizations) {
        LoopbackRequest request;
        // The key is written in lower case because the bounded read stores names that way. With
        // nullopt the header stays absent, which must count as a mismatch.
        if (value)
            request.headers["authorization"] = *value;
        EXPECT_EQ(bearer_token_matches(request, token), accepted) << value.value_or("<none>");
    }

    // An unknown peer address is refused like a remote one, and an IPv4 address mapped into IPv6
    // gets no pass for its "::" prefix.
    for (const auto& [peer, accepted] :
         std::vector<std::pair<std::optional<std::string>, bool>>{{"127.0.0.1", true},
                                                                  {"127.200.3.4", true},
                                                                  {"::1", true},
                                                                  {"10.0.0.1", false},
                                                                  {"::ffff:10.0.0.1", false},
                                                                  {std::nullopt, false}})
        EXPECT_EQ(is_loopback_peer(peer), accepted) << peer.value_or("<none>");
}

// A request whose head estimate is exactly `head` bytes: "POST" + "/mcp" +
// one header "x" of value padding + 4.
IncomingRequest incoming_with_head(std::size_t head, std::uint64_t declared, int* reads) {
    IncomingRequest incoming;
    incoming.method = "POST";
    incoming.target = "/mcp";
    // The padding fills what the other parts leave: for a head of 200 it is 200 - 8 - 1 - 4 = 187
    // characters. `head` must be at least 13, or the unsigned subtraction wraps round to a huge
    // length.
    incoming.headers = {{"x", std::string(head - 8 - 1 - 4, 'p')}};
    incoming.declared_length = declared;
    // The reader counts its calls, not its bytes, through the caller's pointer, so the counter
    // must outlive the request. That count is how a test can tell a refusal made before reading
    // from one made after.
    incoming.read_body = [declared, reads](std::size_t max) -> std::optional<std::string> {
        ++*reads;
        return std::string(std::min<std::size_t>(declared, max), 'b');
    };
    return incoming;
}

TEST(LoopbackBoundedRead, RefusesOversizeBeforeReadingAndTransferEncodingFirst) {
    int reads = 0;
    // Head and body share one limit: 200 + 65336 = 65536 fits exactly, and the next case declares
    // one byte more.
    auto accepted = read_bounded_request(incoming_with_head(200, 65336, &reads), 65536);
    ASSERT_TRUE(accepted.has_value()) << accepted.error();
    EXPECT_EQ(accepted->body.size(), 65336u);
    EXPECT_EQ(reads, 1);

    reads = 0;
    auto refused = read_bounded_request(incoming_with_head(200, 65337, &reads), 65536);
    EXPECT_EQ(refused.error(), "request_too_large");
    EXPECT_EQ(reads, 0) << "no body byte is read for a declared oversize";

    auto chunked = incoming_with_head(200, 10, &reads);
    // Even "identity", which would leave the body unchanged, is refused, and the name is
    // recognised in mixed case.
    chunked.headers.emplace_back("Transfer-Encoding", "identity");
    chunked.declared_length = 1u << 30; // the encoding is refused before the length
    EXPECT_EQ(read_bounded_request(chunked, 65536).error(), "transfer_encoding_not_supported");

    // A reader that returns nullopt has failed, which must stay distinct from an empty body.
    auto broken = incoming_with_head(200, 10, &reads);
    broken.read_body = [](std::size_t) { return std::optional<std::string>(); };
    EXPECT_EQ(read_bounded_request(broken, 65536).error(), "request_body_unreadable");

    // A reader that hands more than the limit (it may stop at limit + 1).
    auto flood = incoming_with_head(200, 0, &reads);
    // The declared length is 0 here, so only the size of what the reader really returned can cause
    // the refusal.
    flood.read_body = [](std::size_t max) {
        return std::optional<std::string>(std::string(max, 'x'));
    };
    EXPECT_EQ(read_bounded_request(flood, 65536).error(), "request_too_large");

    IncomingRequest headers;
    headers.method = "GET";
    headers.target = "/v1/health";
    // Names are folded to lower case, so "Host" and "HOST" become one entry and the later value
    // wins. Values keep their case.
    headers.headers = {{"Host", "a"}, {"HOST", "b"}, {"X-Mixed", "Keep Case"}};
    auto read = read_bounded_request(headers, 65536);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->headers.at("host"), "b");
    EXPECT_EQ(read->headers.at("x-mixed"), "Keep Case");
    EXPECT_EQ(read->body, "");
}

// The base case for the response tests: no origin, protocol version or realm is set, so only the
// fixed lines come out. Tests copy it and set the optional fields they need.
LoopbackResponseOptions options() {
    LoopbackResponseOptions o;
    o.allow_methods = "GET, POST, OPTIONS";
    o.allow_headers = "Authorization";
    return o;
}

TEST(LoopbackResponse, FixedLinesThenTheOriginVersionAndChallengeRows) {
    // Stops before the blank line that ends the head, so that each row can append its own lines.
    // The length of 2 is that of the "{}" body used throughout.
    const std::string fixed = "HTTP/1.1 200 OK\r\n"
                              "Content-Type: application/json; charset=utf-8\r\n"
                              "Content-Length: 2\r\n"
                              "Connection: close\r\n"
                              "Cache-Control: no-store, max-age=0\r\n"
                              "Pragma: no-cache\r\n"
                              "X-Content-Type-Options: nosniff\r\n"
                              "Content-Security-Policy: default-src 'none'; frame-ancestors "
                              "'none'\r\n"
                              "Referrer-Policy: no-referrer\r\n"
                              "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                              "Access-Control-Allow-Headers: Authorization\r\n"
                              "Access-Control-Max-Age: 60\r\n"
                              "Vary: Origin\r\n";
    EXPECT_EQ(build_raw_response(200, "OK", "{}", options()), fixed + "\r\n{}");

    struct Row {
        std::optional<std::string> origin;
        bool null_origin;
        bool private_network;
        std::string tail;
    };
    // A loopback origin is echoed back, with the private network line only when that is allowed.
    // Allowing the null origin replaces the echo with "null" and drops the private network line,
    // even with both flags set. A foreign or absent origin adds nothing.
    const std::vector<Row> rows = {
        {"http://localhost:5173", false, true,
         "Access-Control-Allow-Origin: http://localhost:5173\r\n"
         "Access-Control-Allow-Private-Network: true\r\n"},
        {"http://localhost:5173", false, false,
         "Access-Control-Allow-Origin: http://localhost:5173\r\n"},
        {"http://localhost:5173", true, true, "Access-Control-Allow-Origin: null\r\n"},
        {"http://evil.example", false, true, ""},
        {std::nullopt, false, true, ""},
    };
    for (const auto& row : rows) {
        auto o = options();
        o.origin = row.origin;
        o.allow_null_origin = row.null_origin;
        o.allow_private_network = row.private_network;
        EXPECT_EQ(build_raw_response(200, "OK", "{}", o), fixed + row.tail + "\r\n{}");
    }

    auto o = options();
    o.protocol_version = "2025-11-25";
    o.realm = "Kelvanor Local Capability Bridge";
    // Only the status line differs from the fixed text, so it is swapped by cutting `fixed` at its
    // first CR LF. The version lines must come before the challenge.
    EXPECT_EQ(build_raw_response(401, "Unauthorized", "{}", o),
              "HTTP/1.1 401 Unauthorized" + fixed.substr(fixed.find("\r\n")) +
                  "MCP-Protocol-Version: 2025-11-25\r\n"
                  "Access-Control-Expose-Headers: MCP-Protocol-Version\r\n"
                  "WWW-Authenticate: Bearer realm=\"Kelvanor Local Capability Bridge\"\r\n\r\n{}");
}

TEST(LoopbackResponse, JsonBodiesAndTheirFallbacks) {
    // A 204 discards the JSON it was given: the length is 0 and nothing follows the blank line.
    const std::string no_content = write_json_response(204, "No Content", {{"a", 1}}, options());
    EXPECT_NE(no_content.find("Content-Length: 0\r\n"), std::string::npos);
    EXPECT_TRUE(no_content.ends_with("\r\n\r\n"));

    // Keys come out sorted whatever order they were given in, and "é" stays as UTF-8 bytes rather
    // than an escape.
    const std::string sorted = write_json_response(200, "OK", {{"b", 1}, {"a", "é"}}, options());
    EXPECT_TRUE(sorted.ends_with("\r\n\r\n{\"a\":\"é\",\"b\":1}"));

    // The byte 0xff is not valid UTF-8, so the value cannot be serialised. The caller's status is
    // kept, a fixed error object takes the body's place, and the length of 25 is counted from that
    // replacement.
    const std::string broken = write_json_response(400, "Bad", json("\xff"), options());
    EXPECT_TRUE(broken.ends_with("\r\n\r\n{\"error\":\"serialization\"}"));
    EXPECT_NE(broken.find("Content-Length: 25\r\n"), std::string::npos);
}

TEST(LoopbackResponse, ParseForTheServerDropsItsOwnLinesAndKeepsTheBody) {
    auto o = options();
    o.protocol_version = "2025-11-25";
    const RawReply reply = parse_raw_response(build_raw_response(429, "Too Many", "{\"e\":1}", o));
    EXPECT_EQ(reply.status, 429);
    EXPECT_EQ(reply.body, "{\"e\":1}");
    // The connection writes its own Content-Length and Connection lines when it answers, so any
    // left in here would be sent twice.
    for (const auto& [name, value] : reply.headers) {
        EXPECT_NE(name, "Connection");
        EXPECT_NE(name, "Content-Length");
    }
    // The first and last entries show that the remaining headers keep their order. With no origin
    // or realm set, the expose line is the last one written.
    EXPECT_EQ(reply.headers.front(), (std::pair<std::string, std::string>{
                                         "Content-Type", "application/json; charset=utf-8"}));
    EXPECT_EQ(reply.headers.back(), (std::pair<std::string, std::string>{
                                        "Access-Control-Expose-Headers", "MCP-Protocol-Version"}));

    // A leading plus is accepted, while a missing or non-numeric status becomes 500. So does
    // 70000, which does not fit in the 16-bit status.
    const std::vector<std::pair<std::string, std::uint16_t>> statuses = {
        {"HTTP/1.1 +204 x\r\n\r\n", 204},
        {"HTTP/1.1\r\n\r\n", 500},
        {"HTTP/1.1 abc\r\n\r\n", 500},
        {"HTTP/1.1 70000 big\r\n\r\n", 500},
    };
    for (const auto& [raw, status] : statuses)
        EXPECT_EQ(parse_raw_response(raw).status, status) << raw;

    // Only one of the four lines survives: the others have no colon, are a Connection line in
    // another case, or have a non-ASCII name. The kept one is trimmed on both sides of its colon.
    // The body starts after the first blank line, so a later one belongs to it.
    const RawReply odd = parse_raw_response("HTTP/1.1 200 OK\r\nno colon\r\nCONNECTION: x\r\n X-A "
                                            ": b \r\nX-\xc3\xa9: v\r\n\r\nbody\r\n\r\nmore");
    EXPECT_EQ(odd.headers, (HeaderList{{"X-A", "b"}}));
    EXPECT_EQ(odd.body, "body\r\n\r\nmore");
}

TEST(LoopbackHttp, ContentTypeAndCanonicalText) {
    // The check is a prefix match that ignores case, which is why parameters and even
    // "application/json-seq" pass. Leading blanks are not skipped.
    for (const auto& [value, accepted] :
         std::vector<std::pair<std::string, bool>>{{"application/json", true},
                                                   {"Application/JSON; charset=utf-8", true},
                                                   {"application/json-seq", true},
                                                   {" application/json", false},
                                                   {"application/jso", false},
                                                   {"text/plain", false}})
        EXPECT_EQ(is_json_content_type(value), accepted) << value;
    LoopbackRequest request;
    EXPECT_FALSE(content_type_header(request).has_value());
    request.headers["content-type"] = "text/plain";
    EXPECT_EQ(content_type_header(request), "text/plain");

    // Keys sort by their characters with a prefix first, so "a" comes before "ab" and "ab" before
    // "b"; no blanks are written between tokens.
    EXPECT_EQ(canonical_text(json{{"b", 1}, {"a", {true, nullptr}}, {"ab", "x"}}),
              R"({"a":[true,null],"ab":"x","b":1})");
}

} // namespace
} // namespace kelvanor
