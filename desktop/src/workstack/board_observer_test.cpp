/*
 * Runs the board observer against fake Planka servers on loopback addresses, and calls its
 * address, time limit and decoding functions directly. request_for gives a request that passes the
 * checks and board_text a small board to serve; the cases then alter a field or the reply. Besides
 * the result, the tests read the list of requests the fake received, which shows whether a call
 * was made and what it carried. The expected messages are written out again here, so changing one
 * of those texts in the observer fails a test. Tests that depend on environment variables set them
 * through ScopedEnv, which puts the old values back at the end of the scope.
 */
#include "workstack/board_observer.hpp"

#include "core/json_reader.hpp"
#include "core/sha256.hpp"
#include "fakes/fake_planka_server.hpp"
#include "support/temp_app_dir.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using test::FakePlankaServer;
using test::hub_reply;
using test::HubReply;
using test::HubRequest;

constexpr std::string_view kRedirectRefused =
    "Redirection Planka refusee pour proteger la cle API.";
constexpr std::string_view kAccessRefused =
    "Acces Planka refuse: verifier la cle API et les droits du board.";
constexpr std::string_view kTooLarge = "Board Planka trop volumineux pour l'observation locale.";
constexpr std::string_view kNoConnection = "Connexion au board Planka impossible.";
constexpr std::string_view kUnreadable = "Reponse Planka illisible.";
constexpr std::string_view kNotJson = "Reponse Planka invalide: JSON attendu.";

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is copied into a string before the change, because setenv and unsetenv may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv(name))
            saved_ = old;
        // No value means the variable must be absent for the scope, which differs from being set
        // to an empty text.
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        // saved_ is without a value only when the variable did not exist, and then it is removed
        // again rather than left behind empty.
        if (saved_)
            ::setenv(name_, saved_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> saved_;
};

// The values follow the member order of the struct. The last one, 3, is the shortest time limit
// the clamp allows, so a test that hangs by mistake ends soon.
ObservePlankaBoardRequest request_for(const std::string& instance_url) {
    return {"kelvanor.board_observer_request.v1", "planka", instance_url, "42", "key-123", 3};
}

// One list and one card tied to it by listId "l". The board id "42" matches the id in request_for.
std::string board_text() {
    return test::planka_board("42", "Sprint",
                              {{"lists", {{{"id", "l"}, {"name", "Ready"}, {"position", 1}}}},
                               {"cards", {{{"id", "c"}, {"listId", "l"}, {"position", 1}}}}})
        .dump();
}

TEST(BoardObserver, TimeLimitIsClamped) {
    // 0 is raised to 3 and 100 lowered to 30, while 3 and 30 themselves stay. UINT64_MAX would
    // come out wrong if the value were converted to signed seconds before being clamped.
    const std::vector<std::pair<std::optional<std::uint64_t>, std::chrono::seconds>> cases{
        {std::nullopt, 12s}, {0, 3s}, {3, 3s}, {17, 17s}, {30, 30s}, {100, 30s}, {UINT64_MAX, 30s}};
    // The 999 only labels the case without a value in a failure message.
    for (const auto& [given, limit] : cases)
        EXPECT_EQ(board_observer_timeout(given), limit) << given.value_or(999);
}

TEST(BoardObserver, InstanceAddressGivesTheBoardUrl) {
    struct Case {
        std::string input;
        std::string board_url; // or the error
        // Empty marks a refused address, whose expected message then stands in board_url.
        std::string instance_url;
    };
    const std::string https =
        "Planka exige HTTPS; HTTP est accepte uniquement sur la machine locale.";
    const std::vector<Case> cases{
        {"https://planka.example.com", "https://planka.example.com/api/boards/42",
         "https://planka.example.com"},
        {"  HTTPS://Planka.Example.com:443/api/ ", "https://planka.example.com/api/boards/42",
         "https://planka.example.com"},
        {"https://p.example/api", "https://p.example/api/boards/42", "https://p.example"},
        {"https://p.example/planka", "https://p.example/planka/api/boards/42",
         "https://p.example/planka"},
        {"https://p.example/planka/api//", "https://p.example/planka/api/boards/42",
         "https://p.example/planka"},
        {"https://p.example/API", "https://p.example/API/api/boards/42", "https://p.example/API"},
        {"https://p.example/api/v1", "https://p.example/api/v1/api/boards/42",
         "https://p.example/api/v1"},
        {"https://p.example:8443/a/../b/./", "https://p.example:8443/b/api/boards/42",
         "https://p.example:8443/b"},
        {"http://localhost:3000", "http://localhost:3000/api/boards/42", "http://localhost:3000"},
        {"http://LOCALHOST", "http://localhost/api/boards/42", "http://localhost"},
        {"http://127.0.0.1:1337/", "http://127.0.0.1:1337/api/boards/42", "http://127.0.0.1:1337"},
        {"http://127.8.9.10", "http://127.8.9.10/api/boards/42", "http://127.8.9.10"},
        {"http://[::1]:9/", "http://[::1]:9/api/boards/42", "http://[::1]:9"},
        {"planka.example.com", "Adresse de l'instance Planka invalide.", ""},
        {"https://", "Adresse de l'instance Planka invalide.", ""},
        {"https://p.example:99999", "Adresse de l'instance Planka invalide.", ""},
        {"mailto:team@p.example", "Hote Planka manquant.", ""},
        {"file:///srv/planka", "Hote Planka manquant.", ""},
        {"http://0.0.0.0:3000", https, ""},
        {"http://192.168.1.20", https, ""},
        {"http://planka.lan", https, ""},
        {"http://127.0.0.1.example", https, ""},
        {"http://[::2]", https, ""},
        {"ftp://p.example", https, ""},
        {"https://user@p.example", "Les credentials sont interdits dans l'URL Planka.", ""},
        {"https://:secret@p.example", "Les credentials sont interdits dans l'URL Planka.", ""},
        {"https://p.example/?", "Query et fragment sont interdits dans l'URL Planka.", ""},
        {"https://p.example/#", "Query et fragment sont interdits dans l'URL Planka.", ""},
        {"https://p.example/?a=1", "Query et fragment sont interdits dans l'URL Planka.", ""},
    };
    for (const auto& c : cases) {
        auto address = normalize_planka_api_base(c.input, "42");
        if (c.instance_url.empty()) {
            // ASSERT ends the whole test here, because the next line reads an error that a
            // successful result does not have.
            ASSERT_FALSE(address) << c.input;
            EXPECT_EQ(address.error(), c.board_url) << c.input;
        } else {
            ASSERT_TRUE(address) << c.input << ": " << address.error();
            EXPECT_EQ(address->board_url, c.board_url) << c.input;
            EXPECT_EQ(address->instance_url, c.instance_url) << c.input;
        }
    }
    // The id is judged before the address, and the space inside it is not one that trimming could
    // remove.
    EXPECT_EQ(normalize_planka_api_base("https://p.example", "4 2").error(),
              "Identifiant de board Planka invalide.");
}

TEST(BoardObserver, RefusedRequestsMakeNoCall) {
    FakePlankaServer planka;
    // The board is really served, so a check that let a bad request through would show up as a
    // success or a recorded request, not as a failed connection.
    planka.serve("/api/boards/42", json::parse(board_text()));
    const std::string origin = planka.origin("127.0.0.1");
    using Change = std::function<void(ObservePlankaBoardRequest&)>;
    const std::string contract = "Contrat Board Observer invalide.";
    const std::string bad_key = "Cle API Planka invalide.";
    const std::string bad_id = "Identifiant de board Planka invalide.";
    // Cases that break two fields at once pin the order of the checks: contract before key, key
    // before board id, board id before address. The key made of U+00A0, U+2028 and spaces is white
    // space throughout, so trimming leaves it empty.
    const std::vector<std::pair<Change, std::string>> cases{
        {[](auto& r) { r.schema += " "; }, contract},
        {[](auto& r) { r.adapter = "Planka"; }, contract},
        // The contract is checked before the key.
        {[](auto& r) {
             r.adapter = "trello";
             r.api_key = "";
         },
         contract},
        {[](auto& r) { r.api_key = " \u00A0\u2028 "; }, bad_key},
        {[](auto& r) { r.api_key = "ab\ncd"; }, bad_key},
        {[](auto& r) { r.api_key = "ab\rcd"; }, bad_key},
        {[](auto& r) { r.api_key = std::string(1025, 'k'); }, bad_key},
        {[](auto& r) {
             r.api_key.clear();
             // The key limit counts bytes, not characters: 342 signs of three bytes each make
             // 1026, just over 1024, whereas 341 would make 1023.
             for (int i = 0; i < 342; ++i)
                 r.api_key += "€";
         },
         bad_key},
        {[](auto& r) {
             r.api_key = "";
             r.board_id = "no/pe";
         },
         bad_key},
        {[](auto& r) { r.board_id = "4 2"; }, bad_id},
        {[](auto& r) { r.board_id = "42/../1"; }, bad_id},
        {[](auto& r) { r.board_id = "tâche"; }, bad_id},
        {[](auto& r) { r.board_id = std::string(129, 'a'); }, bad_id},
        {[](auto& r) { r.board_id = "  "; }, bad_id},
        {[](auto& r) {
             r.board_id = "x y";
             r.instance_url = "nope";
         },
         bad_id},
        {[&](auto& r) { r.instance_url = origin + "/?"; },
         "Query et fragment sont interdits dans l'URL Planka."},
        {[](auto& r) { r.instance_url = "http://192.0.2.1"; },
         "Planka exige HTTPS; HTTP est accepte uniquement sur la machine locale."},
    };
    for (const auto& [change, message] : cases) {
        // A fresh request for each case, so that one change does not carry over into the next.
        ObservePlankaBoardRequest request = request_for(origin);
        change(request);
        auto result = observe_planka_board(request);
        ASSERT_FALSE(result) << message;
        EXPECT_EQ(result.error(), message);
    }
    // Covers the whole loop at once: none of the refusals came after a call, even where the
    // address was the live server's.
    EXPECT_TRUE(planka.requests().empty());

    // At the limits: 1024 bytes and padded values pass, trimmed.
    ObservePlankaBoardRequest edge = request_for(origin);
    // Padded, the key has 1029 bytes: three for U+3000, one space, 1024 letters and the newline.
    // It passes only because trimming comes before the size check.
    edge.api_key = "\u3000 " + std::string(1024, 'k') + "\n";
    edge.board_id = " 42\t";
    ASSERT_TRUE(observe_planka_board(edge));
    ObservePlankaBoardRequest named = request_for(origin);
    // Uses lower case, upper case, digits, '_' and '-', thus each group of characters an id may
    // contain.
    named.board_id = "abc_DEF-123";
    planka.serve("/api/boards/abc_DEF-123", test::planka_board("abc_DEF-123", "B", json::object()));
    ASSERT_TRUE(observe_planka_board(named));
    const auto requests = planka.requests();
    // Just the two accepted requests were recorded, which also makes the indexes below valid.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/boards/42");
    EXPECT_EQ(requests[0].header("x-api-key"), std::string(1024, 'k'));
}

TEST(BoardObserver, RequestDecodingFollowsTheRecordRules) {
    // Carries an unknown key, which must be ignored, and no timeout_seconds, which must read as no
    // value and not as an error.
    const json object = {{"schema", "s"},   {"adapter", "a"}, {"instance_url", "u"},
                         {"board_id", "b"}, {"api_key", "k"}, {"extra", 1}};
    auto read = ObservePlankaBoardRequest::from_value(object);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->timeout_seconds);
    // In the array form the position alone decides, so the sixth value is the time limit.
    auto array = ObservePlankaBoardRequest::from_value(json::array({"s", "a", "u", "b", "k", 5}));
    ASSERT_TRUE(array);
    EXPECT_EQ(array->timeout_seconds, 5u);
    // The time limit may be missing from an object but not from an array, so five values are
    // refused. The number 42 is not turned into a text id, and a negative or fractional limit is
    // an error, not a value to clamp.
    for (const json& bad : {json::array({"s", "a", "u", "b", "k"}),
                            json({{"schema", "s"},
                                  {"adapter", "a"},
                                  {"instance_url", "u"},
                                  {"board_id", 42},
                                  {"api_key", "k"}}),
                            json({{"schema", "s"},
                                  {"adapter", "a"},
                                  {"instance_url", "u"},
                                  {"board_id", "b"},
                                  {"api_key", "k"},
                                  {"timeout_seconds", -1}}),
                            json({{"schema", "s"},
                                  {"adapter", "a"},
                                  {"instance_url", "u"},
                                  {"board_id", "b"},
                                  {"api_key", "k"},
                                  {"timeout_seconds", 1.5}})})
        EXPECT_FALSE(ObservePlankaBoardRequest::from_value(bad)) << bad.dump();
}

TEST(BoardObserver, RepliesAreJudgedByStatusThenLengthThenBody) {
    FakePlankaServer planka;
    // The target of the redirects. It has to stay without requests, which is checked after the
    // loop.
    FakePlankaServer elsewhere;
    const std::string board = board_text();
    const std::string far = elsewhere.origin("127.0.0.1") + "/api/boards/42";
    // Announces a length that need not match the body, so a reply can claim 9 MB while carrying
    // one byte.
    const auto announced = [](int status, std::size_t length, std::string body = {}) {
        HubReply reply = hub_reply(status, {}, std::move(body));
        reply.announced_length = length;
        return reply;
    };
    // One byte over the cap with no length announced, so the excess can only be noticed by
    // counting what arrives.
    HubReply chunked_past = hub_reply(200, {}, std::string(kPlankaReplyBytes + 1, ' '));
    chunked_past.announce_length = false;
    // Spaces after a JSON text are allowed, so padding the board to exactly 8388608 bytes keeps it
    // valid and tests that the cap itself is still accepted.
    HubReply exact = hub_reply(200, {}, board + std::string(kPlankaReplyBytes - board.size(), ' '));
    HubReply exact_chunked = exact;
    exact_chunked.announce_length = false;
    HubReply cut = hub_reply(200, {}, board);
    // The head is a good 200 and only the body breaks off, so the expected message is the
    // unreadable one, not the one for bad JSON.
    cut.cut_after = 10;
    HubReply stalled_body = hub_reply(200, {}, board);
    // Five seconds outlast the three-second limit of the case that uses this reply, so the time
    // runs out after the head has arrived.
    stalled_body.before_chunk = [&](std::size_t) { planka.pause(5s); };

    struct Case {
        std::string name;
        std::function<HubReply()> reply;
        std::optional<std::string> error; // none: a snapshot
        // The stall cases need the shortest limit; the others get the
        // longest, so an 8 MiB reply on a loaded or sanitized build is not
        // cut short and misread as a stall.
        std::uint64_t timeout_seconds = 30;
    };
    // A 204 counts as success by status and fails only when its empty body is parsed. The repeated
    // key shows that the parser is strict, since a lenient one would keep one of the two values.
    // "null" and "[]" are valid JSON and are therefore refused later, with the message about the
    // missing board.
    const std::vector<Case> cases{
        {"200", [&] { return hub_reply(200, {}, board); }, std::nullopt},
        {"200 empty", [] { return hub_reply(200); }, std::string(kNotJson)},
        {"204", [] { return hub_reply(204); }, std::string(kNotJson)},
        {"200 not JSON", [] { return hub_reply(200, {}, "<html>"); }, std::string(kNotJson)},
        {"200 repeated key", [] { return hub_reply(200, {}, R"({"item":1,"item":2})"); },
         std::string(kNotJson)},
        {"200 null", [] { return hub_reply(200, {}, "null"); },
         "Reponse Planka invalide: board absent."},
        {"200 []", [] { return hub_reply(200, {}, " [] "); },
         "Reponse Planka invalide: board absent."},
        {"301",
         [&] {
             // Location names the other server, so following it would leave a request there.
             return hub_reply(301, {{"Location", far}});
         },
         std::string(kRedirectRefused)},
        {"302",
         [&] {
             // The body is a valid board, yet the status alone decides and it is refused.
             return hub_reply(302, {{"Location", far}}, board);
         },
         std::string(kRedirectRefused)},
        {"401", [] { return hub_reply(401, {}, "{}"); }, std::string(kAccessRefused)},
        {"403", [] { return hub_reply(403); }, std::string(kAccessRefused)},
        {"404", [] { return hub_reply(404); }, "Board Planka introuvable."},
        {"500", [] { return hub_reply(500); },
         "Planka a refuse la lecture du board (500 Internal Server Error)."},
        {"599", [] { return hub_reply(599); },
         "Planka a refuse la lecture du board (599 <unknown status code>)."},
        {"401 announcing 9 MB", [&] { return announced(401, 9 * 1024 * 1024, "x"); },
         std::string(kAccessRefused)},
        {"8388609 announced", [&] { return announced(200, kPlankaReplyBytes + 1, board); },
         std::string(kTooLarge)},
        {"exactly 8388608", [&] { return exact; }, std::nullopt},
        {"exactly 8388608 chunked", [&] { return exact_chunked; }, std::nullopt},
        {"chunked past the cap", [&] { return chunked_past; }, std::string(kTooLarge)},
        {"cut body", [&] { return cut; }, std::string(kUnreadable)},
        {"no head in time",
         [&] {
             // Here the pause comes before the head, so no response has begun when the three
             // seconds are over. That gives the connection message, where a stall after the head
             // gives the unreadable one.
             planka.pause(5s);
             return hub_reply(200, {}, board);
         },
         std::string(kNoConnection), 3},
        {"stall after the head", [&] { return stalled_body; }, std::string(kUnreadable), 3},
    };
    for (const auto& c : cases) {
        // The server is shared by all the cases and its list keeps growing, so each case compares
        // with the count before its own call.
        const std::size_t before = planka.requests().size();
        planka.on("/api/boards/42", [&](const HubRequest&) { return c.reply(); });
        ObservePlankaBoardRequest request = request_for(planka.origin("127.0.0.1"));
        request.timeout_seconds = c.timeout_seconds;
        auto result = observe_planka_board(request);
        if (c.error) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error(), *c.error) << c.name;
            // No error text may repeat the key, whichever step failed.
            EXPECT_EQ(result.error().find("key-123"), std::string::npos);
        } else {
            ASSERT_TRUE(result) << c.name << ": " << result.error();
        }
        const auto requests = planka.requests();
        // Exactly one more request: neither a refusal, a cut body nor a timeout leads to a second
        // try.
        ASSERT_EQ(requests.size(), before + 1) << c.name;
        EXPECT_EQ(requests.back().method, "GET") << c.name;
        EXPECT_EQ(requests.back().header("x-api-key"), "key-123") << c.name;
        EXPECT_EQ(requests.back().header("user-agent"), std::string(kBoardObserverUserAgent));
    }
    // Neither redirect was followed, so the key did not reach the other server.
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(BoardObserver, ResultWrapsTheSnapshotAndDigestsTheRawBytes) {
    FakePlankaServer planka;
    const std::string compact = board_text();
    // The same JSON value as the compact text, but laid out with line breaks and indentation, so
    // only the bytes differ.
    const std::string spaced = json::parse(compact).dump(2);
    std::vector<std::string> digests;
    for (const auto& body : {compact, spaced}) {
        planka.on("/api/boards/42", [&](const HubRequest&) { return hub_reply(200, {}, body); });
        // The address ends in "/api/", while the snapshot below must name the bare origin as its
        // instance.
        auto result = observe_planka_board(request_for(planka.origin("127.0.0.1") + "/api/"));
        ASSERT_TRUE(result) << result.error();
        // Comparing the start of the text, not parsed values, also checks the order of the members
        // and the absence of spaces between them.
        EXPECT_TRUE(result->starts_with(
            R"({"schema":"kelvanor.board_observer_result.v1","contract_version":"2026-07-12",)"
            R"("adapter":"planka","adapter_profile":"planka-openapi-2.0.1","read_only":true,)"
            R"("credential_persisted":false,"raw_payload_returned":false,"snapshot":{)"))
            << *result;
        EXPECT_EQ(result->find("key-123"), std::string::npos);
        // The result has to pass the same strict parser that the observer applies to Planka's
        // replies.
        const json document = *parse_json_strict(*result);
        const json& snapshot = document["snapshot"];
        EXPECT_EQ(snapshot["source"]["instance_url"], planka.origin("127.0.0.1"));
        EXPECT_EQ(snapshot["counts"]["cards"], 1);
        digests.push_back(snapshot["evidence"]["source_response_sha256"]);
        // The expected digest is taken over exactly the bytes that were served.
        EXPECT_EQ(digests.back(), sha256_hex(body));
    }
    // Two equal JSON values with different digests show that the hash covers the raw reply and not
    // a text written again from the parsed value.
    EXPECT_NE(digests[0], digests[1]);
}

// A board named in French reads as one named in English; a column that
// names no state, a plain "À faire" among them, stays unmapped and warned of.
TEST(BoardObserver, FrenchColumnNamesAreRecognised) {
    // Each pair is a column name and the work state expected for it. "À faire — agent" and "À
    // faire" differ only in the ending, and the ending decides whether the column is mapped.
    const std::vector<std::pair<std::string, std::string>> lists = {
        {"À faire — agent", "ready_for_agent"},
        {"En cours", "in_progress"},
        {"Revue", "review_required"},
        {"Revue humaine", "review_required"},
        {"Terminé", "done"},
        {"Terminée", "done"},
        {"Fait", "done"},
        {"À faire", "unmapped"},
    };
    const auto board_with = [](const std::vector<std::pair<std::string, std::string>>& names) {
        json items = json::array();
        // The index serves as both id and position, so the lanes can be compared below in the
        // order of the names.
        for (std::size_t i = 0; i < names.size(); ++i)
            items.push_back({{"id", "l" + std::to_string(i)},
                             {"name", names[i].first},
                             {"position", static_cast<int>(i)}});
        return test::planka_board("42", "Sprint", {{"lists", items}});
    };
    FakePlankaServer planka;
    planka.serve("/api/boards/42", board_with(lists));
    auto result = observe_planka_board(request_for(planka.origin("127.0.0.1")));
    ASSERT_TRUE(result) << result.error();
    const json snapshot = (*parse_json_strict(*result))["snapshot"];
    // Stops the test before the loop indexes lanes that are not there.
    ASSERT_EQ(snapshot["lanes"].size(), lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i)
        EXPECT_EQ(snapshot["lanes"][i]["work_state"], lists[i].second) << lists[i].first;
    // Compares the whole array: the unmapped column is the only warning, so a review column was
    // found among the French names.
    EXPECT_EQ(snapshot["warnings"], json::array({"unmapped_lanes"}));

    // The control: without its review column the board is warned of it.
    planka.serve("/api/boards/42", board_with({lists[0], lists[1], lists[4]}));
    result = observe_planka_board(request_for(planka.origin("127.0.0.1")));
    ASSERT_TRUE(result) << result.error();
    // The plain "À faire" is not on this board, so the warning about unmapped lanes must be gone
    // as well.
    EXPECT_EQ((*parse_json_strict(*result))["snapshot"]["warnings"],
              json::array({"review_lane_missing"}));
}

TEST(BoardObserver, PlainHttpReachesThisMachineOnlyAndNeverThroughAProxy) {
    // Stands in as the proxy and records whatever is sent through it, so a request that took the
    // detour would be seen.
    FakePlankaServer proxy;
    ScopedEnv http_proxy("http_proxy", proxy.origin("127.0.0.1"));
    ScopedEnv all_proxy("ALL_PROXY", proxy.origin("127.0.0.1"));
    const std::vector<std::pair<std::string, std::string>> hosts{
        {"localhost", "127.0.0.1"}, {"127.8.9.10", "127.8.9.10"}, {"[::1]", "::1"}};
    for (const auto& [host, address] : hosts) {
        FakePlankaServer planka(address);
        planka.serve("/api/boards/42", json::parse(board_text()));
        auto result = observe_planka_board(request_for(planka.origin(host)));
        ASSERT_TRUE(result) << host << ": " << result.error();
        // The server is new on each turn, so one request means that this call reached it directly.
        EXPECT_EQ(planka.requests().size(), 1u) << host;
    }
    EXPECT_TRUE(proxy.requests().empty());
}

TEST(BoardObserver, KeysAreSentAsTheyAreOrNotAtAll) {
    FakePlankaServer planka;
    planka.serve("/api/boards/42", json::parse(board_text()));
    ObservePlankaBoardRequest tab = request_for(planka.origin("127.0.0.1"));
    // The outer spaces are trimmed, but the tab inside is allowed in a header value and must
    // arrive unchanged.
    tab.api_key = "  ab\tcd  ";
    ASSERT_TRUE(observe_planka_board(tab));
    ASSERT_EQ(planka.requests().size(), 1u);
    EXPECT_EQ(planka.requests()[0].header("x-api-key"), "ab\tcd");

    ObservePlankaBoardRequest control = request_for(planka.origin("127.0.0.1"));
    // The literal is split because a hexadecimal escape takes in every hex digit after it, and "c"
    // and "d" would be read as part of "\x01".
    control.api_key = "ab\x01"
                      "cd";
    // Key validation looks only for CR and LF, so this key passes it and the failure comes from
    // http_send. No response has begun by then, hence the connection message.
    EXPECT_EQ(observe_planka_board(control).error(), kNoConnection);
    ObservePlankaBoardRequest del = request_for(planka.origin("127.0.0.1"));
    del.api_key = "ab\x7f";
    EXPECT_EQ(observe_planka_board(del).error(), kNoConnection);
    // The one request is still that of the tab key; neither of the two others was sent in an
    // altered form.
    EXPECT_EQ(planka.requests().size(), 1u);
}

TEST(BoardObserver, HttpsVerifiesTheServerCertificate) {
    test::TempAppDir dir;
    // Two separate sets of certificates: the server uses the first, and the second only supplies a
    // CA file that does not vouch for it.
    const auto trusted = test::make_test_certificates(dir.root() / "trusted", {});
    const auto other = test::make_test_certificates(dir.root() / "other", {});
    FakePlankaServer planka(trusted);
    planka.serve("/api/boards/42", json::parse(board_text()));
    {
        // SSL_CERT_FILE tells OpenSSL which CA certificates to accept. The inner scope puts the
        // old value back before the right file is set below.
        ScopedEnv bundle("SSL_CERT_FILE", other.ca_file.string());
        EXPECT_EQ(observe_planka_board(request_for(planka.origin("127.0.0.1"))).error(),
                  kNoConnection);
    }
    ScopedEnv bundle("SSL_CERT_FILE", trusted.ca_file.string());
    // The same server and the same request now succeed, so the failure above came from the CA file
    // and not from the setup.
    auto result = observe_planka_board(request_for(planka.origin("127.0.0.1")));
    ASSERT_TRUE(result) << result.error();
    // Only the second call was recorded: the first ended before its request, and with it the key,
    // was sent.
    EXPECT_EQ(planka.requests().size(), 1u);
}

} // namespace
} // namespace kelvanor
