/*
 * Drives the commons commands through a real command table, against a temporary app folder and a
 * clock the tests set. One test follows a contribution from preparation to revocation and compares
 * the answers with the exported file, the ledger and the status. Another blocks the ledger and
 * checks that the export still stands. The last pins down how requests are decoded and the exact
 * texts of the refusals.
 */
#include "command/commons_commands.hpp"
#include "command/dispatch_and_wait_test.hpp"

#include "commons/commons_fixtures_test.hpp"
#include "commons/commons_requests.hpp"
#include "commons/commons_state.hpp"
#include "evidence/evidence_verification.hpp"
#include "support/temp_app_dir.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <optional>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::kNow;

// Fixture holding one composition, table and context per test. Its helpers chain by feeding
// answers forward: the view from `approved` goes to `export_`, and the receipt in that answer goes
// to `revoke`.
class CommonsCommandRoad : public ::testing::Test {
  protected:
    CommonsCommandRoad() {
        // Sends the "downloads" destination into the temporary folder instead of the user's own.
        setenv("XDG_DOWNLOAD_DIR", (temp_.root() / "Downloads").c_str(), 1);
        install_owned_claims_arms(composition_.ledger->arms);
        // Must come before registration: the rows copy this pointer, so a state assigned later
        // would leave them on the old one, without the test clock.
        composition_.commons =
            std::make_shared<BenchmarkCommonsState>([this] { return clock_.load(); });
        EXPECT_TRUE(register_commons_commands(table_, composition_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}});
    }
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests, pointing at a folder of this one.
    ~CommonsCommandRoad() override { unsetenv("XDG_DOWNLOAD_DIR"); }

    Result<json> call(const std::string& name, json args) {
        return test::dispatch_and_parse(table_, context_, name, std::move(args));
    }
    // Times are in milliseconds, so the default measurement is one minute before `kNow`. Two calls
    // with the same `measured_at` describe the same observation, which the duplicate check relies
    // on.
    json prepare_request(const char* destination, std::uint64_t measured_at = kNow - 60'000) {
        const auto r = test::commons_request(measured_at);
        return {{"schema", r.schema},
                {"scan", machine_scan_to_value(r.scan)},
                {"benchmark", benchmark_result_to_value(r.benchmark)},
                {"runtime", "native"},
                {"destination", destination}};
    }
    // Prepared and approved; answers the preview view.
    json approved(const json& prepare) {
        const json view =
            call("prepare_benchmark_contribution", {{"request", prepare}}).value()["request"];
        // The id and plan hash are echoed from the preview, so the approval names exactly the plan
        // that was prepared.
        const json approval = {{"schema", "kelvanor.benchmark_commons.approve_request.v1"},
                               {"request_id", view["request_id"]},
                               {"plan_sha256", view["plan_sha256"]},
                               {"privacy_acknowledged", true},
                               {"not_field_proof_acknowledged", true}};
        return call("approve_benchmark_contribution", {{"request", approval}}).value();
    }
    // Sends the request by position (schema, request id, plan hash), so the tests using it also
    // cover the array form; the other helpers send members by name.
    Result<json> export_(const json& view) {
        return call("export_benchmark_contribution",
                    {{"request", json::array({"kelvanor.benchmark_commons.export_request.v1",
                                              view["request_id"], view["plan_sha256"]})}});
    }
    Result<json> revoke(const json& receipt) {
        return call("revoke_benchmark_contribution",
                    {{"request",
                      {{"schema", "kelvanor.benchmark_commons.revoke_request.v1"},
                       {"contribution_id", receipt["contribution_id"]},
                       {"document_sha256", receipt["document_sha256"]},
                       {"confirmed_in_native_ui", true}}}});
    }
    fs::path ledger_path() const { return temp_.app_data() / "evidence-ledger-v1.json"; }

    test::TempAppDir temp_;
    // Declared before the composition, so it is destroyed after the state whose clock lambda reads
    // it. Atomic, so a read from another thread would not race with a test that moves the time.
    std::atomic<std::uint64_t> clock_{kNow};
    Composition composition_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

TEST_F(CommonsCommandRoad, PrepareApproveExportRevokeWithReceiptsInTheLedger) {
    const json first = approved(prepare_request("app_data"));
    const json exported = export_(first).value();
    EXPECT_EQ(exported["ledger"],
              (json{{"appended", true}, {"duplicate", false}, {"error", nullptr}}));
    // The first export used up the approval, so the same view is refused the second time.
    EXPECT_EQ(export_(first).error(),
              "Autorisation Benchmark Commons expiree, modifiee ou deja consommee.");

    // The file is exactly the approved document, with nothing private in it.
    const fs::path file = temp_.app_data() / "benchmark-commons" / "exports" /
                          exported["filename"].get<std::string>();
    const std::string text = test::read_text_file(file);
    EXPECT_EQ(text.size(), exported["bytes_written"].get<std::size_t>());
    const json document = json::parse(text);
    EXPECT_EQ(document, first["contribution"]);
    // The digest inside the document, the one in the receipt and the one the validator answers
    // must all agree.
    EXPECT_EQ(document["integrity"]["digest"], exported["receipt"]["document_sha256"]);
    EXPECT_EQ(validate_commons_contribution(document).value(),
              exported["receipt"]["document_sha256"]);
    // The lone "/" is the broadest entry: the text may hold no slash at all, which rules out any
    // Unix path.
    for (const std::string& secret : std::vector<std::string>{
             "Pourquoi", "modele pres", "local-0123456789abcdef", temp_.root().string(), "/"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;

    // Another measurement to the download folder.
    clock_ = kNow + 1000;
    // Measured at `kNow - 70'000` instead of the default `kNow - 60'000`, so it counts as a new
    // observation and not as a duplicate of the first.
    const json second = approved(prepare_request("downloads", kNow - 70'000));
    const json to_downloads = export_(second).value();
    EXPECT_TRUE(fs::exists(temp_.root() / "Downloads" / "Kelvanor" /
                           to_downloads["filename"].get<std::string>()));

    // The first observation cannot be prepared again while exported.
    const json duplicate =
        call("prepare_benchmark_contribution", {{"request", prepare_request("app_data")}}).value();
    EXPECT_TRUE(duplicate["duplicate"].get<bool>());
    EXPECT_EQ(duplicate["existing"]["contribution_id"], exported["receipt"]["contribution_id"]);

    const json revoked = revoke(exported["receipt"]).value();
    EXPECT_TRUE(revoked["file_deleted"].get<bool>());
    EXPECT_EQ(revoked["ledger"]["appended"], true);
    EXPECT_FALSE(fs::exists(file));
    // Revoking again is answered, not refused: the same receipt comes back, no deletion is
    // reported and the ledger gains no entry.
    const json again = revoke(exported["receipt"]).value();
    EXPECT_TRUE(again["duplicate"].get<bool>());
    EXPECT_FALSE(again.contains("file_deleted"));
    EXPECT_EQ(again["receipt"], revoked["receipt"]);
    EXPECT_EQ(again["ledger"],
              (json{{"appended", false}, {"duplicate", true}, {"error", nullptr}}));

    // The same request was a duplicate while its export stood; once that is revoked, it can be
    // prepared again.
    const json fresh =
        call("prepare_benchmark_contribution", {{"request", prepare_request("app_data")}}).value();
    EXPECT_FALSE(fresh["duplicate"].get<bool>());

    const json ledger = json::parse(test::read_text_file(ledger_path()));
    // Two exports and one revocation, in the order they happened. The refused second export and
    // the repeated revocation left nothing.
    ASSERT_EQ(ledger["entries"].size(), 3u);
    EXPECT_EQ(ledger["entries"][0]["event_type"], "benchmark_commons_export_recorded");
    EXPECT_EQ(ledger["entries"][0]["evidence"]["proof_level"],
              "signed_local_opt_in_export_receipt");
    // The entry points at the digest of the receipt itself, not at the exported document's hash.
    EXPECT_EQ(ledger["entries"][0]["evidence"]["source_integrity_sha256"],
              exported["receipt"]["integrity"]["digest"]);
    EXPECT_EQ(ledger["entries"][2]["event_type"], "benchmark_commons_revocation_recorded");
    EXPECT_EQ(ledger["entries"][2]["evidence"]["proof_level"],
              "signed_local_opt_in_revocation_receipt");
    EXPECT_TRUE(check_evidence_ledger_contract(ledger).has_value());

    const json status = call("get_benchmark_commons_status", json::object()).value();
    ASSERT_EQ(status["registry"]["exports"].size(), 2u);
    // The first export sits at index 1, behind the later one to the download folder. Its
    // revocation time is `kNow + 1000` because the clock was moved before the second export.
    EXPECT_EQ(status["registry"]["exports"][1]["revoked_at_ms"], kNow + 1000);
    EXPECT_EQ(status["registry"]["exports"][0]["server"]["status"], "not_submitted");
    EXPECT_FALSE(status["network_sent"].get<bool>());
}

TEST_F(CommonsCommandRoad, ARefusingLedgerLeavesTheExportDone) {
    fs::create_directories(ledger_path()); // cannot be read as the ledger
    const json view = approved(prepare_request("app_data"));
    // The command still succeeds; the ledger's failure is only reported inside the answer.
    const json exported = export_(view).value();
    EXPECT_EQ(
        exported["ledger"],
        (json{{"appended", false}, {"duplicate", false}, {"error", "receipt_persistence_failed"}}));
    EXPECT_TRUE(fs::exists(temp_.app_data() / "benchmark-commons" / "exports" /
                           exported["filename"].get<std::string>()));
    // The ledger is left as it was: the folder in its place, still empty.
    EXPECT_TRUE(fs::is_directory(ledger_path()));
    EXPECT_TRUE(fs::is_empty(ledger_path()));
    // No temporary file may be left beside the ledger either.
    EXPECT_FALSE(fs::exists(temp_.app_data() / "evidence-ledger-v1.json.tmp"));
    const json status = call("get_benchmark_commons_status", json::object()).value();
    // The export counts as done in both the prepared list and the registry, although no receipt
    // reached the ledger.
    EXPECT_EQ(status["prepared"][0]["state"], "exported");
    EXPECT_EQ(status["registry"]["exports"].size(), 1u);
}

TEST_F(CommonsCommandRoad, RequestsDecodeByNameOrPosition) {
    const std::string prefix =
        "invalid args `request` for command `export_benchmark_contribution`: ";
    struct Case {
        json request;
        std::string expected; // "" when decoding passes and the command answers
    };
    // Requests of the right shape, by name or by position, reach the command, which refuses schema
    // "x" in its own words. An unknown member such as `other` is ignored. Wrong lengths, missing
    // fields and wrong types stop at decoding and carry the prefix.
    const Case cases[] = {
        {{{"schema", "x"}, {"request_id", "r"}, {"plan_sha256", "p"}, {"other", {1, 2}}},
         "Contrat export Benchmark Commons invalide."},
        {json::array({"x", "r", "p"}), "Contrat export Benchmark Commons invalide."},
        {json::array({"x", "r"}),
         prefix + "invalid length 2, expected struct ExportContributionRequest with 3 elements"},
        {json::array({"x", "r", "p", "q"}),
         prefix + "invalid length 4, expected fewer elements in array"},
        {{{"schema", "x"}, {"plan_sha256", "p"}}, prefix + "missing field `request_id`"},
        {{{"schema", 1}, {"request_id", "r"}, {"plan_sha256", "p"}},
         prefix + "invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        const auto answer = call("export_benchmark_contribution", {{"request", c.request}});
        // Success is mapped to "ok", which matches no expected text, so an unexpected pass shows
        // up as a plain mismatch.
        EXPECT_EQ(answer ? std::string("ok") : answer.error(), c.expected) << c.request.dump();
    }

    // The text "true" is not converted to a boolean.
    const auto confirmed_text =
        call("rotate_benchmark_commons_pseudonym",
             {{"request", {{"schema", "s"}, {"confirmed_in_native_ui", "true"}}}});
    EXPECT_EQ(confirmed_text.error(), "invalid args `request` for command "
                                      "`rotate_benchmark_commons_pseudonym`: invalid type: string "
                                      "\"true\", expected a boolean");
    const json submit = {{"schema", "s"},
                         {"machine_id", 0},
                         {"contribution_id", "c"},
                         {"document_sha256", "d"},
                         {"confirmed_in_native_ui", false},
                         {"privacy_reviewed", false},
                         {"not_field_proof_acknowledged", false}};
    // Decoding checks types, not consent: machine id 0 and flags that are all false still pass.
    // Calling `from_value` directly keeps the submission command from running.
    EXPECT_TRUE(SubmitContributionNetworkRequest::from_value(submit));
    // Negative, fractional and textual ids are each refused. Only this member differs from the
    // request that just passed, so it alone explains the failure.
    for (const json& machine_id : {json(-1), json(12.5), json("12")}) {
        json bad = submit;
        bad["machine_id"] = machine_id;
        EXPECT_FALSE(SubmitContributionNetworkRequest::from_value(bad)) << machine_id.dump();
    }
}

} // namespace
} // namespace kelvanor
