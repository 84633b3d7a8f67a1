/*
 * Checks that stored evidence fixtures, real validators and installed ledger arms agree with each
 * other. Fixtures are run through the validators, and two of them are compared byte for byte with
 * what the code builds now. The later tests install the arms, append documents built or imported
 * on the spot, and make sure that edited copies and a second review of the same run are refused.
 * Times are fixed numbers, which keeps the built texts reproducible.
 */
#include "tolvenar_stack_arena/stack_evidence_arms.hpp"

#include "core/json_reader.hpp"
#include "evidence/evidence_append.hpp"
#include "evidence/evidence_documents.hpp"
#include "support/fixture_path.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar_stack_arena/stack_attempts.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_import_fixture.hpp"
#include "tolvenar_stack_arena/stack_scoreboard_fixture.hpp"
#include "tolvenar_stack_arena/tolvenar_finish_review_check.hpp"
#include "tolvenar_stack_arena/tolvenar_finish_review_fixture.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Sealing again gives the fixture a digest that fits its body, so the validators judge the content
// and a stale digest in the file cannot fail the test.
json owner_fixture(const char* name) {
    json document = json::parse(test::read_text_file(test::fixture_path("evidence/owners", name)));
    EXPECT_TRUE(seal_stack_document(document).has_value());
    return document;
}

// An empty error text stands for a passed validation; comparing texts makes a failure print the
// validator's reason.
TEST(StackEvidenceArms, TheLedgersOwnerFixturesPassTheRealValidators) {
    EXPECT_EQ(
        test::error_of(validate_tolvenar_stack_run_result(owner_fixture("stack_run_result.json"))),
        "");
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(
                  owner_fixture("stack_failure_receipt.json"))),
              "");
    EXPECT_EQ(
        test::error_of(validate_tolvenar_stack_scoreboard(owner_fixture("stack_scoreboard.json"))),
        "");
    // Stored sealed, as the builder answered it: it passes unchanged.
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_finish_review(json::parse(test::read_text_file(
                  test::fixture_path("evidence/owners", "finish_review.json"))))),
              "");
}

// The owner fixture `name` holds `text`, what the owner's code makes now;
// KELVANOR_UPDATE_FIXTURES=1 writes it again after a deliberate change.
void expect_owner_fixture_text(const char* name, const std::string& text) {
    const auto path = test::fixture_path("evidence/owners", name);
    // With the variable set, the file is written first and then read back, so the comparison below
    // can only fail if the writing did. Only the first character is tested, so "10" switches the
    // update on as well.
    if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1')
        test::write_text_file(path, text);
    EXPECT_EQ(test::read_text_file(path), text);
}

// The ledger's tests and the page's read this scoreboard as the compile
// seals it.
TEST(StackEvidenceArms, TheScoreboardOwnerFixtureIsACompiledScoreboard) {
    const auto board = test::owner_scoreboard();
    ASSERT_TRUE(board.has_value()) << board.error();
    // Indentation and final line break are part of the comparison, so they must stay as they are
    // in the stored file.
    expect_owner_fixture_text("stack_scoreboard.json", board->dump(2) + "\n");
}

// The ledger's claims test reads this review as the builder answers it.
TEST(StackEvidenceArms, TheFinishReviewOwnerFixtureIsABuiltReceipt) {
    // Marks and time are constants; a clock here would change the receipt on every run and never
    // match the stored text.
    const auto receipt =
        build_finish_review(test::finish_request({3, 2, 3, 1, 3}), 1'785'000'000'200);
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    expect_owner_fixture_text("finish_review.json", receipt->dump(2) + "\n");
}

TEST(StackEvidenceArms, DocumentsOfAnImportAreAppendedThroughTheInstalledArms) {
    EvidenceClaimsArms arms;
    install_tolvenar_stack_evidence_claims(arms);
    test::StackImportFixture f;
    const auto [accepted, failed] = f.import_accepted_and_failed();
    // The fixture helper reports its failures without ending the test, so this stops before the
    // loop works on documents that were not made.
    ASSERT_FALSE(HasFailure());

    json ledger = *new_evidence_ledger(1'785'000'000'000);
    for (const auto& [type, source] : {std::pair{"tolvenar_stack_run_verified", accepted},
                                       std::pair{"tolvenar_stack_failure_recorded", failed}}) {
        // The page hands the document back as text.
        const json sent = json::parse(source.dump());
        // The arms are passed with each call, and the result carries a new ledger instead of
        // changing the one given.
        auto outcome = append_evidence_core(ledger, type, sent, 1'785'000'000'001, arms);
        ASSERT_TRUE(outcome.has_value()) << type << ": " << outcome.error();
        EXPECT_TRUE(outcome->appended);
        // Carrying the ledger forward makes the failure receipt the second entry, after the
        // verified run.
        ledger = std::move(outcome->ledger);
        // An edited copy is refused by the owner's own check.
        json edited = sent;
        // The copy is not sealed again, so its stored digest still belongs to the unedited body.
        edited["timing"]["elapsed_ms"] = 999;
        EXPECT_FALSE(append_evidence_core(ledger, type, edited, 1'785'000'000'002, arms));
    }
}

TEST(StackEvidenceArms, OneFinishReviewPerRunIsAppendedThroughTheInstalledArm) {
    EvidenceClaimsArms arms;
    install_tolvenar_stack_evidence_claims(arms);
    const json run = test::sealed_run_result();
    const auto first =
        build_finish_review(test::finish_request({3, 3, 3, 3, 4}, run), 1'785'000'100'000);
    // Other marks and a later time make this a different receipt for the same run. Its refusal
    // below therefore depends on the run and not on an identical document.
    const auto second =
        build_finish_review(test::finish_request({4, 4, 4, 4, 4}, run), 1'785'000'100'001);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();

    const json empty = *new_evidence_ledger(1'785'000'000'000);
    constexpr const char* kType = "tolvenar_stack_finish_review_recorded";
    // The page hands the receipt back as text.
    auto outcome =
        append_evidence_core(empty, kType, json::parse(first->dump()), 1'785'000'100'002, arms);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    ASSERT_TRUE(outcome->appended);
    // Refers into `outcome`, which must not be assigned again while the claims are read.
    const json& claims = outcome->ledger["entries"][0]["evidence"]["claims"];
    // The marks 3, 3, 3, 3 and 4 add up to 16; 16 / 5 = 3.2, stored as 32 tenths so that the claim
    // stays an integer.
    EXPECT_EQ(claims["owner_finish_mean_tenths"], 32);
    EXPECT_EQ(claims["source_run_integrity_sha256"], run["integrity"]["digest"]);

    // Appends to the ledger that already holds the first review; on the empty ledger there would
    // be no earlier review to collide with.
    const auto again = append_evidence_core(outcome->ledger, kType, json::parse(second->dump()),
                                            1'785'000'100'003, arms);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), "Une revue de finition existe deja pour ce run Tolvenar.");
    // An edited receipt is refused by the owner's own check.
    json edited = json::parse(first->dump());
    edited["assessment"]["owner_finish_band"] = "excellent";
    // The empty ledger rules out the one-review-per-run refusal, so the error can only concern the
    // receipt itself.
    const auto refused = append_evidence_core(empty, kType, edited, 1'785'000'100'004, arms);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Recu de finition Tolvenar trompeur.");
}

} // namespace
} // namespace kelvanor
