/*
 * Drives the HTTP client against servers started on this machine and checks both ends of an
 * exchange: the typed result the caller gets and the requests the server recorded. A test
 * registers routes, builds a request with get(), narrows a limit or sets a callback, sends it, and
 * then compares. Handlers run on the server's threads, so what they share with the test body sits
 * behind a mutex or an atomic. The proxy and certificate tests change environment variables, which
 * belong to the whole process, so they must not run beside other requests in the same process.
 */
#include "platform/http/http_client.hpp"

#include "fakes/fake_model_hub.hpp"
#include "fakes/loopback_server.hpp"
#include "support/temp_app_dir.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <mutex>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// A loopback server whose routes each test writes; it keeps the headers of
// every request it saw. Routes are added while it already listens.
class RecordingServer {
  public:
    explicit RecordingServer(const std::string& address = "127.0.0.1") { server_.start(address); }
    int port() const { return server_.port(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server_.port()) + path;
    }
    httplib::Server& routes() { return server_.routes(); }
    // Handlers call this themselves; a route that does not leaves no trace in seen() or methods().
    // Both lists grow under one lock, so the same index in each means the same request.
    void record(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        seen_.push_back(req.headers);
        methods_.push_back(req.method);
    }
    // Returns a copy, so a test can index the result without holding the lock while handlers may
    // still be adding to the list.
    std::vector<httplib::Headers> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<std::string> methods() const {
        std::lock_guard lock(mutex_);
        return methods_;
    }
    // Waits `delay` unless the server stops first.
    void pause(std::chrono::milliseconds delay) { server_.wait_or_stop(delay); }

  private:
    mutable std::mutex mutex_;
    std::vector<httplib::Headers> seen_;
    std::vector<std::string> methods_;
    test::LoopbackServer server_; // last: stops before the state its handlers read
};

// A plain GET with limits short enough that a hang fails the test instead of blocking the run.
// Tests that provoke a timeout lower total_timeout themselves.
HttpRequest get(const std::string& url) {
    HttpRequest r;
    r.url = url;
    r.connect_timeout = 5s;
    r.total_timeout = 10s;
    return r;
}

TEST(HttpClient, AnswersStatusHeadersAndBody) {
    RecordingServer server;
    server.routes().Post("/echo", [&](const httplib::Request& req, httplib::Response& res) {
        server.record(req);
        res.status = 201;
        // Sending the request's Content-Type back under another name lets the test see from the
        // reply alone that the header reached the server.
        res.set_header("X-Seen", req.get_header_value("Content-Type"));
        res.set_content("got:" + req.body, "text/plain");
    });
    HttpRequest request = get(server.url("/echo"));
    request.method = "POST";
    request.body = "{\"a\":1}";
    request.headers = {{"Content-Type", "application/json"}};
    auto reply = http_send(request);
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 201);
    EXPECT_EQ(reply->reason, "Created");
    EXPECT_EQ(reply->body, "got:{\"a\":1}");
    // The lookup name is in lower case on purpose: the server sent "X-Seen", so this also covers
    // header() ignoring case.
    EXPECT_EQ(reply->header("x-seen"), "application/json");
}

// The first request carries a method, a body and a secret that the second does not set. Since both
// share one libcurl handle, anything left over on it would show up in the second request.
TEST(HttpSession, ReusesItsConnectionButNothingElseOfTheRequestBefore) {
    RecordingServer server;
    std::mutex ports_mutex;
    std::vector<int> ports;
    auto handler = [&](const httplib::Request& req, httplib::Response& res) {
        server.record(req);
        {
            std::lock_guard lock(ports_mutex);
            // The client's port identifies the TCP connection: two requests with the same remote
            // port came over the same one.
            ports.push_back(req.remote_port);
        }
        res.set_content(req.method + ":" + req.body, "text/plain");
    };
    server.routes().Post("/a", handler);
    server.routes().Get("/b", handler);

    HttpRequest first = get(server.url("/a"));
    first.method = "POST";
    first.body = "un";
    first.headers = {{"Authorization", "Bearer s3cret"}};
    HttpSession session;
    auto one = session.send(first);
    auto two = session.send(get(server.url("/b")));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->body, "POST:un");
    // "GET:" with nothing after the colon shows that neither the POST method nor the body "un"
    // stayed behind.
    EXPECT_EQ(two->body, "GET:");
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].contains("Authorization"));

    // Separate sends each open their own connection.
    ASSERT_TRUE(http_send(get(server.url("/b"))));
    std::lock_guard lock(ports_mutex);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0], ports[1]);
    // http_send works on a handle of its own, so it cannot pick up the connection the session has
    // opened, and the server sees a different client port.
    EXPECT_NE(ports[2], ports[1]);
}

// Provokes one failure after another and checks the kind, since callers branch on the kind and not
// on the message.
TEST(HttpClient, TypedFailures) {
    RecordingServer server;
    server.routes().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(64 * 1024, 'x'), "text/plain");
    });
    server.routes().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        // The wait far outlasts the 300 ms limit of the request, yet it costs the test no five
        // seconds, because stopping the server releases it.
        server.pause(5s);
        res.set_content("late", "text/plain");
    });

    HttpRequest big = get(server.url("/big"));
    big.max_reply_bytes = 1024;
    auto too_large = http_send(big);
    ASSERT_FALSE(too_large);
    EXPECT_EQ(too_large.error().kind, HttpErrorKind::too_large);
    // The body is 64 * 1024 = 65536 bytes, so this cap equals its length and tests that the limit
    // is inclusive.
    big.max_reply_bytes = 64 * 1024;
    EXPECT_TRUE(http_send(big)); // exactly at the cap passes

    HttpRequest slow = get(server.url("/slow"));
    slow.total_timeout = 300ms;
    auto timed_out = http_send(slow);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, HttpErrorKind::timeout);

    // A port nobody listens on: bind one, then close it.
    const int closed_port = test::unused_loopback_port();
    auto refused = http_send(get("http://127.0.0.1:" + std::to_string(closed_port) + "/"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::connect);

    // libcurl can read file URLs itself, so the scheme has to be refused by the client; otherwise
    // a URL could return a local file.
    auto bad_scheme = http_send(get("file:///etc/passwd"));
    ASSERT_FALSE(bad_scheme);
    EXPECT_EQ(bad_scheme.error().kind, HttpErrorKind::invalid_request);
}

// Separates three moments of failure: at the declared length before the body, in the middle of a
// body, and before the server has answered at all.
TEST(HttpClient, DeclaredLengthAndStalledBodies) {
    RecordingServer server;
    server.routes().Get("/declared", [](const httplib::Request&, httplib::Response& res) {
        // A provider with a known length makes the server send Content-Length: 2048, which is what
        // the client can judge before the body arrives.
        res.set_content_provider(2048, "application/json",
                                 [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     const std::string block(2048 - offset, 'x');
                                     sink.write(block.data(), block.size());
                                     return true;
                                 });
    });
    server.routes().Get("/stalled", [&](const httplib::Request&, httplib::Response& res) {
        // A chunked reply declares no length. The first call sends "[1," at once and the next one
        // waits, so the client holds the head and three bytes when its 400 ms run out.
        res.set_chunked_content_provider("application/json",
                                         [&](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset > 0)
                                                 server.pause(5s);
                                             sink.write("[1,", 3);
                                             return true;
                                         });
    });
    server.routes().Get("/late", [&](const httplib::Request&, httplib::Response& res) {
        server.pause(5s);
        res.set_content("{}", "application/json");
    });

    std::size_t delivered = 0;
    HttpRequest declared = get(server.url("/declared"));
    // One byte below the declared 2048. The zero in `delivered` further down proves that the
    // refusal came from the header and not from counting body bytes.
    declared.max_reply_bytes = 2047;
    declared.on_body = [&](std::string_view bytes) {
        delivered += bytes.size();
        return true;
    };
    auto refused = http_send(declared);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::too_large);
    EXPECT_EQ(delivered, 0u);
    declared.max_reply_bytes = 2048;
    EXPECT_TRUE(http_send(declared));

    HttpRequest stalled = get(server.url("/stalled"));
    stalled.total_timeout = 400ms;
    auto mid_body = http_send(stalled);
    ASSERT_FALSE(mid_body);
    EXPECT_EQ(mid_body.error().kind, HttpErrorKind::timeout);
    // The status line had come in before the limit struck. The "/late" request below ends with the
    // same error kind, and this flag is what tells the two apart.
    EXPECT_TRUE(mid_body.error().response_started);

    HttpRequest late = get(server.url("/late"));
    late.total_timeout = 300ms;
    auto before_answer = http_send(late);
    ASSERT_FALSE(before_answer);
    EXPECT_EQ(before_answer.error().kind, HttpErrorKind::timeout);
    EXPECT_FALSE(before_answer.error().response_started);
}

// Sends the same request twice, first with the proxy forbidden and then allowed. The second send
// matters as much as the first: it shows the proxy was working, so the first failure means it was
// skipped.
TEST(HttpClient, WithoutProxyTheEnvironmentsProxyIsNeverContacted) {
    RecordingServer proxy;
    // A plain http request sent through a proxy carries the absolute URL on its request line, so
    // the route matches whatever path comes.
    proxy.routes().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        proxy.record(req);
        res.set_content("via proxy", "text/plain");
    });
    const char* saved = std::getenv("http_proxy");
    // The value is copied because the pointer from getenv may no longer be valid once setenv has
    // changed the variable.
    const std::string previous = saved ? saved : "";
    ::setenv("http_proxy", proxy.url("").c_str(), 1);
    // The name resolves nowhere: only a proxy could answer.
    HttpRequest request = get("http://ollama.invalid:9/system_stats");
    request.allow_proxy = false;
    auto direct = http_send(request);
    request.allow_proxy = true;
    auto proxied = http_send(request);
    // The variable is put back before the first assertion, because a failing ASSERT returns from
    // the test at once and would leave the proxy set for later tests.
    if (saved)
        ::setenv("http_proxy", previous.c_str(), 1);
    else
        ::unsetenv("http_proxy");
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error().kind, HttpErrorKind::connect);
    ASSERT_TRUE(proxied) << proxied.error().message;
    // The single recorded request is the allowed one; a second entry would mean that the direct
    // attempt had gone to the proxy too.
    EXPECT_EQ(proxy.methods().size(), 1u);
}

TEST(HttpClient, RefusesUnsafeHeadersBeforeAnyCall) {
    RecordingServer server;
    std::atomic<int> calls{0};
    server.routes().Get("/", [&](const httplib::Request&, httplib::Response& res) {
        ++calls;
        res.set_content("{}", "application/json");
    });
    // Covers a full line break, a bare line feed, a NUL, another control byte, DEL, and a space
    // inside a name. The NUL case passes its length of 3, since a plain literal would end at the
    // NUL and become the harmless "a".
    const std::vector<std::pair<std::string, std::string>> bad{
        {"X-Test", "a\r\nInjected: yes"},
        {"X-Test", "a\nb"},
        {"X-Test", std::string("a\0b", 3)},
        {"X-Test", "a\x01b"},
        {"X-Test", "a\x7f"},
        {"X Bad", "v"},
    };
    for (const auto& header : bad) {
        HttpRequest request = get(server.url("/"));
        request.headers = {header};
        auto reply = http_send(request);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind, HttpErrorKind::invalid_request);
    }
    // Counting handler calls is what proves that the refusal came before sending; the error kind
    // alone would not.
    EXPECT_EQ(calls.load(), 0);
    HttpRequest tab = get(server.url("/"));
    // Tab is the one control byte allowed in a value. This request also shows that the server was
    // reachable, so the zero above was not due to a dead server.
    tab.headers = {{"X-Tab", "a\tb"}};
    EXPECT_TRUE(http_send(tab));
    EXPECT_EQ(calls.load(), 1);
}

// The first address of this machine that is not loopback, if it has one.
std::optional<std::string> non_loopback_address() {
    // getifaddrs allocates the list, and it must be handed to freeifaddrs. The loop therefore ends
    // through its condition once `found` is set, without returning from inside.
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* it = list; it && !found; it = it->ifa_next) {
        // An interface may have no address, so the pointer is tested before the family is read.
        // The family check in turn is what makes the cast to sockaddr_in valid.
        if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {0};
        const auto* address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
        ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        if (!is_loopback_address(text))
            found = text;
    }
    ::freeifaddrs(list);
    return found;
}

// Sends a secret header to several hosts with a proxy configured in the environment. An accepted
// case must reach its server exactly once, a refused one must not reach the handler, and the proxy
// must see nothing at all.
TEST(HttpClient, SecretsInClearGoOnlyToThisMachineAndNeverThroughAProxy) {
    RecordingServer proxy;
    proxy.routes().Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
        proxy.record(req);
        res.set_content("via proxy", "text/plain");
    });
    const char* saved = std::getenv("http_proxy");
    const std::string previous = saved ? saved : "";
    ::setenv("http_proxy", proxy.url("").c_str(), 1);
    // Empty on a machine that has only loopback addresses; the case that needs a second address is
    // then left out.
    const auto outside = non_loopback_address();

    struct Case {
        std::string host;    // as written in the URL
        std::string address; // where the server listens; empty: nowhere
        std::vector<std::string> resolve;
        bool sent;
    };
    std::vector<Case> cases{
        {"127.0.0.1", "127.0.0.1", {}, true},
        {"127.8.9.10", "127.8.9.10", {}, true},
        {"[::1]", "::1", {}, true},
        {"localhost", "127.0.0.1", {}, true},
        {"LocalHost", "127.0.0.1", {}, true},
        // Any other name is refused before a connection, whatever it resolves to.
        {"planka.test", "127.0.0.1", {"planka.test:PORT:127.0.0.1"}, false},
        {"0.0.0.0", "127.0.0.1", {}, false},
    };
    if (outside)
        // "localhost" made to name another machine: the connection opens, the
        // request is never written.
        cases.push_back({"localhost", *outside, {"localhost:PORT:" + *outside}, false});

    for (const auto& c : cases) {
        RecordingServer server(c.address);
        std::atomic<int> calls{0};
        server.routes().Get("/", [&](const httplib::Request&, httplib::Response& res) {
            ++calls;
            res.set_content("{}", "application/json");
        });
        const std::string port = std::to_string(server.port());
        HttpRequest request = get("http://" + c.host + ":" + port + "/");
        // The entry is taken by value because replace() edits it in place and the case itself is
        // const.
        for (auto entry : c.resolve)
            request.resolve.push_back(entry.replace(entry.find("PORT"), 4, port));
        // X-Api-Key is one of the names is_secret_header() recognises; with an ordinary header the
        // refused cases would not test the rule.
        request.headers = {{"X-Api-Key", "secret-key"}};
        auto reply = http_send(request);
        if (c.sent) {
            ASSERT_TRUE(reply) << c.host << ": " << reply.error().message;
            EXPECT_EQ(calls.load(), 1) << c.host;
        } else {
            ASSERT_FALSE(reply) << c.host << " " << c.address;
            EXPECT_EQ(reply.error().kind, HttpErrorKind::invalid_request) << c.host;
            // Error messages may end up in front of a user or in a log, so the header's value must
            // not appear in them.
            EXPECT_EQ(reply.error().message.find("secret"), std::string::npos);
            EXPECT_EQ(calls.load(), 0) << c.host;
        }
    }
    if (saved)
        ::setenv("http_proxy", previous.c_str(), 1);
    else
        ::unsetenv("http_proxy");
    EXPECT_TRUE(proxy.methods().empty());
}

TEST(HttpClient, LoopbackAddressesAreWrittenAddressesOnly) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"127.0.0.1", true},  {"127.255.255.254", true},
        {"[::1]", true},      {"0:0:0:0:0:0:0:1", true},
        {"128.0.0.1", false}, {"0.0.0.0", false},
        {"::", false},        {"::ffff:10.0.0.1", false},
        {"localhost", false}, {"127.evil.example", false},
        {"", false},
    };
    for (const auto& [address, loopback] : cases)
        EXPECT_EQ(is_loopback_address(address), loopback) << address;
    // The name "localhost" counts here but not in is_loopback_address() above, which takes written
    // addresses and no names.
    EXPECT_TRUE(is_local_machine_host("LOCALHOST"));
    EXPECT_FALSE(is_local_machine_host("localhost.example"));
}

TEST(HttpClient, RedirectsOnlyWhenAskedAndSecretsStayWithTheirOrigin) {
    RecordingServer first;
    RecordingServer second;
    second.routes().Get("/landing", [&](const httplib::Request& req, httplib::Response& res) {
        second.record(req);
        res.set_content("there", "text/plain");
    });
    first.routes().Get("/here", [&](const httplib::Request& req, httplib::Response& res) {
        first.record(req);
        res.set_content("here", "text/plain");
    });
    first.routes().Get("/same", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/here");
    });
    first.routes().Get("/away", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(second.url("/landing"));
    });
    first.routes().Post("/post", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/here", 303);
    });

    HttpRequest request = get(first.url("/away"));
    // X-Trace is an ordinary header next to two secret ones. It must arrive at the other origin,
    // which shows that secrets are filtered out and not the whole list.
    request.headers = {{"Authorization", "Bearer secret"}, {"X-Api-Key", "k"}, {"X-Trace", "t"}};
    auto not_followed = http_send(request);
    ASSERT_TRUE(not_followed);
    EXPECT_EQ(not_followed->status, 302);
    // The 302 was returned as the answer, and the target was not contacted.
    EXPECT_TRUE(second.seen().empty());

    request.follow_redirects = true;
    auto away = http_send(request);
    ASSERT_TRUE(away) << away.error().message;
    EXPECT_EQ(away->body, "there");
    EXPECT_EQ(away->url, second.url("/landing"));
    ASSERT_EQ(second.seen().size(), 1u);
    EXPECT_EQ(second.seen()[0].count("Authorization"), 0u);
    EXPECT_EQ(second.seen()[0].count("X-Api-Key"), 0u);
    EXPECT_EQ(second.seen()[0].count("X-Trace"), 1u);

    request.url = first.url("/same");
    auto same = http_send(request);
    ASSERT_TRUE(same);
    // "/away" and "/same" do not record, so the one entry is the request for "/here" and index 0
    // is the followed hop.
    ASSERT_EQ(first.seen().size(), 1u);
    EXPECT_EQ(first.seen()[0].count("Authorization"), 1u);

    HttpRequest post = get(first.url("/post"));
    post.method = "POST";
    post.body = "x";
    post.follow_redirects = true;
    auto see_other = http_send(post);
    ASSERT_TRUE(see_other);
    EXPECT_EQ(see_other->body, "here");
    // After a 303 the next request is a GET whatever the first method was; the last recorded
    // method shows that the POST was not repeated.
    EXPECT_EQ(first.methods().back(), "GET");
}

// The chain is /a to /b to /c, and the policy refuses /c. The redirect answered by /b then becomes
// the response, with its own status, headers and body, and no error.
TEST(HttpClient, RedirectPolicyDecidesEachHopAndAStopIsTheAnswer) {
    RecordingServer server;
    for (const char* hop : {"/a", "/b"}) {
        const std::string next = std::string(hop) == "/a" ? "/b" : "/c";
        // `next` is captured by value because the loop variable is gone by the time a request runs
        // this handler.
        server.routes().Get(hop, [next](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", next);
            // Redirects carry a body here so that one leaking from a followed hop would show: the
            // caller would then get "movedmoved" instead of "moved".
            res.set_content("moved", "text/plain");
        });
    }
    server.routes().Get("/c", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("end", "text/plain");
    });

    std::vector<std::pair<std::string, std::vector<std::string>>> asked;
    std::string body;
    std::vector<long> heads;
    HttpRequest request = get(server.url("/a"));
    request.on_head = [&](const HttpResponse& head) {
        heads.push_back(head.status);
        return true;
    };
    request.on_body = [&](std::string_view block) {
        body += block;
        return true;
    };
    request.redirect_policy = [&](const std::string& target,
                                  const std::vector<std::string>& requested) {
        // Two questions are expected: /b with [/a] already requested, then /c with [/a, /b]. The
        // policy gets absolute targets, although the Location headers are relative.
        asked.emplace_back(target, requested);
        return !target.ends_with("/c");
    };
    auto stopped = http_send(request);
    ASSERT_TRUE(stopped) << stopped.error().message;
    EXPECT_EQ(stopped->status, 302);
    EXPECT_EQ(stopped->header("Location"), "/c");
    EXPECT_EQ(stopped->url, server.url("/b"));
    // The followed redirect's body never reached the caller; the stopped one's did.
    EXPECT_EQ(body, "moved");
    // on_head ran once, for the redirect that became the answer; the followed one did not reach
    // it.
    EXPECT_EQ(heads, std::vector<long>{302});
    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {server.url("/b"), {server.url("/a")}},
        {server.url("/c"), {server.url("/a"), server.url("/b")}}};
    EXPECT_EQ(asked, expected);

    // The callbacks set above stay on the request and go on writing to these two variables, so
    // they are emptied before the second send.
    body.clear();
    heads.clear();
    request.redirect_policy = [](const std::string&, const std::vector<std::string>&) {
        return true;
    };
    auto followed = http_send(request);
    ASSERT_TRUE(followed);
    EXPECT_EQ(followed->status, 200);
    EXPECT_EQ(body, "end");
    EXPECT_EQ(heads, std::vector<long>{200});
}

TEST(HttpClient, HeadIsJudgedBeforeAnyBodyByte) {
    RecordingServer server;
    server.routes().Get("/file", [](const httplib::Request&, httplib::Response& res) {
        res.status = 206;
        res.set_header("Content-Range", "bytes 4-7/8");
        res.set_content("data", "application/octet-stream");
    });
    // Both callbacks write to one list, so its order shows which ran first.
    std::vector<std::string> events;
    HttpRequest request = get(server.url("/file"));
    request.on_head = [&](const HttpResponse& head) {
        // A missing header would show as "-". The expected text is "206 bytes 4-7/8 4", where the
        // last 4 is the length of "data".
        events.push_back(std::to_string(head.status) + " " +
                         head.header("content-range").value_or("-") + " " +
                         head.header("content-length").value_or("-"));
        return true;
    };
    request.on_body = [&](std::string_view block) {
        events.emplace_back(block);
        return true;
    };
    ASSERT_TRUE(http_send(request));
    EXPECT_EQ(events, (std::vector<std::string>{"206 bytes 4-7/8 4", "data"}));

    events.clear();
    // Refusing at the head must end the transfer before on_body is called, which is why the list
    // has to stay empty.
    request.on_head = [](const HttpResponse&) { return false; };
    auto refused = http_send(request);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, HttpErrorKind::aborted);
    EXPECT_TRUE(events.empty());
}

// The server sends three bytes and then falls silent for up to 60 seconds. A result in under 50
// seconds can come neither from the server resuming nor from the 120 second limit, which leaves
// the stall limit of one second.
TEST(HttpClient, StallTimeoutEndsASilentBody) {
    RecordingServer server;
    server.routes().Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [&](std::size_t offset, httplib::DataSink& sink) {
                                             if (offset > 0)
                                                 server.pause(60s);
                                             sink.write("abc", 3);
                                             return true;
                                         });
    });
    HttpRequest request = get(server.url("/stall"));
    // Raised far above the 10 seconds set by get(), which would otherwise yield the same error
    // kind and hide a stall limit that does not work.
    request.total_timeout = 120s;
    request.stall_timeout = 1s;
    request.on_body = [](std::string_view) { return true; };
    const auto started = std::chrono::steady_clock::now();
    auto stalled = http_send(request);
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().kind, HttpErrorKind::timeout);
    EXPECT_TRUE(stalled.error().response_started);
    // Well before the whole-request limit, however loaded the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 50s);
}

// Sends one request twice and changes nothing but SSL_CERT_FILE in between, so the change from
// failure to success is due to the CA bundle.
TEST(HttpClient, HttpsTrustsSslCertFileAndResolvesNamesAsTold) {
    test::TempAppDir dir;
    const auto certificates = test::make_test_certificates(dir.root() / "tls", {"named.test"});
    test::FakeModelHub hub(certificates);
    hub.on("/f", [](const test::HubRequest&) { return test::hub_reply(200, {}, "secure"); });
    HttpRequest request = get(hub.url("named.test", "/f"));
    request.resolve = {"named.test:" + std::to_string(hub.port()) + ":127.0.0.1"};

    ::unsetenv("SSL_CERT_FILE");
    auto untrusted = http_send(request);
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().kind, HttpErrorKind::tls);

    ::setenv("SSL_CERT_FILE", certificates.ca_file.c_str(), 1);
    auto trusted = http_send(request);
    ::unsetenv("SSL_CERT_FILE");
    ASSERT_TRUE(trusted) << trusted.error().message;
    EXPECT_EQ(trusted->body, "secure");
    // The first attempt failed in the TLS handshake and so did not become an HTTP request; the hub
    // saw just the trusted one.
    ASSERT_EQ(hub.requests().size(), 1u);
    // The Host header keeps the name and port from the URL even though the connection went to
    // 127.0.0.1.
    EXPECT_EQ(hub.requests()[0].host, "named.test:" + std::to_string(hub.port()));
}

TEST(HttpStatusText, StandardPhraseOrUnknown) {
    EXPECT_EQ(http_status_text(422), "422 Unprocessable Entity");
    EXPECT_EQ(http_status_text(503), "503 Service Unavailable");
    EXPECT_EQ(http_status_text(401), "401 Unauthorized");
    EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

} // namespace
} // namespace kelvanor
