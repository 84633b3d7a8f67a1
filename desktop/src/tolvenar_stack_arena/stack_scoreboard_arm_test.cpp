/*
 * Compiles a scoreboard from one accepted run and one failed one, takes it through a dump and a
 * parse, and appends it to a new evidence ledger through the arms installed for these claims. The
 * same document with one number changed must then be refused with the validator's own message.
 */
#include "core/json_reader.hpp"
#include "evidence/evidence_append.hpp"
#include "evidence/evidence_documents.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_evidence_arms.hpp"
#include "tolvenar_stack_arena/stack_import_fixture.hpp"
#include "tolvenar_stack_arena/stack_scoreboard.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(StackScoreboardArm, ACompiledScoreboardIsAppendedThroughTheInstalledArm) {
    EvidenceClaimsArms arms;
    install_tolvenar_stack_evidence_claims(arms);
    test::StackImportFixture f;
    const auto [accepted, failed] = f.import_accepted_and_failed();
    ASSERT_FALSE(HasFailure());
    const auto board = compile_tolvenar_stack_scoreboard(
        kStackScoreboardRequestSchema, {accepted, failed}, [] { return 1'785'000'000'000u; });
    ASSERT_TRUE(board.has_value()) << board.error();

    json ledger = *new_evidence_ledger(1'785'000'000'000);
    const json sent = json::parse(board->dump());
    const auto outcome = append_evidence_core(ledger, "tolvenar_stack_scoreboard_compiled", sent,
                                              1'785'000'000'001, arms);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_TRUE(outcome->appended);
    json edited = sent;
    // A rate of 100 fits only a row without a conclusive failure. The row checks run before the
    // digest check, so the error is the coherence one.
    edited["/arrangements/0/reliability/observed_success_rate_percent"_json_pointer] = 100;
    const auto refused = append_evidence_core(outcome->ledger, "tolvenar_stack_scoreboard_compiled",
                                              edited, 1'785'000'000'002, arms);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Agrégat Tolvenar Stack Arena incoherent.");
}

} // namespace
} // namespace kelvanor
