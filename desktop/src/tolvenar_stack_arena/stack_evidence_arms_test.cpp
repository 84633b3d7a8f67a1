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

#include <cstdlib>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

json owner_fixture(const char* name) {
    json document = json::parse(test::read_text_file(test::fixture_path("evidence/owners", name)));
    EXPECT_TRUE(seal_stack_document(document).has_value());
    return document;
}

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
}

// The ledger's tests and the page's read this scoreboard as the compile
// seals it; KELVANOR_UPDATE_FIXTURES=1 writes it again after a deliberate
// change to the compile or to the attempts.
TEST(StackEvidenceArms, TheScoreboardOwnerFixtureIsACompiledScoreboard) {
    const auto board = test::owner_scoreboard();
    ASSERT_TRUE(board.has_value()) << board.error();
    const std::string text = board->dump(2) + "\n";
    const auto path = test::fixture_path("evidence/owners", "stack_scoreboard.json");
    if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1')
        test::write_text_file(path, text);
    EXPECT_EQ(test::read_text_file(path), text);
}

TEST(StackEvidenceArms, DocumentsOfAnImportAreAppendedThroughTheInstalledArms) {
    EvidenceClaimsArms arms;
    install_tolvenar_stack_evidence_claims(arms);
    test::StackImportFixture f;
    const auto [accepted, failed] = f.import_accepted_and_failed();
    ASSERT_FALSE(HasFailure());

    json ledger = *new_evidence_ledger(1'785'000'000'000);
    for (const auto& [type, source] : {std::pair{"tolvenar_stack_run_verified", accepted},
                                       std::pair{"tolvenar_stack_failure_recorded", failed}}) {
        // The page hands the document back as text.
        const json sent = json::parse(source.dump());
        auto outcome = append_evidence_core(ledger, type, sent, 1'785'000'000'001, arms);
        ASSERT_TRUE(outcome.has_value()) << type << ": " << outcome.error();
        EXPECT_TRUE(outcome->appended);
        ledger = std::move(outcome->ledger);
        // An edited copy is refused by the owner's own check.
        json edited = sent;
        edited["timing"]["elapsed_ms"] = 999;
        EXPECT_FALSE(append_evidence_core(ledger, type, edited, 1'785'000'000'002, arms));
    }
}

} // namespace
} // namespace kelvanor
