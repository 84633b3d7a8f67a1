/*
 * Drives the service road against a scripted local server and checks what is sent as well as what
 * comes back. Each test scripts its paths first, sends through send_desktop_api_request, then
 * looks at the value or error text and, where headers matter, at the requests the server recorded.
 * Error texts are compared by their beginning where the rest comes from a library. The path
 * builder is tested alone, without a server.
 */
#include "account/service_road.hpp"

#include "fakes/fake_maker_service.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// Passed as the command's prefix, so an error that starts with it failed before a reply was under
// way.
constexpr std::string_view kPrefix = "Impossible de charger les updates Kelvanor: ";

ServiceRoad road_to(const test::FakeMakerService& maker) {
    ServiceRoad road;
    road.origin = maker.base_url();
    // Caps how long a stuck test can wait; the redirect limit and the byte cap keep the road's
    // defaults.
    road.total_timeout = 10s;
    return road;
}

// A chain of `hops` redirects from "/hop0" that ends in a 200 reply.
void script_redirect_chain(test::FakeMakerService& maker, int hops) {
    // With 2 hops, "/hop0" leads to "/hop1" and that to "/hop2", which answers 200: two redirects
    // but three requests.
    for (int i = 0; i < hops; ++i)
        maker.script(
            "/hop" + std::to_string(i),
            {302, "", "text/plain", {}, false, {{"Location", "/hop" + std::to_string(i + 1)}}});
    maker.script("/hop" + std::to_string(hops), {200, R"({"end":true})"});
}

TEST(ServiceRoad, RepliesAndLimitsBecomeOneValueOrOneText) {
    // A case with an answer must succeed with exactly that value; one without must fail with a
    // text beginning with error_start. The cap and total time are set per case so that a limit can
    // be reached quickly.
    struct Case {
        std::string name;
        test::MakerReply reply;
        std::size_t cap;
        std::chrono::milliseconds total;
        std::optional<json> answer;
        std::string error_start;
    };
    // The 502 case shows that a body which is not JSON hides the status. In the cap case the body
    // is 202 bytes against a limit of 64. The hung server waits 30 seconds against a total of 300
    // ms, and its error carries the command's prefix because no status had arrived.
    const std::vector<Case> cases{
        {"2xx empty body",
         {200, ""},
         1 << 20,
         10s,
         std::nullopt,
         "Reponse Kelvanor illisible: le contenu n'est pas du JSON valide. Détail : syntax error"},
        {"2xx null", {200, "null"}, 1 << 20, 10s, json(nullptr), ""},
        {"2xx array", {201, "[1,{\"b\":2}]"}, 1 << 20, 10s, json::parse("[1,{\"b\":2}]"), ""},
        {"401 json",
         {401, R"({"z":1, "error" : "token"})"},
         1 << 20,
         10s,
         std::nullopt,
         R"(Kelvanor a refuse la requete (code 401). Détail : 401 Unauthorized: {"error":"token","z":1})"},
        {"599 json",
         {599, "[]"},
         1 << 20,
         10s,
         std::nullopt,
         "Kelvanor a refuse la requete (code 599). Détail : 599 <unknown status code>: []"},
        {"502 html",
         {502, "<html>Bad gateway</html>", "text/html"},
         1 << 20,
         10s,
         std::nullopt,
         "Reponse Kelvanor illisible: le contenu n'est pas du JSON valide. Détail : syntax error "
         "while parsing value - invalid literal at line 1 column 1"},
        {"over the cap",
         {200, "[" + std::string(200, ' ') + "]"},
         64,
         10s,
         std::nullopt,
         "Reponse Kelvanor illisible: réponse trop volumineuse"},
        {"hung server",
         {200, "{}", "application/json", 30s},
         1 << 20,
         300ms,
         std::nullopt,
         std::string(kPrefix) + "délai"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so one script cannot answer for another.
        test::FakeMakerService maker;
        maker.script("/api/desktop/updates", c.reply);
        ServiceRoad road = road_to(maker);
        road.max_reply_bytes = c.cap;
        road.total_timeout = c.total;
        const SecretBytes token(std::string("tok-1"));
        auto value = send_desktop_api_request(
            service_request(road, "GET", "/api/desktop/updates", &token), kPrefix);
        if (c.answer) {
            ASSERT_TRUE(value) << value.error();
            EXPECT_EQ(*value, *c.answer);
        } else {
            ASSERT_FALSE(value);
            EXPECT_TRUE(value.error().starts_with(c.error_start)) << value.error();
            // The token went out with the request, but an error text may be shown or logged and
            // must not repeat it.
            EXPECT_EQ(value.error().find("tok-1"), std::string::npos);
        }
    }
}

TEST(ServiceRoad, SendsAcceptTokenAndBodyHeaders) {
    test::FakeMakerService maker;
    maker.script("/api/desktop/feedback", {200, "{}"});
    const SecretBytes token(std::string("tok-2"));
    auto value =
        send_desktop_api_request(service_request(road_to(maker), "POST", "/api/desktop/feedback",
                                                 &token, std::string(R"({"a":1})")),
                                 kPrefix);
    ASSERT_TRUE(value) << value.error();
    // at(0) throws when nothing was recorded, so the test fails there instead of reading past the
    // end.
    const auto seen = maker.requests().at(0);
    EXPECT_EQ(seen.headers.find("Accept")->second, "*/*");
    EXPECT_EQ(seen.headers.find("Authorization")->second, "Bearer tok-2");
    EXPECT_EQ(seen.headers.find("Content-Type")->second, "application/json");
    // The client adds no User-Agent of its own.
    EXPECT_EQ(seen.headers.count("User-Agent"), 0u);
    EXPECT_EQ(seen.body, R"({"a":1})");
}

TEST(ServiceRoad, FollowsTenRedirectsAndRefusesTheEleventh) {
    // Both sides of the default limit of 10: ten redirects still reach the final reply, and the
    // eleventh ends the call with the command's prefix.
    for (const int hops : {10, 11}) {
        SCOPED_TRACE(hops);
        test::FakeMakerService maker;
        script_redirect_chain(maker, hops);
        auto value =
            send_desktop_api_request(service_request(road_to(maker), "GET", "/hop0"), kPrefix);
        if (hops == 10) {
            ASSERT_TRUE(value) << value.error();
            EXPECT_EQ(*value, json::parse(R"({"end":true})"));
        } else {
            ASSERT_FALSE(value);
            EXPECT_EQ(value.error(), std::string(kPrefix) + "trop de redirections");
        }
    }
}

TEST(ServiceRoad, TheTokenStaysBehindWhenARedirectLeavesTheOrigin) {
    // Two servers have two base URLs, so the redirect from one to the other changes the origin.
    test::FakeMakerService maker;
    test::FakeMakerService other;
    other.script("/landing", {200, R"({"moved":true})"});
    maker.script("/api/desktop/updates",
                 {307, "", "text/plain", {}, false, {{"Location", other.base_url() + "/landing"}}});
    // The run with the token comes first, which is why first[0] below is the request that must
    // carry it. The second run shows that the redirect works the same without one.
    for (const bool with_token : {true, false}) {
        SCOPED_TRACE(with_token);
        const SecretBytes token(std::string("tok-3"));
        auto value =
            send_desktop_api_request(service_request(road_to(maker), "GET", "/api/desktop/updates",
                                                     with_token ? &token : nullptr),
                                     kPrefix);
        ASSERT_TRUE(value) << value.error();
        EXPECT_EQ(*value, json::parse(R"({"moved":true})"));
    }
    const auto first = maker.requests();
    const auto landed = other.requests();
    // ASSERT rather than EXPECT, because the lines below index into these lists.
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(landed.size(), 2u);
    EXPECT_EQ(first[0].headers.find("Authorization")->second, "Bearer tok-3");
    // Neither landing may show the bearer header, but Accept must survive: only the secret is
    // dropped, not the whole header set.
    for (const auto& request : landed) {
        EXPECT_EQ(request.headers.count("Authorization"), 0u);
        EXPECT_EQ(request.headers.find("Accept")->second, "*/*");
    }
}

TEST(ServiceRoad, ARefusedConnectionCarriesTheCommandPrefix) {
    ServiceRoad road;
    // Nothing listens on this port, so the connection is refused without a server to script.
    road.origin = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port());
    auto value = send_desktop_api_request(service_request(road, "GET", "/x"), kPrefix);
    ASSERT_FALSE(value);
    // The French sentence comes first and says what to do; libcurl's English
    // only follows, after "Détail : ".
    const std::string sentence = std::string(kPrefix) +
                                 "connexion au serveur impossible : vérifiez qu'il est démarré et "
                                 "que le réseau est disponible, puis réessayez.";
    EXPECT_TRUE(value.error().starts_with(sentence + " Détail : ")) << value.error();
}

TEST(ServiceRoad, AMachinePathWritesTheIdInFull) {
    // The largest 64-bit unsigned value would come out wrong if the id passed through a signed
    // integer or a double on its way to text.
    EXPECT_EQ(account_machine_path(18446744073709551615ULL, "/share"),
              "/api/account/machines/18446744073709551615/share");
    EXPECT_EQ(account_machine_path(7), "/api/account/machines/7");
}

} // namespace
} // namespace kelvanor
