/*
 * Drives a lane through preparing, approving, rejecting, beginning and finishing, then checks the
 * receipts that come out. The fixture owns a clock that moves only when a test moves it, so times
 * in a receipt can be compared exactly. Receipts are judged twice: member by member, and by
 * validate_local_action_receipt, the ledger's own check. Later cases tamper with a good receipt to
 * show that check refusing it, and the last one tests the result summary with no lane at all.
 */
#include "lane/lane_receipts.hpp"

#include "core/canonical_json.hpp"
#include "evidence/local_action_receipt.hpp"
#include "lane/lane_decisions.hpp"
#include "lane/lane_execution.hpp"
#include "lane/lane_fixtures_test.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::PreparedRequest;

// What a rejection must show: nothing ran, so the time is 0 and no channel confirmed an execution.
const json kRejectionExecution = {{"started", false},
                                  {"success", false},
                                  {"elapsed_ms", 0},
                                  {"confirmation_channel", "none"},
                                  {"native_ui_confirmed", false}};
// Expected even for a request that was approved before being rejected, so its receipt shows no
// sign that a capability had been issued.
const json kNoCapability = {{"issued", false},          {"issued_at_ms", nullptr},
                            {"expires_at_ms", nullptr}, {"consumed_at_ms", nullptr},
                            {"secret_stored", false},   {"secret_exposed", false}};

class LaneReceipts : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(state->install(test::lane_session()).has_value()); }

    // Hands back the id and plan digest from preparation, so that the approval concerns exactly
    // the plan that was prepared.
    void approve(const PreparedRequest& prepared) {
        ASSERT_TRUE(approve_local_action(
            *state, {"kelvanor.local_action_approval.v1", prepared.id, prepared.plan_sha256},
            NativeDecisionKind::approval));
    }
    // A refused rejection is recorded as a failure and gives a null JSON value, which keeps the
    // function from dereferencing an empty result.
    json reject(const PreparedRequest& prepared) {
        auto rejected = reject_local_action(
            *state,
            {"kelvanor.local_action_rejection.v1", prepared.id, prepared.plan_sha256, std::nullopt},
            NativeDecisionKind::rejection);
        EXPECT_TRUE(rejected.has_value()) << (rejected ? "" : rejected.error());
        return rejected ? rejected->receipt : json();
    }
    // Approves, begins 30 ms later and finishes with `full_result`.
    json execute(const PreparedRequest& prepared, bool success, json full_result) {
        // The clock is moved between approval and beginning so that issued_at_ms and
        // consumed_at_ms differ and cannot be swapped unnoticed. It is not moved back, so a second
        // call in one test starts 30 ms later than the first. The 1234 is simply the elapsed time
        // reported to the lane, not something measured.
        approve(prepared);
        now += 30;
        auto begun = begin_local_action_execution(*state, prepared.id, prepared.plan_sha256, true);
        EXPECT_TRUE(begun.has_value()) << (begun ? "" : begun.error());
        auto finished = finish_local_action_execution(*state, prepared.id, success, 1234,
                                                      std::move(full_result));
        EXPECT_TRUE(finished.has_value()) << (finished ? "" : finished.error());
        return finished ? finished->receipt : json();
    }

    // Declared before state, whose clock reads it: members are destroyed in reverse order, so the
    // clock's source outlives the lane.
    std::atomic<std::uint64_t> now{test::kLaneStart};
    std::shared_ptr<ActionLaneState> state =
        std::make_shared<ActionLaneState>([this] { return now.load(); });
};

TEST_F(LaneReceipts, RejectionsFromAwaitingAndFromApprovedLookAlike) {
    const PreparedRequest waiting = test::prepare_benchmark(*state);
    const PreparedRequest approved = test::prepare_install(*state);
    // Only the second request is approved; the loop then expects the same receipt shape from both.
    approve(approved);
    for (const auto& [prepared, action] :
         {std::pair{waiting, "benchmark_model"}, std::pair{approved, "install_model"}}) {
        const json receipt = reject(prepared);
        // Fifteen members are built for the receipt and the seal adds integrity as the sixteenth.
        // A new member must be counted here.
        EXPECT_EQ(receipt.size(), 16u);
        EXPECT_EQ(receipt["schema"], "kelvanor.local_action_receipt.v0");
        EXPECT_EQ(receipt["contract_version"], "2026-07-28-native-consent-v1");
        EXPECT_TRUE(receipt["receipt_id"].get<std::string>().starts_with("lar-"));
        // The prefix "lar-" is 4 characters and the random part 24.
        EXPECT_EQ(receipt["receipt_id"].get<std::string>().size(), 28u);
        EXPECT_EQ(receipt["request_id"], prepared.id);
        EXPECT_EQ(receipt["session_id_sha256"], sha256_hex("als-0123456789abcdef01234567"));
        EXPECT_EQ(receipt["client_id"], "codex-windows");
        EXPECT_EQ(receipt["action"], action);
        EXPECT_EQ(receipt["state"], "rejected");
        EXPECT_EQ(receipt["plan_sha256"], prepared.plan_sha256);
        // For the approved request this shows that rejecting it also withdrew the capability it
        // had been given.
        EXPECT_EQ(receipt["capability"], kNoCapability);
        EXPECT_EQ(receipt["execution"], kRejectionExecution);
        EXPECT_EQ(receipt["human_decision"], (json{{"status", "explicitly_rejected_in_native_ui"},
                                                   {"channel", "os_native_dialog"},
                                                   {"native_ui", true}}));
        EXPECT_EQ(receipt["result"], (json{{"success", false}, {"reason", "human_rejected"}}));
        EXPECT_EQ(receipt["integrity"]["scope"], "canonical_document_without_integrity");
        // The digest checked above is allowed; the id in clear must not occur anywhere in the
        // document, nested members included.
        EXPECT_EQ(receipt.dump().find("als-0123456789abcdef01234567"), std::string::npos);
        EXPECT_TRUE(validate_local_action_receipt(receipt)) << receipt.dump();
    }
}

TEST_F(LaneReceipts, ExecutionsCarryTheSpentCapabilityWhateverTheOutcome) {
    // The export first: the benchmark closes the lane to new executions.
    const PreparedRequest report = test::prepare_export(*state);
    // The result holds nothing but success, as when an export fails before it has anything to
    // report.
    const json failed = execute(report, false, {{"success", false}});
    EXPECT_EQ(failed["state"], "failed");
    EXPECT_EQ(failed["execution"]["success"], false);
    // Approval happens at the start and beginning 30 ms later, so the capability is spent when
    // execution begins, even though the action then fails.
    EXPECT_EQ(failed["capability"]["consumed_at_ms"], test::kLaneStart + 30);
    // The target comes from the plan and not from the result, so a failed export still says what
    // it was meant to write.
    EXPECT_EQ(failed["target"], (json{{"format", "markdown"},
                                      {"filename", "rapport.md"},
                                      {"destination", "downloads"},
                                      {"content_sha256", sha256_hex(test::kLaneReport)}}));
    // All five listed members are present as null, so a reader need not tell a failed export from
    // a finished one by its keys.
    EXPECT_EQ(failed["result"], (json{{"success", false},
                                      {"format", nullptr},
                                      {"filename", nullptr},
                                      {"destination", nullptr},
                                      {"content_sha256", nullptr},
                                      {"bytes_written", nullptr}}));
    EXPECT_TRUE(validate_local_action_receipt(failed)) << failed.dump();

    const PreparedRequest bench = test::prepare_benchmark(*state);
    // Whole floats in the page's number form: the ledger re-checks with it.
    const json completed = execute(bench, true,
                                   {{"model", "Qwen3:8b"},
                                    {"elapsed_ms", 2100},
                                    {"estimated_tokens_per_second", 42.0},
                                    {"measurement_source", "ollama_api_eval"},
                                    {"runtime_gpu_offload_percent", 100.0},
                                    {"prompt", "Pourquoi la VRAM ?"},
                                    {"output_text", "Parce que."}});
    EXPECT_EQ(completed["state"], "completed");
    EXPECT_EQ(completed["execution"]["started"], true);
    EXPECT_EQ(completed["execution"]["success"], true);
    // This is the time given when finishing, and it is separate from the 2100 that the benchmark
    // reports about itself in the result.
    EXPECT_EQ(completed["execution"]["elapsed_ms"], 1234);
    EXPECT_EQ(completed["execution"]["native_ui_confirmed"], true);
    EXPECT_EQ(completed["human_decision"]["status"], "explicitly_approved_in_native_ui");
    EXPECT_EQ(completed["capability"]["issued"], true);
    // The clock was left at 30 by the export, so approval falls at 30, expiry at 30 plus 120'000,
    // and beginning at 60.
    EXPECT_EQ(completed["capability"]["issued_at_ms"], test::kLaneStart + 30);
    EXPECT_EQ(completed["capability"]["expires_at_ms"], test::kLaneStart + 30 + 120'000);
    EXPECT_EQ(completed["capability"]["consumed_at_ms"], test::kLaneStart + 60);
    // prompt and output_text were in the full result and must be gone, while runtime_processor was
    // not and must appear as null.
    EXPECT_EQ(completed["result"], (json{{"success", true},
                                         {"model", "Qwen3:8b"},
                                         {"elapsed_ms", 2100},
                                         {"estimated_tokens_per_second", 42.0},
                                         {"measurement_source", "ollama_api_eval"},
                                         {"runtime_gpu_offload_percent", 100.0},
                                         {"runtime_processor", nullptr}}));
    EXPECT_TRUE(validate_local_action_receipt(completed)) << completed.dump();
    // The digest covers the document without its integrity block, so that block has to go before
    // hashing again. With the other float form the digest must differ, which proves that the
    // choice of form matters for values such as 42.0.
    json unsealed = completed;
    unsealed.erase("integrity");
    EXPECT_NE(canonical_document_digest(unsealed, FloatForm::canonical),
              completed["integrity"]["digest"])
        << "the backend's own float form would make the ledger refuse 42.0";
}

TEST_F(LaneReceipts, AnyChangedMemberMakesTheLedgerRefuseTheReceipt) {
    const json receipt = reject(test::prepare_benchmark(*state));
    // The untouched receipt has to pass first; otherwise the refusals below would prove nothing.
    ASSERT_TRUE(validate_local_action_receipt(receipt));
    // Gives a different value for each kind of JSON: "rejected" becomes another real state name,
    // other strings gain a letter, objects gain a member, null becomes 0, and the rest are wrapped
    // in an array.
    const auto changed = [](const json& value) -> json {
        if (value.is_string())
            return value.get<std::string>() == "rejected" ? "completed"
                                                          : value.get<std::string>() + "x";
        if (value.is_object()) {
            json copy = value;
            copy["added"] = 1;
            return copy;
        }
        if (value.is_null())
            return 0;
        return json::array({value});
    };
    // Goes through the receipt's own keys, so a member added to receipts later is covered without
    // a change here.
    for (const auto& [key, value] : receipt.items()) {
        if (key == "integrity")
            continue; // only its digest is checked, below
        // A fresh copy each time, so that each refusal is caused by one change alone.
        json copy = receipt;
        copy[key] = changed(value);
        EXPECT_FALSE(validate_local_action_receipt(copy)) << key;
    }
    // These changes sit one level down, inside objects whose shape stays the same. The exact
    // message is compared to show that the digest caught them.
    for (const char* pointer :
         {"/target/model", "/result/reason", "/human_decision/channel", "/execution/elapsed_ms"}) {
        json copy = receipt;
        copy[json::json_pointer(pointer)] = "changed";
        EXPECT_EQ(validate_local_action_receipt(copy).error(),
                  "Empreinte du recu Local Action Lane incoherente.")
            << pointer;
    }
    json copy = receipt;
    // A missing seal has its own message, distinct from that of a seal that does not match.
    copy.erase("integrity");
    EXPECT_EQ(validate_local_action_receipt(copy).error(),
              "Empreinte du recu Local Action Lane absente ou invalide.");
}

TEST_F(LaneReceipts, TwoReceiptsOfOneRequestDifferInIdAndSeal) {
    const PreparedRequest bench = test::prepare_benchmark(*state);
    // Both receipts are built from one snapshot, so the request cannot account for any difference
    // between them.
    const LocalActionRequest request = test::request_copy(*state, bench.id);
    const json first = *build_local_action_receipt(request, false, 0);
    const json second = *build_local_action_receipt(request, false, 0);
    EXPECT_NE(first["receipt_id"], second["receipt_id"]);
    // Follows from the ids: the random receipt id is part of what the digest covers.
    EXPECT_NE(first["integrity"]["digest"], second["integrity"]["digest"]);
}

// Covers a member that must be dropped, a full result that is no object, one with only some
// members present, and an action with no list.
TEST(LaneResultSummary, KeepsOnlyTheListedMembersOfEachAction) {
    struct Row {
        std::string action;
        json full;
        json summary;
    };
    const std::vector<Row> rows = {
        {"install_model",
         {{"model", "mistral:7b"}, {"elapsed_ms", 9}, {"output_preview", "success"}},
         {{"success", true}, {"model", "mistral:7b"}, {"elapsed_ms", 9}}},
        {"install_model",
         "not an object",
         {{"success", true}, {"model", nullptr}, {"elapsed_ms", nullptr}}},
        {"export_report",
         {{"bytes_written", 38}, {"filename", "r.md"}},
         {{"success", true},
          {"format", nullptr},
          {"filename", "r.md"},
          {"destination", nullptr},
          {"content_sha256", nullptr},
          {"bytes_written", 38}}},
        {"delete_model", {{"model", "x"}}, {{"success", true}}},
    };
    // success is passed as true for each row although no full result here contains it, so its
    // value in the summary can only come from the argument.
    for (const auto& row : rows)
        EXPECT_EQ(summarise_local_action_result(row.action, true, row.full), row.summary)
            << row.action << row.full.dump();
}

} // namespace
} // namespace kelvanor
