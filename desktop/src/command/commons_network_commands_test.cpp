/*
 * Runs the Benchmark Commons network commands against a fake service on this machine and checks
 * the answer, the requests that reached the service and the registry file. The fixture builds a
 * registry through the prepare, approve and export commands, adds submission receipts to two of
 * its three entries, and keeps the file's text as the baseline that a refusal must leave intact. A
 * test usually saves a token, scripts a reply for a path, sends a command and compares the three.
 * The client settings are read from fixture members when a client is made, so a test can change
 * the origin or the time limit after the commands are registered.
 */
#include "command/commons_commands.hpp"
#include "command/dispatch_and_wait_test.hpp"

#include "account/desktop_auth.hpp"
#include "commons/commons_fixtures_test.hpp"
#include "commons/commons_network_lane.hpp"
#include "commons/commons_state.hpp"
#include "fakes/fake_maker_service.hpp"
#include "platform/main_loop.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::kNow;

constexpr std::string_view kToken = "tok-commons-7f3a";
// Differs from the local revocation's schema. The "wrong schema" case sends the local one to the
// network command and expects the confirmation error.
constexpr const char* kRevokeSchema = "kelvanor.benchmark_commons.network_revoke_request.v1";

std::string revoke_path(const json& entry) {
    return "/api/desktop/benchmark-commons/" + entry["contribution_id"].get<std::string>() +
           "/revoke";
}

// Takes the id and the hash from the registry entry, so the request names an export that exists. A
// case then edits one part of it to cause its refusal.
json network_request(const json& entry) {
    return {{"schema", kRevokeSchema},
            {"contribution_id", entry["contribution_id"]},
            {"document_sha256", entry["document_sha256"]},
            {"confirmed_in_native_ui", true}};
}

// Two exports the maker's service has accepted (`submitted`, `other`) and one
// made by this build (`local`), in a registry that each case starts from.
class CommonsNetworkLane : public ::testing::Test {
  protected:
    // The commands must be registered and the context made before export_measured_at runs, since
    // it works through them. GoogleTest does not allow ASSERT checks in a constructor, so the
    // checks made here directly are EXPECT ones.
    CommonsNetworkLane() {
        mark_main_thread();
        CommonsCommandSettings settings;
        // Captures `this` and reads the members when called, not at registration. That is how a
        // later change to origin_ or total_timeout_ takes effect.
        settings.network_client = [this] {
            ServiceRoad road = commons_http_client();
            road.origin = origin_.empty() ? maker_.base_url() : origin_;
            road.total_timeout = total_timeout_;
            return road;
        };
        // Stops the commons clock at kNow. The measurements lie before it and the receipts a few
        // milliseconds after it, so the times compared below are exact.
        composition_.commons = std::make_shared<BenchmarkCommonsState>([] { return kNow; });
        EXPECT_TRUE(register_commons_commands(table_, composition_, settings).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}});

        // Three different measurement times, 60, 70 and 80 seconds before the fixed clock, so the
        // exports come from different measurements.
        for (std::uint64_t age : {60'000u, 70'000u, 80'000u})
            export_measured_at(kNow - age);
        json registry = json::parse(test::read_text_file(registry_path()));
        // Entries 0 and 1 become submitted ones, edited in place through the reference. Entry 2
        // gets no receipt and serves as the export the service has never accepted.
        for (std::size_t i : {0u, 1u}) {
            json& entry = registry["exports"][i];
            entry["server_submission_receipt"] = test::server_submission_receipt(entry, kNow + 5);
            entry["server_submitted_at_ms"] = kNow + 5;
        }
        EXPECT_TRUE(write_commons_registry(registry_path(), registry, kNow + 5));
        // These are copies taken once the receipts are in. They do not follow later writes to the
        // file, so tests read the registry again to see what a command recorded.
        submitted_ = registry["exports"][0];
        other_ = registry["exports"][1];
        local_ = registry["exports"][2];
        // Read back from the file instead of dumped from `registry`, so later comparisons are
        // against the text the program's own writer produced.
        baseline_ = test::read_text_file(registry_path());
    }

    fs::path registry_path() const {
        return temp_.app_data() / "benchmark-commons" / "registry-v1.json";
    }
    // Returns once the command has answered. A test that needs a command left pending must use
    // dispatch_command directly.
    Result<json> call(const std::string& name, json args) {
        return test::dispatch_and_parse(table_, context_, name, std::move(args));
    }
    Result<json> revoke_remote(const json& request) {
        return call("revoke_benchmark_contribution_with_token", {{"request", request}});
    }
    // The local command, which removes the export on this machine. It names the contribution by
    // the same id and hash, but it is refused while a network operation holds that contribution.
    Result<json> revoke_local(const json& entry) {
        return call("revoke_benchmark_contribution",
                    {{"request",
                      {{"schema", "kelvanor.benchmark_commons.revoke_request.v1"},
                       {"contribution_id", entry["contribution_id"]},
                       {"document_sha256", entry["document_sha256"]},
                       {"confirmed_in_native_ui", true}}}});
    }
    // Asks through the status command, so the tests see the guard as a caller of the commands
    // would, not through the state object.
    bool operation_in_progress() {
        return call("get_benchmark_commons_status", json::object())
            .value()["network_operation_in_progress"]
            .get<bool>();
    }
    // Saves the token in this test's own folder. A failed ASSERT ends this helper but not the test
    // that called it.
    void link() {
        DesktopAuth auth;
        auth.desktop_token = SecretBytes(std::string(kToken));
        auth.saved_at_ms = 1;
        ASSERT_TRUE(save_desktop_auth(temp_.app_data(), auth));
    }
    // Takes one export through its three steps. The request id and the plan hash returned by
    // prepare must be passed on to approve and then to export, which ties both to the same plan.
    // Returns void because ASSERT_TRUE needs that.
    void export_measured_at(std::uint64_t measured_at) {
        const auto r = test::commons_request(measured_at);
        const json prepare = {{"schema", r.schema},
                              {"scan", machine_scan_to_value(r.scan)},
                              {"benchmark", benchmark_result_to_value(r.benchmark)},
                              {"runtime", "native"},
                              {"destination", "app_data"}};
        const json view =
            call("prepare_benchmark_contribution", {{"request", prepare}}).value()["request"];
        ASSERT_TRUE(call("approve_benchmark_contribution",
                         {{"request",
                           {{"schema", "kelvanor.benchmark_commons.approve_request.v1"},
                            {"request_id", view["request_id"]},
                            {"plan_sha256", view["plan_sha256"]},
                            {"privacy_acknowledged", true},
                            {"not_field_proof_acknowledged", true}}}}));
        ASSERT_TRUE(call("export_benchmark_contribution",
                         {{"request",
                           {{"schema", "kelvanor.benchmark_commons.export_request.v1"},
                            {"request_id", view["request_id"]},
                            {"plan_sha256", view["plan_sha256"]}}}}));
    }
    // `extra` is placed between the receipt and the closing brace, so it must start with a comma:
    // `,"duplicate":true` gives an object with the keys revoked, receipt and duplicate.
    std::string receipt_reply(const json& entry, std::string_view extra = "") const {
        return R"({"revoked":true,"receipt":)" +
               test::server_revocation_receipt(entry, kNow + 20).dump() + std::string(extra) + "}";
    }

    // Members are destroyed in reverse order, so the context and the command table go before the
    // origin, the service and the folder that the commands use.
    test::TempAppDir temp_;
    test::FakeMakerService maker_;
    // Empty means the fake service's own address.
    std::string origin_;
    std::chrono::milliseconds total_timeout_ = 20s;
    Composition composition_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
    json submitted_, other_, local_;
    std::string baseline_;
};

TEST_F(CommonsNetworkLane, RevocationOutcomes) {
    const std::string path = revoke_path(submitted_);
    // Changes the document hash alone and keeps its length of 64 digits, so the case is about
    // which document the receipt names and not about its format.
    json foreign_receipt = test::server_revocation_receipt(submitted_, kNow + 20);
    foreign_receipt["document_sha256"] = std::string(64, '0');

    // The defaults describe a linked account, an unedited request and nothing sent. A case without
    // a reply is expected to stop before the service is reached.
    struct Case {
        std::string name;
        bool linked = true;
        std::function<void(json&)> edit_request = [](json&) {};
        std::optional<test::MakerReply> reply = std::nullopt;
        std::string expected; // the error text; empty for a success
        std::size_t sent = 0; // requests that reached the service
    };
    const std::string invalid_identity = "Identite de contribution reseau invalide.";
    const std::string unconfirmed = "Confirmation de revocation reseau requise.";
    // Grouped by where the request stops: the missing token, the confirmation, the identity, the
    // registry entry, then the service's reply. The first case breaks the schema as well and still
    // expects the token error, which fixes the order of those two checks. The last case is the one
    // success.
    const std::vector<Case> cases{
        {"no token, whatever the request",
         false,
         [](json& r) { r["schema"] = "x"; },
         {},
         "Token desktop absent. Connecte le compte Kelvanor."},
        {"no token, a valid request",
         false,
         [](json&) {},
         {},
         "Token desktop absent. Connecte le compte Kelvanor."},
        {"wrong schema",
         true,
         [](json& r) { r["schema"] = "kelvanor.benchmark_commons.revoke_request.v1"; },
         {},
         unconfirmed},
        {"not confirmed",
         true,
         [](json& r) { r["confirmed_in_native_ui"] = false; },
         {},
         unconfirmed},
        {"an id of 26 digits",
         true,
         [](json& r) { r["contribution_id"] = r["contribution_id"].get<std::string>() + "ab"; },
         {},
         invalid_identity},
        {"capitals before the hyphen",
         true,
         [](json& r) {
             // Replaces the first two characters and keeps the rest, so nothing but the capitals
             // can cause the refusal.
             r["contribution_id"] = "BC" + r["contribution_id"].get<std::string>().substr(2);
         },
         {},
         invalid_identity},
        {"an export of this build",
         true,
         [this](json& r) { r = network_request(local_); },
         {},
         "Aucune soumission serveur active pour cette contribution."},
        {"revoked as text", true, [](json&) {}, test::MakerReply{200, R"({"revoked":"true"})"},
         "Le serveur n'a pas confirme la revocation.", 1},
        {"a reply that is no object", true, [](json&) {}, test::MakerReply{200, "[true]"},
         "Le serveur n'a pas confirme la revocation.", 1},
        {"no receipt", true, [](json&) {}, test::MakerReply{200, R"({"revoked":true})"},
         "Recu de revocation serveur absent.", 1},
        {"a null receipt", true, [](json&) {},
         test::MakerReply{200, R"({"revoked":true,"receipt":null})"},
         "Recu de revocation serveur detache de la contribution.", 1},
        {"a refusal with a JSON body", true, [](json&) {},
         test::MakerReply{500, R"({"error":"down"})"},
         R"(Kelvanor a refuse la requete (code 500). Détail : 500 Internal Server Error: {"error":"down"})",
         1},
        {"a redirect, read as the reply", true, [](json&) {},
         test::MakerReply{302,
                          R"({"moved":true})",
                          "application/json",
                          {},
                          false,
                          {{"Location", "/api/elsewhere"}}},
         R"(Kelvanor a refuse la requete (code 302). Détail : 302 Found: {"moved":true})", 1},
        {"a receipt bound to another document", true, [](json&) {},
         test::MakerReply{200, R"({"revoked":true,"receipt":)" + foreign_receipt.dump() + "}"},
         "Recu de revocation serveur detache de la contribution.", 1},
        {"spaces around the id", true,
         [](json& r) {
             // The spaces must be gone before the path is built and before the entry is looked up:
             // the path seen by the service and the ids in the answer are compared with the plain
             // ones. The reply also has a key named "other", which must not appear in the answer.
             r["contribution_id"] = "  " + r["contribution_id"].get<std::string>() + "\t";
             r["document_sha256"] = " " + r["document_sha256"].get<std::string>();
         },
         test::MakerReply{200, receipt_reply(submitted_, R"(,"duplicate":true,"other":1)")}, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the token an earlier case saved. Removing a file that does not exist is no error,
        // so the first case needs no special handling.
        std::filesystem::remove(temp_.app_data() / "desktop-auth.json");
        if (c.linked)
            link();
        test::write_text_file(registry_path(), baseline_);
        maker_.script("POST", path, c.reply.value_or(test::MakerReply{}));
        // A valid success waits at the redirect's target. A client that followed the 302 would
        // succeed or send a second request, and either one fails the case.
        maker_.script("/api/elsewhere", {200, receipt_reply(submitted_)});
        // The service keeps its requests across the cases, so a case counts the difference and not
        // the total.
        const std::size_t before = maker_.requests().size();
        json request = network_request(submitted_);
        c.edit_request(request);

        const auto answer = revoke_remote(request);
        // Checked after refusals as well as successes: a guard left behind would block the next
        // operation on this contribution.
        EXPECT_FALSE(operation_in_progress());
        const auto sent = maker_.requests();
        // Must stop the case on a mismatch, because sent.back() below is meant to be this case's
        // request and not one from an earlier case.
        ASSERT_EQ(sent.size() - before, c.sent);
        if (c.sent == 1) {
            const auto& seen = sent.back();
            EXPECT_EQ(seen.method, "POST");
            EXPECT_EQ(seen.path, path);
            // The confirmation is the whole body. The id travels in the path, and the schema and
            // the document hash are in neither.
            EXPECT_EQ(seen.body, R"({"confirmed_in_native_ui":true})");
            EXPECT_EQ(seen.headers.find("Authorization")->second, "Bearer " + std::string(kToken));
            EXPECT_EQ(seen.headers.find("Accept")->second, "*/*");
            EXPECT_EQ(seen.headers.find("Content-Type")->second, "application/json");
        }
        if (!c.expected.empty()) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), c.expected);
            // Holds even when the service did reply: a refused or detached receipt must leave no
            // trace in the file.
            EXPECT_EQ(test::read_text_file(registry_path()), baseline_);
            continue;
        }
        ASSERT_TRUE(answer) << answer.error();
        const json receipt = test::server_revocation_receipt(submitted_, kNow + 20);
        // Compares the whole object, so a field added to the answer fails here too. The two
        // duplicate flags are separate: the service's comes from its reply and is true, while the
        // registry's is false because this receipt is new to it.
        EXPECT_EQ(*answer, (json{{"schema", "kelvanor.benchmark_commons.network_revoke_result.v1"},
                                 {"revoked", true},
                                 {"server_duplicate", true},
                                 {"contribution_id", submitted_["contribution_id"]},
                                 {"document_sha256", submitted_["document_sha256"]},
                                 {"receipt", receipt},
                                 {"local_registry",
                                  {{"recorded", true},
                                   {"duplicate", false},
                                   {"server_receipt_digest", std::string(64, 'e')}}},
                                 {"field_test_proof", false},
                                 {"community_verified", false},
                                 {"leaderboard_eligible", false}}));
        const json held = json::parse(test::read_text_file(registry_path()))["exports"][0];
        EXPECT_EQ(held["server_revocation_receipt"], receipt);
        // The clock stands at kNow, so kNow + 20 can only have come from the receipt.
        EXPECT_EQ(held["server_revoked_at_ms"], kNow + 20);

        // Once withdrawn, the same request again is refused before sending.
        EXPECT_EQ(revoke_remote(request).error(),
                  "Cette contribution possede deja un recu de revocation serveur.");
        EXPECT_EQ(maker_.requests().size(), before + 1);
        EXPECT_FALSE(operation_in_progress());
    }
}

TEST_F(CommonsNetworkLane, TheResultIsWrittenInByteOrderWithoutTheToken) {
    link();
    maker_.script("POST", revoke_path(submitted_), {200, receipt_reply(submitted_)});
    const auto text =
        test::dispatch_and_wait(table_, context_, "revoke_benchmark_contribution_with_token",
                                {{"request", network_request(submitted_)}});
    ASSERT_TRUE(text) << text.error();
    // Searches the whole text, nested values included, which is why this test uses the raw answer
    // and not call().
    EXPECT_EQ(text->find(kToken), std::string::npos);
    // The default nlohmann::json sorts its keys while parsing and would hide the order they were
    // written in. ordered_json keeps it. The check covers the top-level keys.
    const auto ordered = nlohmann::ordered_json::parse(*text);
    std::vector<std::string> keys;
    for (const auto& [key, value] : ordered.items())
        keys.push_back(key);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << *text;
    // This reply has no "duplicate" key, and its absence must read as false.
    EXPECT_EQ(ordered["server_duplicate"], false);
}

// The cases share one registry without a reset, which works because each must leave the baseline
// untouched.
TEST_F(CommonsNetworkLane, TransportFailuresCarryThePrefixAndReleaseTheGuard) {
    link();
    const std::string path = revoke_path(submitted_);
    struct Case {
        std::string name;
        std::string origin;
        std::chrono::milliseconds timeout;
        test::MakerReply reply;
        std::string expected;
        std::size_t sent;
    };
    // An empty origin uses the fake service, so the timed-out request still counts as sent: its
    // reply is set 30 s away against a limit of 1 s. The other two origins lead elsewhere and
    // count zero. An empty `expected` checks the prefix alone.
    const std::vector<Case> cases{
        // The overall limit, shortened here: a service that sends no reply.
        {"no reply in time",
         "",
         1s,
         {200, receipt_reply(submitted_), "application/json", 30s},
         "Revocation Benchmark Commons impossible: délai de 1 s dépassé",
         1},
        // The token never goes over plain http off this machine.
        {"plain http off loopback",
         "http://192.0.2.1:8080",
         20s,
         {},
         "Revocation Benchmark Commons impossible: jeton refusé sur une connexion HTTP non "
         "chiffrée",
         0},
        {"nothing listening",
         "http://127.0.0.1:" + std::to_string(test::unused_loopback_port()),
         20s,
         {},
         "",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both must be set before the command runs, since the client factory reads them then.
        origin_ = c.origin;
        total_timeout_ = c.timeout;
        maker_.script("POST", path, c.reply);
        const std::size_t before = maker_.requests().size();
        const auto answer = revoke_remote(network_request(submitted_));
        ASSERT_FALSE(answer);
        if (c.expected.empty())
            EXPECT_TRUE(answer.error().starts_with("Revocation Benchmark Commons impossible: "))
                << answer.error();
        else
            EXPECT_EQ(answer.error(), c.expected);
        // The error text reaches the caller, so it must not carry the token either.
        EXPECT_EQ(answer.error().find(kToken), std::string::npos);
        EXPECT_EQ(maker_.requests().size() - before, c.sent);
        EXPECT_FALSE(operation_in_progress());
        EXPECT_EQ(test::read_text_file(registry_path()), baseline_);
    }
}

// Keeps one revocation waiting at the service and tries the other operations meanwhile. The same
// contribution is refused both remotely and locally, with different texts, while another
// contribution goes through.
TEST_F(CommonsNetworkLane, AWaitingRevocationGuardsOnlyItsOwnContribution) {
    link();
    const std::string path = revoke_path(submitted_);
    // Set before the dispatch, or the reply could arrive before the checks below. It holds this
    // path alone, so the request for other_ is answered.
    maker_.hold(path);
    maker_.script("POST", path, {200, receipt_reply(submitted_)});
    maker_.script("POST", revoke_path(other_), {200, receipt_reply(other_)});

    // The callback writes to this variable by reference once the answer is delivered, so it must
    // outlive the pending command. The command is sent directly because call() would wait for the
    // held reply.
    std::optional<Result<std::string>> first;
    ASSERT_TRUE(dispatch_command(table_, context_, "revoke_benchmark_contribution_with_token",
                                 json{{"request", network_request(submitted_)}},
                                 [&](Result<std::string> r) { first = std::move(r); }));
    // Wait until the first request is at the service, held there.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // This loop sleeps and does not run the main loop, so it relies on the request being sent from
    // another thread.
    while (maker_.requests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(maker_.requests().size(), 1u);

    EXPECT_EQ(revoke_remote(network_request(submitted_)).error(),
              "Une operation reseau Benchmark Commons est deja en cours.");
    EXPECT_EQ(revoke_local(submitted_).error(),
              "Une operation reseau Benchmark Commons est en cours.");
    EXPECT_TRUE(operation_in_progress());
    const auto other = revoke_remote(network_request(other_));
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ((*other)["contribution_id"], other_["contribution_id"]);
    // The second revocation has been through its whole course by now, and the first must still be
    // waiting.
    EXPECT_FALSE(first.has_value());

    maker_.release_held();
    // Shares the deadline set above, so both waits together have 60 s.
    while (!first && std::chrono::steady_clock::now() < deadline) {
        // Delivers the pending answer on this thread. With FALSE the call does not block, and it
        // returns false when nothing was ready, so the sleep keeps the loop from spinning.
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(*first) << first->error();
    EXPECT_FALSE(operation_in_progress());
    // The second receipt was written while the first request was waiting. Both are present only if
    // the first one's write starts from the registry as it then stands. Writing back a copy read
    // before sending would lose the second.
    const json exports = json::parse(test::read_text_file(registry_path()))["exports"];
    EXPECT_FALSE(exports[0]["server_revocation_receipt"].is_null());
    EXPECT_FALSE(exports[1]["server_revocation_receipt"].is_null());
    // Withdrawn on the service, the export may now be removed locally.
    EXPECT_TRUE(revoke_local(submitted_));
}

// Submission is switched off, yet its arguments are still read first: a badly typed request gets
// the argument error and a well-typed one the disabled text.
TEST_F(CommonsNetworkLane, SubmissionIsRefusedWithoutTouchingAnything) {
    link();
    // Right types with unsuitable values, such as a hash that is plain text and a confirmation set
    // to false. The answer is still the disabled text, so the values themselves are not judged.
    const json well_typed = {{"schema", "anything"},
                             {"machine_id", 12},
                             {"contribution_id", submitted_["contribution_id"]},
                             {"document_sha256", "not checked"},
                             {"confirmed_in_native_ui", false},
                             {"privacy_reviewed", false},
                             {"not_field_proof_acknowledged", true}};
    // The array gives the same seven fields by position, in the order listed above, and must be
    // accepted as the object is.
    for (const json& request : {well_typed, json::array({"s", 0, "c", "d", true, true, true})}) {
        EXPECT_EQ(call("submit_benchmark_contribution_with_token", {{"request", request}}).error(),
                  kCommonsSharingDisabledText);
    }
    const std::string prefix = "invalid args `request` for command "
                               "`submit_benchmark_contribution_with_token`: ";
    // A negative number, a fraction and a number written as text are three different errors. None
    // is converted: "12" is refused although 12 is accepted.
    const std::vector<std::pair<json, std::string>> refused{
        {json(-1), "invalid value: integer `-1`, expected u64"},
        {json(12.5), "invalid type: floating point `12.5`, expected u64"},
        {json("12"), "invalid type: string \"12\", expected u64"},
    };
    for (const auto& [machine_id, detail] : refused) {
        // A fresh copy each time, so machine_id is the one wrong field.
        json bad = well_typed;
        bad["machine_id"] = machine_id;
        EXPECT_EQ(call("submit_benchmark_contribution_with_token", {{"request", bad}}).error(),
                  prefix + detail);
    }
    json missing = well_typed;
    missing.erase("privacy_reviewed");
    EXPECT_EQ(call("submit_benchmark_contribution_with_token", {{"request", missing}}).error(),
              prefix + "missing field `privacy_reviewed`");
    // Counts from the fixture's construction, so it also shows that preparing, approving and
    // exporting sent nothing.
    EXPECT_TRUE(maker_.requests().empty());
    EXPECT_FALSE(operation_in_progress());
    EXPECT_EQ(test::read_text_file(registry_path()), baseline_);
}

} // namespace
} // namespace kelvanor
