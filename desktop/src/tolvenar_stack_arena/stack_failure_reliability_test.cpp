// A failed game counts against its arrangement: imports through the real
// core whose game the visible evaluator or the holdout refused are
// conclusive failures, the scoreboard counts them in the success rate, and
// only an evaluator that could not finish stays out of it.
#include "core/json_reader.hpp"
#include "evidence/evidence_append.hpp"
#include "evidence/evidence_documents.hpp"
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_evidence_arms.hpp"
#include "tolvenar_stack_arena/stack_import_fixture.hpp"
#include "tolvenar_stack_arena/stack_scoreboard.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// The ways an attempt can end in these tests. The first four go through the real import, while
// `old_receipt` is built directly.
enum class Import { good, gameplay_failed, holdout_failed, evaluator_unavailable, old_receipt };

// A refusal as the evaluators hand it out: who failed travels with it.
Judged<json> refuse(Culprit culprit, JudgeCode code, std::string text) {
    // The culprit decides how the import classes the attempt: `game` leads to a conclusive
    // failure, `evaluator` to an inconclusive one. The text only explains.
    return std::unexpected(JudgeFailure{code, culprit, std::move(text)});
}

// Turns an `Import` kind into an attempt document, so that the tests can describe a history as a
// plain list of kinds.
class StackFailureReliability : public ::testing::Test {
  protected:
    json import(Import kind) {
        // Starts from evaluators that let the game through; each case replaces at most one, so
        // exactly one stage is the reason for the outcome.
        StackEvaluators evaluators = f.instant_evaluators();
        switch (kind) {
        case Import::good:
            break;
        case Import::gameplay_failed:
            // Blames the game, so the attempt counts in the success rate.
            evaluators.visible = [](const fs::path&, std::string_view) {
                return refuse(Culprit::game, JudgeCode::board_clipped,
                              "L'evaluateur navigateur Tolvenar a refuse le navigateur isole: "
                              "browser_error=gameplay_checks_failed browser_error=board_clipped");
            };
            break;
        case Import::holdout_failed:
            // The visible evaluator stays as it was, which lets the import get as far as the
            // holdout before it is refused.
            evaluators.holdout = [](const fs::path&, std::string_view,
                                    const HiddenSuiteRunInputs&) {
                return refuse(Culprit::game, JudgeCode::mobile_board_clipped,
                              "L'evaluateur holdout Tolvenar a refuse la soumission: "
                              "hidden_error=checks_failed_android-portrait mobile_board_clipped");
            };
            break;
        case Import::evaluator_unavailable:
            // Same stage as `gameplay_failed` but with the evaluator as culprit: nothing was
            // learned about the game, so the attempt stays out of the rate.
            evaluators.visible = [](const fs::path&, std::string_view) {
                return refuse(Culprit::evaluator, JudgeCode::bubblewrap_missing,
                              "L'evaluateur navigateur Tolvenar a refuse le navigateur isole: "
                              "browser_error=bubblewrap_missing");
            };
            break;
        case Import::old_receipt:
            return old_receipt();
        }
        auto document = f.import(evaluators);
        EXPECT_TRUE(document.has_value()) << document.error();
        // A failed import is recorded above and answered as a null document, so callers should
        // look at `HasFailure()` before they use a batch.
        return document.value_or(json());
    }

    // A failed game as receipts were sealed before it was the game's
    // failure: the same builder, the triple an evaluator's trouble has, and
    // no check named, as receipts were sealed before they named one.
    json old_receipt() {
        // The counter gives successive old receipts different ids; `% 10` keeps it to one digit
        // and the id at a fixed length, so ids repeat after ten receipts from one fixture.
        auto sealed = emit_stack_attempt(
            f.request(), "tvsr-" + std::string(23, 'd') + std::to_string(old_receipts++ % 10),
            1800000, 4200, *validate_run_observations(f.request()), {std::string(64, 'a'), 20480},
            {"visible_gameplay", "visible_evaluator_inconclusive", false}, 1'785'000'000'000);
        EXPECT_TRUE(sealed.has_value()) << sealed.error();
        json older = json::parse(sealed.value_or(json()).dump());
        // `outcome` is covered by the digest, so removing a member makes the sealing below
        // necessary; without it the receipt would be refused as altered.
        older["outcome"].erase("failed_check");
        EXPECT_TRUE(seal_stack_document(older).has_value());
        return older;
    }

    // One fixture serves all imports of a test, and their attempts end up in a single arrangement
    // on the scoreboard.
    test::StackImportFixture f;
    int old_receipts = 0;
};

TEST_F(StackFailureReliability, TheScoreboardCountsAFailedGameAsAFailure) {
    using enum Import;
    struct Case {
        const char* name;
        std::vector<Import> imports;
        unsigned conclusive_failures;
        unsigned inconclusive;
        json rate;
    };
    // The rate is good runs over conclusive attempts, in percent. One good run and three failed
    // games give 1 / 4 = 25. In "one of each" the evaluator's trouble is left out, so 1 / 3 gives
    // 33.3. Three inconclusive attempts leave 1 / 1 = 100, and failures alone give 0, not null.
    const std::vector<Case> cases = {
        {"one good, three failed games",
         {good, gameplay_failed, gameplay_failed, holdout_failed},
         3,
         0,
         25},
        {"one of each", {good, gameplay_failed, holdout_failed, evaluator_unavailable}, 2, 1, 33.3},
        {"one good, three evaluators that could not judge",
         {good, evaluator_unavailable, evaluator_unavailable, evaluator_unavailable},
         0,
         3,
         100},
        {"failed games only", {holdout_failed, gameplay_failed}, 2, 0, 0},
        {"receipts sealed before still read as they were sealed",
         {good, old_receipt, old_receipt},
         0,
         2,
         100},
    };
    for (const auto& c : cases) {
        // Each case compiles only its own attempts, although the fixture goes on living from case
        // to case.
        std::vector<json> attempts;
        for (const Import kind : c.imports)
            attempts.push_back(import(kind));
        // Stops before null documents from a failed import reach the compile and blur the cause.
        ASSERT_FALSE(HasFailure()) << c.name;
        // The clock is passed in as a function, so a fixed one keeps the scoreboard independent of
        // the real time.
        const auto board = compile_tolvenar_stack_scoreboard(
            kStackScoreboardRequestSchema, attempts, [] { return 1'785'000'000'000u; });
        ASSERT_TRUE(board.has_value()) << c.name << ": " << board.error();
        // The checks below read arrangement 0 only, which is the whole picture just as long as
        // there is no second one.
        ASSERT_EQ(board->at("arrangements").size(), 1u) << c.name;
        const json& reliability = board->at("/arrangements/0/reliability"_json_pointer);
        EXPECT_EQ(reliability["conclusive_failed_runs"], c.conclusive_failures) << c.name;
        EXPECT_EQ(reliability["inconclusive_attempts"], c.inconclusive) << c.name;
        // Conclusive attempts are all imports minus the inconclusive ones: 4 - 1 = 3 for "one of
        // each".
        EXPECT_EQ(reliability["conclusive_attempts"], c.imports.size() - c.inconclusive) << c.name;
        EXPECT_EQ(reliability["observed_success_rate_percent"], c.rate) << c.name;
        // With a single arrangement the board's total must equal that arrangement's own count.
        EXPECT_EQ(board->at("conclusive_failures_total"), c.conclusive_failures) << c.name;
        // The validator recomputes the rate from the counts it is given.
        EXPECT_EQ(test::error_of(validate_tolvenar_stack_scoreboard(json::parse(board->dump()))),
                  "")
            << c.name;
    }
}

TEST_F(StackFailureReliability, TheLedgerRecordsAFailedGameAsTheArtifactsFailure) {
    EvidenceClaimsArms arms;
    install_tolvenar_stack_evidence_claims(arms);
    const json empty = *new_evidence_ledger(1'785'000'000'000);
    // `counted` stands for two claims at once, being conclusive and entering the reliability
    // denominator, and it also tells which status the forged twin gets.
    struct Case {
        Import kind;
        const char* proof_level;
        const char* stage;
        const char* reason;
        bool counted;
        json check; // null: none named
    };
    // The first and third cases fail at the same stage and differ in reason, proof level and
    // counting, all of which follow from the culprit.
    const std::vector<Case> cases = {
        {Import::gameplay_failed, "bounded_conclusive_artifact_failure", "visible_gameplay",
         "visible_gameplay_checks_failed", true, failed_check(JudgeCode::board_clipped)},
        {Import::holdout_failed, "bounded_conclusive_artifact_failure", "hidden_holdout",
         "hidden_holdout_checks_failed", true, failed_check(JudgeCode::mobile_board_clipped)},
        {Import::evaluator_unavailable, "bounded_inconclusive_evaluation_failure",
         "visible_gameplay", "visible_evaluator_inconclusive", false,
         failed_check(JudgeCode::bubblewrap_missing)},
        {Import::old_receipt, "bounded_inconclusive_evaluation_failure", "visible_gameplay",
         "visible_evaluator_inconclusive", false, nullptr},
    };
    for (const auto& c : cases) {
        const json receipt = import(c.kind);
        // `value` answers null when the member is absent, which is what the old receipt expects.
        EXPECT_EQ(receipt["outcome"].value("failed_check", json()), c.check) << c.reason;
        // The refusal texts above contain "browser_error=" and "hidden_error=". Neither may reach
        // the receipt, which names the failed check by its code instead.
        EXPECT_EQ(receipt.dump().find("_error="), std::string::npos) << c.reason;
        // Every case starts from the empty ledger, so its entry is number 0 and no earlier receipt
        // can influence it.
        const auto outcome = append_evidence_core(empty, "tolvenar_stack_failure_recorded", receipt,
                                                  1'785'000'000'001, arms);
        ASSERT_TRUE(outcome.has_value()) << c.reason << ": " << outcome.error();
        const json& evidence = outcome->ledger["entries"][0]["evidence"];
        EXPECT_EQ(evidence["proof_level"], c.proof_level) << c.reason;
        const json& claims = evidence["claims"];
        EXPECT_EQ(claims["stage"], c.stage);
        EXPECT_EQ(claims["reason_code"], c.reason);
        EXPECT_EQ(claims["conclusive"], c.counted) << c.reason;
        EXPECT_EQ(claims["reliability_denominator_eligible"], c.counted) << c.reason;

        // The same receipt claiming the other class is refused by the owner.
        json twin = receipt;
        // Only the status is flipped; stage, reason and the counting flag keep saying the
        // opposite.
        twin["outcome"]["status"] =
            c.counted ? "inconclusive_evaluation_failure" : "conclusive_artifact_failure";
        // Sealed again so that the digest fits the forged body. The refusal then has to come from
        // the contradiction between the members, not from a broken digest.
        ASSERT_TRUE(seal_stack_document(twin).has_value());
        const auto refused = append_evidence_core(empty, "tolvenar_stack_failure_recorded", twin,
                                                  1'785'000'000'002, arms);
        ASSERT_FALSE(refused.has_value()) << c.reason;
        EXPECT_EQ(refused.error(), "Recu d'echec Tolvenar Stack Arena trompeur.");
    }
}

} // namespace
} // namespace kelvanor
