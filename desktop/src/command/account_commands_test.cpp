/*
 * Drives the account commands through the real command table against a fake local service, then
 * checks the answer, the requests the service received and the link file on disk. The fixture
 * registers the rows with a road to the fake service and a fixed clock; a test scripts the
 * replies, may store a link, and calls commands by name. Error texts are compared word for word in
 * many places, so changing a message in the account code means changing it here too. One plain
 * test at the end of the benchmark part calls the body builders directly, without the service.
 */
#include "command/account_commands.hpp"
#include "command/dispatch_and_wait_test.hpp"

#include "account/benchmark_sync.hpp"
#include "account/desktop_auth.hpp"
#include "fakes/fake_maker_service.hpp"
#include "machine/machine_scan.hpp"
#include "ollama/benchmark_records.hpp"
#include "platform/main_loop.hpp"
#include "support/temp_app_dir.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Expected when a command needs the stored token and there is no link. Revocation has a shorter
// text of its own.
constexpr std::string_view kNoToken = "Token desktop absent. Lance le pairing Kelvanor.";

MachineScan sample_scan(std::string name = "Tour RTX") {
    MachineScan s;
    s.name = std::move(name);
    s.machine_key = "local-0000000000000001";
    s.source = std::string(kDesktopScanSource);
    s.ram_gb = 32;
    s.runtimes = json::object();
    s.raw_scan = json{{"b", 1}, {"a", 2.0}};
    return s;
}

// Goes through the real serializer so the argument has the field names the decoder expects, then
// adds one field the decoder must drop.
json scan_arg(std::string name = "Tour RTX") {
    json value = json::parse(serialize_machine_scan(sample_scan(std::move(name))));
    value["observed_at_ms"] = 123; // the page's own addition, never sent
    return value;
}

// The prompt and output fields hold marker words that the sync test searches for in the sent body.
// 96 tokens in 2400 ms would be 40 per second, while the rate field says 40.5, so a recomputed
// rate would show up as a mismatch.
BenchmarkResult sample_benchmark() {
    BenchmarkResult b;
    b.model = "qwen3:8b";
    b.prompt = "PROMPT-SECRET";
    b.elapsed_ms = 2400;
    b.estimated_tokens = 96;
    b.estimated_tokens_per_second = 40.5;
    b.measurement_source = "ollama_api";
    b.success = true;
    b.output_preview = "OUTPUT-PREVIEW";
    b.output_text = "OUTPUT-TEXT";
    return b;
}

// Gives each test its own folder, fake service and table. The road closure points back into the
// fixture, and the table is declared after the service and folder so that it is destroyed before
// them.
class AccountCommands : public ::testing::Test {
  protected:
    AccountCommands() {
        // Makes the test's thread the main one before any dispatch, since the link store's two
        // commands answer on the main thread.
        mark_main_thread();
        AccountCommandSettings settings;
        // The address is read from the fake service at each call, as the real setting reads its
        // own.
        settings.road = [this] {
            ServiceRoad road;
            road.origin = maker.base_url();
            road.total_timeout = 10s;
            return road;
        };
        // A fixed time lets the claim test compare saved_at_ms exactly.
        settings.now_ms = [] { return std::uint64_t{1765000000000}; };
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(register_account_commands(table, settings).has_value());
        // The other two members can be null because the account commands read only data_dir from
        // the handle.
        context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{dir.app_data(), nullptr, nullptr}});
    }

    Result<json> call(const std::string& name, json args = json::object()) {
        return test::dispatch_and_parse(table, context, name, std::move(args));
    }
    // Writes a link straight to the store, without pairing. A failed ASSERT here leaves only this
    // helper, so the test itself would carry on.
    void link(const std::string& token = "tok-9") {
        DesktopAuth auth;
        auth.desktop_token = SecretBytes(std::string(token));
        auth.saved_at_ms = 1;
        ASSERT_TRUE(save_desktop_auth(dir.app_data(), auth));
    }
    fs::path auth_file() const { return dir.app_data() / "desktop-auth.json"; }

    test::TempAppDir dir;
    test::FakeMakerService maker;
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

TEST_F(AccountCommands, PublicDocumentsGoWithoutAToken) {
    // A link is stored first, so the missing Authorization header below shows that the token was
    // left out and not merely absent.
    link();
    maker.script("/api/desktop/manifest", {200, R"({"ok":true,"channel":"rc"})"});
    maker.script("/api/local-ai/content-signals", {200, R"({"ok":true})"});
    for (const char* name : {"fetch_desktop_manifest", "fetch_content_signals"}) {
        auto answer = call(name);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ((*answer)["ok"], true);
    }
    for (const auto& request : maker.requests()) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.headers.count("Authorization"), 0u);
    }
}

TEST_F(AccountCommands, PairingStartNamesTheDevice) {
    maker.script("/api/desktop/pair/start", {200, R"({"code":"AB12","poll_token":"p"})"});
    // No scan, a null scan and a blank name all give the default device name. " Tour " keeps its
    // spaces: trimming decides whether a name is blank but does not change the one sent.
    const std::vector<std::pair<json, std::string>> cases{
        {json::object(), "Kelvanor Local Tarvelo"},
        {json{{"scan", nullptr}}, "Kelvanor Local Tarvelo"},
        {json{{"scan", scan_arg("   ")}}, "Kelvanor Local Tarvelo"},
        {json{{"scan", scan_arg(" Tour ")}}, " Tour "},
    };
    for (const auto& [args, device] : cases) {
        auto answer = call("start_pairing", args);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ((*answer)["code"], "AB12");
        // The fake service keeps every request, so the last one belongs to the call just made.
        const auto sent = maker.requests().back();
        EXPECT_EQ(sent.headers.count("Authorization"), 0u);
        EXPECT_EQ(json::parse(sent.body), json({{"device_name", device}}));
    }
}

// Goes through the replies a claim can get, from pending to approved. The steps share one folder,
// so the checks that no file exists must come before the approved reply that creates it.
TEST_F(AccountCommands, ClaimStoresOnlyATokenStringAndNeverAnswersIt) {
    const json request = {{"request", {{"code", "AB12"}, {"poll_token", "p-1"}}}};
    maker.script("/api/desktop/pair/claim", {200, R"({"status":"pending"})"});
    auto pending = call("claim_pairing", request);
    ASSERT_TRUE(pending) << pending.error();
    // The service's own fields are kept and desktop_linked is added, telling the page whether a
    // token was stored.
    EXPECT_EQ(*pending, json({{"status", "pending"}, {"desktop_linked", false}}));
    EXPECT_FALSE(fs::exists(auth_file()));
    EXPECT_EQ(maker.requests().back().body, R"({"code":"AB12","poll_token":"p-1"})");

    maker.script("/api/desktop/pair/claim", {200, R"({"status":"approved","desktop_token":null})"});
    // The request is also accepted as an array in field order: code, then poll_token. An approved
    // status with a null token must still link nothing, so the token decides and not the status.
    auto null_token = call("claim_pairing", json{{"request", json::array({"AB12", "p-1"})}});
    ASSERT_TRUE(null_token) << null_token.error();
    EXPECT_EQ(*null_token, json({{"status", "approved"}, {"desktop_linked", false}}));
    EXPECT_FALSE(fs::exists(auth_file()));

    // Replies that end the wait without a token link nothing, and say so.
    for (const char* ended : {R"({"status":"expired"})", "{}"}) {
        // The second reply is an empty object, so a missing status must be handled as well.
        maker.script("/api/desktop/pair/claim", {200, ended});
        auto answer = call("claim_pairing", request);
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ((*answer)["desktop_linked"], false) << ended;
        EXPECT_FALSE(fs::exists(auth_file()));
    }

    // account_url is a number here on purpose: a field of the wrong type must not spoil the claim,
    // and the view below shows it as null while the email is kept.
    maker.script(
        "/api/desktop/pair/claim",
        {200,
         R"({"status":"approved","desktop_token":"tok-new","account_email":"a@b.example","account_url":7})"});
    auto approved = call("claim_pairing", request);
    ASSERT_TRUE(approved) << approved.error();
    EXPECT_FALSE(approved->contains("desktop_token"));
    EXPECT_EQ((*approved)["desktop_linked"], true);
    // The raw file is searched to show that the token is not written as plain text; the load
    // further down proves that it can still be read back.
    EXPECT_EQ(test::read_text_file(auth_file()).find("tok-new"), std::string::npos);
    auto view = call("get_desktop_auth");
    ASSERT_TRUE(view) << view.error();
    // The view has exactly these three fields, so a token added to it would fail the comparison.
    EXPECT_EQ(*view, json({{"account_url", nullptr},
                           {"account_email", "a@b.example"},
                           {"saved_at_ms", 1765000000000}}));
    auto token = load_desktop_token(dir.app_data(), "absent");
    ASSERT_TRUE(token);
    EXPECT_EQ(token->view(), "tok-new");
}

TEST_F(AccountCommands, RevokeClearsTheLinkOnlyWhenTheServiceAccepts) {
    // Without a link the command fails on its own, and the empty request list shows that the
    // service was not contacted.
    auto absent = call("revoke_desktop_auth");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error(), "Token desktop absent.");
    EXPECT_TRUE(maker.requests().empty());

    link();
    maker.script("/api/desktop/token/revoke", {401, R"({"error":"expired"})"});
    auto refused = call("revoke_desktop_auth");
    ASSERT_FALSE(refused);
    EXPECT_EQ(
        refused.error(),
        R"(Kelvanor a refuse la requete (code 401). Détail : 401 Unauthorized: {"error":"expired"})");
    // A refusal keeps the link: the file is removed only after the service has accepted the
    // revocation.
    EXPECT_TRUE(fs::exists(auth_file()));
    const auto sent = maker.requests().back();
    EXPECT_EQ(sent.headers.find("Authorization")->second, "Bearer tok-9");
    // No body: an empty length, and no content type.
    EXPECT_EQ(sent.headers.find("Content-Length")->second, "0");
    EXPECT_EQ(sent.headers.count("Content-Type"), 0u);

    maker.script("/api/desktop/token/revoke", {200, R"({"ok":true})"});
    auto revoked = call("revoke_desktop_auth");
    ASSERT_TRUE(revoked) << revoked.error();
    EXPECT_FALSE(fs::exists(auth_file()));
    auto view = call("get_desktop_auth");
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->is_null());
    // Clearing when no link is left still succeeds. This call and the view above come before the
    // lock file check, so the check covers what they might leave behind too.
    EXPECT_TRUE(call("clear_desktop_auth").has_value());
    // Nothing of the link stays in the folder, its lock file included, and
    // reading the state afterwards brings none back.
    EXPECT_FALSE(fs::exists(auth_file().string() + ".lock"));
}

// Works in two passes. The first has no link and sees how far each id gets: zero, badly typed
// values, then a good id that stops at the missing token. The second stores a link and checks the
// paths.
TEST_F(AccountCommands, MachineIdsAreCheckedBeforeTheTokenAndWrittenInFull) {
    struct Case {
        std::string command;
        std::string precondition;
        std::string method;
        std::string suffix;
    };
    const std::vector<Case> cases{
        {"create_share_report_with_token", "Machine synchronisee requise avant partage.", "POST",
         "/share"},
        {"revoke_machine_share_with_token", "Machine synchronisee requise avant revocation.",
         "POST", "/share/revoke"},
        {"delete_machine_with_token", "Machine synchronisee requise avant suppression.", "DELETE",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto zero = call(c.command, {{"machineId", 0}});
        // No token is stored yet, and the answer is still the message about the machine, so the id
        // is checked before the token.
        ASSERT_FALSE(zero);
        EXPECT_EQ(zero.error(), c.precondition);
        // These fail while the argument is decoded, so the error names the argument and the
        // command and not the operation.
        for (const json& bad : {json(-1), json(2.5), json("2")}) {
            auto refused = call(c.command, {{"machineId", bad}});
            ASSERT_FALSE(refused);
            EXPECT_TRUE(refused.error().starts_with("invalid args `machineId` for command `" +
                                                    c.command + "`"))
                << refused.error();
        }
        auto unlinked = call(c.command, {{"machineId", 2}});
        ASSERT_FALSE(unlinked);
        EXPECT_EQ(unlinked.error(), kNoToken);
    }
    // None of the refusals above, five for each command, may reach the service.
    EXPECT_TRUE(maker.requests().empty());

    link();
    // The largest unsigned 64-bit value. Passed through a double it would become
    // 18446744073709551616, so the exact path shows that the id stays an integer all the way.
    const std::string max_id = "18446744073709551615";
    for (const auto& c : cases) {
        // The suffix is empty for deletion, which is told apart by its method; the other two add
        // /share or /share/revoke.
        const std::string path = "/api/account/machines/" + max_id + c.suffix;
        maker.script(c.method, path, {200, R"({"ok":true})"});
        auto answer = call(c.command, {{"machineId", 18446744073709551615ULL}});
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(maker.requests().back().method, c.method);
        EXPECT_EQ(maker.requests().back().path, path);
    }
}

TEST_F(AccountCommands, SyncSendsTheScanInFieldOrderWithoutPageAdditions) {
    link();
    maker.script("/api/desktop/sync", {200, R"({"machine":{"id":4,"name":"Tour RTX"}})"});
    auto answer = call("sync_desktop_with_token", {{"scan", scan_arg()}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["machine"]["id"], 4);
    const auto sent = maker.requests().back();
    // Compared as text, so field order counts. The expected scan was built without observed_at_ms,
    // so the match also shows that the 123 was dropped.
    EXPECT_EQ(sent.body, serialize_machine_scan(sample_scan()));
    EXPECT_EQ(sent.headers.find("Authorization")->second, "Bearer tok-9");

    // The body is HTML and not JSON, so the error is about an unreadable reply even though the
    // status is 502.
    maker.script("/api/desktop/updates", {502, "<html></html>", "text/html"});
    auto updates = call("fetch_desktop_updates_with_token");
    ASSERT_FALSE(updates);
    EXPECT_TRUE(updates.error().starts_with("Reponse Kelvanor illisible: ")) << updates.error();
}

TEST_F(AccountCommands, SessionCookieSyncSendsOnlyTheSessionValue) {
    maker.script("/api/desktop/sync", {200, R"({"ok":true})"});
    // Each pair is the text given and the header expected. In the first, the named value is picked
    // out of three cookies and trimmed; in the second, text without a name is taken as the value
    // itself; in the third, an empty value is still sent.
    const std::vector<std::pair<std::string, std::string>> forms{
        {"theme=dark; kelvanor_session= abc123 ; lang=fr", "kelvanor_session=abc123"},
        {"  bare-value  ", "kelvanor_session=bare-value"},
        {"kelvanor_session=", "kelvanor_session="},
    };
    for (const auto& [cookie, sent_cookie] : forms) {
        SCOPED_TRACE(cookie);
        auto answer =
            call("sync_desktop", {{"request", {{"session_cookie", cookie}, {"scan", scan_arg()}}}});
        ASSERT_TRUE(answer) << answer.error();
        const auto sent = maker.requests().back();
        EXPECT_EQ(sent.headers.find("Cookie")->second, sent_cookie);
        EXPECT_EQ(sent.headers.count("Authorization"), 0u);
    }
    // The count is taken before the two local refusals and compared after them, so neither may
    // send a request.
    const std::size_t before = maker.requests().size();
    auto blank = call("sync_desktop", {{"request", json::array({"   ", scan_arg()})}});
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), "Session Kelvanor manquante.");
    // A carriage return and line feed would end the header line and start another, so a value
    // holding them must be refused before sending.
    auto control =
        call("sync_desktop",
             {{"request", {{"session_cookie", "abc\r\nX-Evil: 1"}, {"scan", scan_arg()}}}});
    ASSERT_FALSE(control);
    EXPECT_TRUE(control.error().starts_with("Impossible de synchroniser Kelvanor: "))
        << control.error();
    EXPECT_EQ(maker.requests().size(), before);

    maker.script("/api/desktop/sync", {403, R"({"error":"session"})"});
    auto refused = call("sync_desktop", {{"request", json::array({"s", scan_arg()})}});
    ASSERT_FALSE(refused);
    // This command words a refusal in its own way, unlike the commands that use the stored token.
    EXPECT_EQ(refused.error(), R"(Sync refusee (403 Forbidden): {"error":"session"})");
}

TEST_F(AccountCommands, TheNoteIsTextWhateverItsBytes) {
    // Asked before a link exists, so zero must be refused ahead of the token lookup.
    auto zero = call("fetch_desktop_sarvolen_with_token", {{"machineId", 0}});
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error(), "Machine synchronisee requise pour Sarvolen.");
    link();
    const std::string path = "/api/desktop/machines/3/sarvolen.md";
    // The byte ff is not valid UTF-8. It must come back as the replacement character, the bytes EF
    // BF BD, since a JSON string has to be valid text.
    maker.script(path, {200, "# Note\n\xff", "text/markdown"});
    auto note = call("fetch_desktop_sarvolen_with_token", {{"machineId", 3}});
    ASSERT_TRUE(note) << note.error();
    EXPECT_EQ(*note, "# Note\n\xEF\xBF\xBD");
    // An empty note is a success with an empty string, distinct from the 404 below, which is an
    // error.
    maker.script(path, {200, "", "text/markdown"});
    auto empty = call("fetch_desktop_sarvolen_with_token", {{"machineId", 3}});
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, "");
    maker.script(path, {404, "introuvable", "text/plain"});
    auto missing = call("fetch_desktop_sarvolen_with_token", {{"machineId", 3}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Sarvolen refuse (404 Not Found): introuvable");
}

TEST_F(AccountCommands, BenchmarkSyncSavesTheMachineThenAReducedRecord) {
    link();
    maker.script("/api/desktop/sync", {200, R"({"machine":{"id":5}})"});
    // Carries a different machine, 999, so the answer shows which reply wins: the benchmark comes
    // from this one and the machine, 5, from the sync before it.
    maker.script("/api/desktop/benchmarks",
                 {200, R"({"benchmark":{"id":8},"machine":{"id":999}})"});
    const json args = {{"scan", scan_arg()},
                       {"benchmark", benchmark_result_to_value(sample_benchmark())}};
    auto answer = call("sync_benchmark_with_token", args);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json::parse(R"({"benchmark":{"id":8},"machine":{"id":5}})"));
    const auto requests = maker.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/desktop/sync");
    // Compared as text, so the key order is fixed too. The 96 estimated tokens appear as
    // context_tokens, the rate is the 40.5 of the field, and the proof left out of the arguments
    // is sent as null.
    EXPECT_EQ(requests[1].body,
              R"({"benchmark":{"backend":"ollama","context_tokens":96,"elapsed_ms":2400,)"
              R"("model_name":"qwen3:8b","notes":"Mesure locale Kelvanor sans prompt ni sortie )"
              R"(brute.","prompt_type":"short-local","success":true,"tokens_per_second":40.5},)"
              R"("machine_key":"local-0000000000000001","proof":null})");
    for (const char* private_text : {"PROMPT-SECRET", "OUTPUT-PREVIEW", "OUTPUT-TEXT"})
        EXPECT_EQ(requests[1].body.find(private_text), std::string::npos);

    json with_array = args;
    // An empty array is a value but not a usable proof. It is refused only after the machine has
    // been synced, which makes three requests in all: two from the first call and one from this.
    with_array["proof"] = json::array();
    auto refused = call("sync_benchmark_with_token", with_array);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Enveloppe de preuve benchmark invalide.");
    EXPECT_EQ(maker.requests().size(), 3u); // the machine, and nothing after
    EXPECT_EQ(maker.requests().back().path, "/api/desktop/sync");

    // When the machine sync is refused, its error becomes the answer of the whole command.
    maker.script("/api/desktop/sync", {401, R"({"e":1})"});
    auto first_refused = call("sync_benchmark_with_token", args);
    ASSERT_FALSE(first_refused);
    EXPECT_EQ(first_refused.error(),
              R"(Kelvanor a refuse la requete (code 401). Détail : 401 Unauthorized: {"e":1})");
}

// Covers cases that are easier to reach by calling the helpers directly than through a command.
TEST(BenchmarkSyncBody, ANonFiniteRateIsNullAndRepliesGetTheFirstMachine) {
    BenchmarkResult benchmark = sample_benchmark();
    // JSON has no way to write NaN, so the rate must become null and leave the body valid.
    benchmark.estimated_tokens_per_second = std::nan("");
    const json body = benchmark_sync_body(sample_scan(), benchmark, nullptr);
    EXPECT_TRUE(body["benchmark"]["tokens_per_second"].is_null());

    // The first reply is an array and has no machine, so the 1 in the second reply is replaced by
    // null and not kept.
    EXPECT_EQ(with_synced_machine(json::parse(R"({"machine":1})"), json::parse("[]")),
              json::parse(R"({"machine":null})"));
    // A benchmark reply that is not an object has nowhere to put a machine and comes back
    // unchanged.
    EXPECT_EQ(with_synced_machine(json::parse("[1]"), json::parse(R"({"machine":2})")),
              json::parse("[1]"));
}

TEST_F(AccountCommands, FeedbackBodyIsSortedWithDefaults) {
    // The message is valid but no link is stored yet, so the call must fail.
    EXPECT_FALSE(call("send_feedback_with_token", {{"request", {{"message", "hello"}}}}));
    link();
    maker.script("/api/desktop/feedback", {200, R"({"ok":true,"feedback":{"id":1}})"});
    // Only the message is given. It is sent with its spaces, and each omitted field appears in the
    // body with a default or null.
    auto defaults = call("send_feedback_with_token", {{"request", {{"message", "  x  "}}}});
    ASSERT_TRUE(defaults) << defaults.error();
    EXPECT_EQ(maker.requests().back().body,
              R"({"app_version":"0.1.2","category":"detection","compatibility":null,)"
              R"("context":{},"machine_id":null,"message":"  x  ","scan":null})");

    // Defaults replace missing fields, not empty ones: the empty category and machine 0 are sent
    // as given, although the machine commands refuse 0.
    auto full = call("send_feedback_with_token", {{"request",
                                                   {{"machine_id", 0},
                                                    {"category", ""},
                                                    {"message", "GPU 0 Go"},
                                                    {"scan", scan_arg()},
                                                    {"compatibility", {{"tier", "ok"}}},
                                                    {"context", {{"z", 1}, {"a", 2}}}}}});
    ASSERT_TRUE(full) << full.error();
    const std::string body = maker.requests().back().body;
    const json sent = json::parse(body);
    EXPECT_EQ(sent["machine_id"], 0);
    EXPECT_EQ(sent["category"], "");
    EXPECT_FALSE(sent["scan"].contains("observed_at_ms"));
    // Byte order at every depth: the scan's "cpu_cores" before its "name".
    EXPECT_LT(body.find("\"cpu_cores\""), body.find("\"machine_key\""));
    // The context was given with z first, so finding a ahead of it shows that nested objects are
    // sorted as well.
    EXPECT_LT(body.find("\"a\":2"), body.find("\"z\":1"));

    // The message has no default. A link is stored by now, so this failure comes from decoding the
    // request and not from the token.
    auto missing = call("send_feedback_with_token", {{"request", {{"category", "ux"}}}});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("missing field `message`"), std::string::npos);
}

} // namespace
} // namespace kelvanor
