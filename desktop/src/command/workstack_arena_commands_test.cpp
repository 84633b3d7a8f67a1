/*
 * Runs the arena's review and pilot commands through a command table, next to the evidence
 * commands that write the ledger. A sealed receipt makes a round trip through the page, gets a
 * human review from one command, and both documents are then appended as separate ledger events.
 * The fixture gives each test its own folder, composition and table, so nothing appended in one
 * test is seen by the other. The second test covers requests refused early, where the error and
 * the untouched app folder are what counts.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/evidence_commands.hpp"
#include "command/workstack_arena_commands.hpp"

#include "support/page_round_trip.hpp"
#include "support/required_tools.hpp"
#include "support/temp_app_dir.hpp"
#include "workstack_arena/workstack_arena_receipt_test_fixture.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

class WorkstackArenaCommandRoad : public ::testing::Test {
  protected:
    // GoogleTest's fatal assertions cannot be used in a constructor, so a failed registration is
    // reported by EXPECT and the test body still runs.
    WorkstackArenaCommandRoad() {
        install_owned_claims_arms(composition_.ledger->arms);
        EXPECT_TRUE(register_evidence_commands(table_, composition_).has_value());
        EXPECT_TRUE(register_workstack_arena_commands(table_, std::make_shared<WorkerSandboxLock>())
                        .has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}});
    }
    Result<json> call(const std::string& name, json args) {
        return test::dispatch_and_parse(table_, context_, name, std::move(args));
    }
    // Wraps a whole document as the source of one event. The receipt and the review share this
    // envelope and differ in `event_type`.
    Result<json> append(const char* type, const json& source) {
        return call("append_evidence_entry", {{"request",
                                               {{"schema", "kelvanor.evidence_append_request.v1"},
                                                {"event_type", type},
                                                {"source_document", source}}}});
    }
    // Every acknowledgement is true here, so the tests vary just the receipt, the decision and its
    // reason code.
    json review_request(const json& receipt, const char* decision, const char* reason) {
        return {{"request",
                 {{"schema", "kelvanor.workstack_human_review_request.v1"},
                  {"arena_result", receipt},
                  {"decision", decision},
                  {"reason_code", reason},
                  {"acknowledgements",
                   {{"receipt_metrics_reviewed", true},
                    {"limitations_reviewed", true},
                    {"no_visual_artifact_claimed", true},
                    {"no_delivery_or_winner_authorized", true}}}}}};
    }

    // Declared first and therefore destroyed last: the context, the table and the composition are
    // gone before the folder is.
    test::TempAppDir temp_;
    Composition composition_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

TEST_F(WorkstackArenaCommandRoad, AReceiptAndItsReviewGoThroughThePageIntoTheLedgerOnce) {
    const auto receipt = test::through_the_page(test::sealed_receipt());
    // Skips when Node is missing and for no other error; a different failure of the round trip
    // reaches the assertion below.
    KELVANOR_SKIP_WITHOUT(receipt || receipt.error() != "node is not available", "node");
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    const auto review = call(
        "record_workstack_human_review",
        review_request(*receipt, "accept_for_future_comparison", "signed_public_receipt_accepted"));
    ASSERT_TRUE(review.has_value()) << review.error();
    EXPECT_EQ((*review)["review"]["status"], "accepted_for_future_comparison");

    const auto pilot = append("workstack_arena_codex_pilot_verified", *receipt);
    ASSERT_TRUE(pilot.has_value()) << pilot.error();
    const auto recorded = append("workstack_human_review_recorded", *review);
    ASSERT_TRUE(recorded.has_value()) << recorded.error();

    // A second decision on the same run is refused by the ledger.
    const auto second =
        call("record_workstack_human_review",
             review_request(*receipt, "reject_run", "signed_public_receipt_rejected"));
    // The review command itself accepts the contrary decision. The limit of one decision per run
    // shows up at the append, which compares with what the ledger already holds.
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(append("workstack_human_review_recorded", *second).error(),
              "Une decision humaine existe deja pour ce run Workstack Arena.");
}

TEST_F(WorkstackArenaCommandRoad, RequestsRefusedBeforeTheSlotTouchNoFolder) {
    json review = review_request(test::sealed_receipt(), "accept_for_future_comparison",
                                 "signed_public_receipt_accepted");
    // One member outside the contract, here a free text, is enough to have an otherwise complete
    // review request refused.
    review["request"]["motif"] = "texte libre";
    EXPECT_FALSE(call("record_workstack_human_review", review).has_value());

    // Each member has its name but the documents are null, so the request fails as a contract
    // before a pilot could start.
    const json request = {{"schema", "kelvanor.workstack_arena_run_request.v0"},
                          {"workstack", nullptr},
                          {"capability_routing", nullptr},
                          {"tolvenar_result", nullptr},
                          {"reference_pilot_result", nullptr},
                          {"isolation_result", nullptr},
                          {"candidate_id", "codex-cli:linux_native"},
                          {"consent", nullptr},
                          {"budget", nullptr}};
    EXPECT_EQ(call("run_workstack_arena_codex_pilot", {{"request", request}}).error(),
              "Contrat Workstack Arena invalide.");
    // The run folder would be created under the app data, so its absence shows that the refusal
    // came first.
    EXPECT_FALSE(std::filesystem::exists(temp_.app_data() / "workstack-arena-codex-runs-v1"));
}

} // namespace
} // namespace kelvanor
