/*
 * Runs check_compatibility against a scripted fake service and checks both the request it sends
 * and the result it makes of each reply. Every test scripts the fake first, then calls the
 * function with a service description pointing at the fake's address. The table covers replies
 * that arrive, and the last test covers those that do not. Error texts are compared by their
 * beginning, since what follows may come from the parser or the HTTP layer.
 */
#include "machine/compatibility_check.hpp"

#include "fakes/fake_maker_service.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPath = "/api/compatibility/check";

// Must return equal values on each call: the first test sends one copy and serializes another to
// get the expected body.
MachineScan sample_scan() {
    MachineScan s;
    s.name = "CPU / GPU";
    s.machine_key = "local-0000000000000001";
    s.source = std::string(kDesktopScanSource);
    s.ram_gb = 32;
    s.runtimes = json::object();
    s.raw_scan = json{{"b", 1}, {"a", 2.0}};
    return s;
}

CompatibilityService service_at(const std::string& base) {
    CompatibilityService service;
    service.base_url = base;
    service.connect_timeout = 5s;
    service.total_timeout = 10s;
    return service;
}

TEST(CheckCompatibility, PostsTheCompactScanWithoutAuthorization) {
    test::FakeMakerService maker;
    maker.script(kPath, {200, R"({"verdict":"ready","score":9.5})"});
    // The added slash exercises the trimming of the base; without it the recorded path would not
    // equal kPath.
    auto verdict = check_compatibility(sample_scan(), service_at(maker.base_url() + "/"));
    ASSERT_TRUE(verdict) << verdict.error();
    EXPECT_EQ(*verdict, json::parse(R"({"verdict":"ready","score":9.5})"));
    const auto requests = maker.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, kPath);
    EXPECT_EQ(requests[0].body, serialize_machine_scan(sample_scan()));
    EXPECT_EQ(requests[0].headers.find("Content-Type")->second, "application/json");
    EXPECT_EQ(requests[0].headers.count("Authorization"), 0u);
}

TEST(CheckCompatibility, RepliesAndTheirTexts) {
    // A row with an answer expects success, and one with nullopt expects an error that starts with
    // error_prefix.
    struct Case {
        test::MakerReply reply;
        std::size_t cap;
        std::optional<json> answer;
        std::string error_prefix;
    };
    // The 422 row sends "z" before "error" with stray spaces and expects sorted, compact JSON. The
    // row of 4096 blanks is a valid empty array of 4098 bytes, so only its cap of 1024 can make it
    // fail.
    const std::vector<Case> cases{
        {{200, "{}"}, 1 << 20, json::object(), ""},
        {{200, "[1,{\"b\":2}]"}, 1 << 20, json::parse("[1,{\"b\":2}]"), ""},
        {{200, "\"ok\""}, 1 << 20, json("ok"), ""},
        {{422, R"({"z":1, "error" : "scan incomplet"})"},
         1 << 20,
         std::nullopt,
         R"(Kelvanor a refuse le diagnostic (422 Unprocessable Entity): {"error":"scan incomplet","z":1})"},
        {{500, "Internal failure", "text/plain"},
         1 << 20,
         std::nullopt,
         "Reponse Kelvanor illisible: "},
        {{200, ""}, 1 << 20, std::nullopt, "Reponse Kelvanor illisible: "},
        {{200, R"({"a":1,"a":2})"}, 1 << 20, std::nullopt, "Reponse Kelvanor illisible: "},
        {{200, "[" + std::string(4096, ' ') + "]"},
         1024,
         std::nullopt,
         "Reponse Kelvanor illisible: "},
        {{599, "{}"},
         1 << 20,
         std::nullopt,
         "Kelvanor a refuse le diagnostic (599 <unknown status code>): {}"},
    };
    for (const auto& c : cases) {
        // A new fake for each row keeps one script from answering the next.
        test::FakeMakerService maker;
        maker.script(kPath, c.reply);
        CompatibilityService service = service_at(maker.base_url());
        service.max_reply_bytes = c.cap;
        auto verdict = check_compatibility(sample_scan(), service);
        if (c.answer) {
            ASSERT_TRUE(verdict) << c.reply.body << " " << verdict.error();
            EXPECT_EQ(*verdict, *c.answer);
        } else {
            ASSERT_FALSE(verdict) << c.reply.body;
            EXPECT_EQ(verdict.error().substr(0, c.error_prefix.size()), c.error_prefix)
                << verdict.error();
        }
    }
}

TEST(CheckCompatibility, UnreachableOrSlowService) {
    // Nothing listens on this port, so the connection itself fails.
    auto closed = check_compatibility(
        sample_scan(),
        service_at("http://127.0.0.1:" + std::to_string(test::unused_loopback_port())));
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().rfind("Impossible de contacter Kelvanor: ", 0), 0u) << closed.error();

    test::FakeMakerService maker;
    maker.script(kPath, {200, "{}", "application/json", 5s});
    CompatibilityService slow = service_at(maker.base_url());
    // The fake holds its reply for 5 s and the connect limit is also 5 s, so it is the total limit
    // of 300 ms that ends the wait.
    slow.total_timeout = 300ms;
    auto late = check_compatibility(sample_scan(), slow);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().rfind("Impossible de contacter Kelvanor: ", 0), 0u) << late.error();
}

} // namespace
} // namespace kelvanor
