/*
 * Pins the two sealed documents an attempt can end in: a failure receipt when the evaluation stops
 * or finds a fault, and a run result built from a full evaluation record. The fixture holds one
 * valid request and its normalized cost, receipt() and run_result() pass them to the code that
 * builds the documents, and the tests read the fields or edit a copy. Edited copies normally go
 * through resealed() before validation, because a stale seal is refused in its own right and would
 * hide the rule under test. An empty string from test::error_of means acceptance, and refusal
 * texts are compared exactly, so rewording a message breaks these tests.
 */
#include "tolvenar_stack_arena/stack_attempts.hpp"

#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"
#include "tolvenar_stack_arena/stack_attempt_fixture.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace kelvanor {
namespace {

// The 24 characters after the prefix are reused: the first receipt test expects them unchanged
// behind "tvsf-" in the attempt id.
constexpr const char* kRunId = "tvsr-0123456789abcdef01234567";
const std::string kDigest(64, 'a');

// The browser and holdout parts carry their counts, while the static checks appear only as a
// duration. The 7 of 7 that the run result shows for them therefore does not come from this
// record.
json evaluation_record() {
    return json{{"submission_bytes", 20480},
                {"submission_digest", kDigest},
                {"static_duration_ms", 812},
                {"browser", {{"checks_passed", 39}, {"checks_total", 39}, {"viewports_total", 3}}},
                {"hidden", {{"private_checks_passed", 5}, {"private_checks_total", 5}}}};
}

class StackAttempts : public ::testing::Test {
  protected:
    EvaluateTolvenarStackArtifactRequest request = test::stack_run_request();
    // Members are initialized in declaration order, so request has to stay above cost, which is
    // computed from it. GoogleTest builds a new fixture for each test, so a change to either
    // member stays within that test.
    json cost = *validate_run_observations(request);

    // The default known artifact stands for a failure that came before a submission was measured;
    // the receipt then carries null for its digest and size. Callers that got further pass both
    // values. The 1800000 comes back as timing.elapsed_ms.
    Result<json> receipt(const StackEvaluationFailure& failure, KnownArtifact known = {}) {
        return emit_stack_attempt(request, kRunId, 1800000, 4200, cost, known, failure, 99);
    }
    json run_result() {
        // Only the evaluation time, 61000, is passed here. The elapsed time of 1800000 that the
        // run result reports has to come out of the request.
        return *assemble_stack_run_result(request, kRunId, 61000, cost, evaluation_record(), 98);
    }
};

// The change applied to a valid document, sealed again so that only the
// rule under test can refuse it.
json resealed(json document, const std::function<void(json&)>& change) {
    // The document was taken by value, so the change touches a copy and one valid document can
    // serve a whole table of cases.
    change(document);
    // EXPECT is used because an ASSERT macro returns without a value and so cannot stand in a
    // function that returns json.
    EXPECT_TRUE(seal_stack_document(document).has_value());
    return document;
}

TEST_F(StackAttempts, AReceiptBeforeAnyEvaluation) {
    const auto sealed = receipt({"temporary_workspace", "temporary_workspace_unavailable", false});
    ASSERT_TRUE(sealed.has_value()) << sealed.error();
    const json& r = *sealed;
    // Same tail as kRunId with a different prefix, so a receipt can be matched to its run while
    // the two kinds of id stay distinct.
    EXPECT_EQ(r["attempt_id"], "tvsf-0123456789abcdef01234567");
    EXPECT_EQ(r["outcome"]["status"], "inconclusive_evaluation_failure");
    EXPECT_EQ(r["outcome"]["conclusive"], false);
    EXPECT_EQ(r["readiness"]["reliability_denominator_eligible"], false);
    // Null rather than absent: the keys stay in the document when nothing was measured. A later
    // case erases the digest key and is refused.
    EXPECT_EQ(r["artifact"]["digest"], nullptr);
    EXPECT_EQ(r["artifact"]["bytes_total"], nullptr);
    EXPECT_EQ(r["security"]["temporary_workspace_removed"], true);
    EXPECT_EQ(r["timing"]["elapsed_ms"], 1800000);
    EXPECT_EQ(r["plan_ref"]["plan_digest"], request.stack_plan["integrity"]["digest"]);
    EXPECT_EQ(r["plan_ref"]["label"], "Ma stack");
    // A receipt points at the plan through its digest and label and copies neither the arrangement
    // nor any quality figures. The run result, by contrast, does repeat the arrangement.
    EXPECT_FALSE(r.contains("arrangement"));
    EXPECT_FALSE(r.contains("quality"));
    // Integral floats became integers when sealed.
    EXPECT_TRUE(r["cost"]["quota"]["unit"].is_string());
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(r)), "");

    const auto conclusive =
        receipt({"static_checks", "static_checks_failed", true}, {kDigest, 20480});
    ASSERT_TRUE(conclusive.has_value()) << conclusive.error();
    EXPECT_EQ((*conclusive)["outcome"]["status"], "conclusive_artifact_failure");
    // The two readiness flags part ways here: a conclusive failure counts among the attempts that
    // measure reliability, yet it has no result to compare with others.
    EXPECT_EQ((*conclusive)["readiness"]["reliability_denominator_eligible"], true);
    EXPECT_EQ((*conclusive)["readiness"]["comparison_eligible"], false);
    EXPECT_EQ((*conclusive)["artifact"]["bytes_total"], 20480);

    // Same stage and reason as the accepted receipt above, with only the flag turned to false. The
    // missing artifact is not what refuses it, since null digest and size are accepted for a
    // conclusive failure in the mutation table further down.
    EXPECT_EQ(test::error_of(receipt({"static_checks", "static_checks_failed", false})),
              "Recu d'echec Tolvenar Stack Arena trompeur.");
    // An unknown reason code is refused when the receipt is emitted, so it never becomes a sealed
    // document.
    EXPECT_EQ(test::error_of(receipt({"hidden_holdout", "boom", false})),
              "Recu d'echec Tolvenar Stack Arena trompeur.");
}

// The receipt names the check that failed beside its triple: the judge's
// code when one is given, else the reason itself, each with the table's
// sentence. A receipt sealed before receipts named a check still reads; one
// that names it wrongly does not.
TEST_F(StackAttempts, AReceiptNamesTheCheckThatFailed) {
    // Walks the enumeration by value from 0, which relies on the enumerators being contiguous and
    // holdout_checks_failed being the last. An enumerator added after it is covered only if this
    // bound moves too.
    for (int kind = 0; kind <= static_cast<int>(StackFailure::holdout_checks_failed); ++kind) {
        const StackEvaluationFailure failure = stack_failure(static_cast<StackFailure>(kind));
        // Guards the sentence table: a failure whose reason code has no entry would fall back to
        // the unknown-check sentence, and this line would fail for it.
        EXPECT_NE(failed_check(std::string_view(failure.reason_code)).sentence,
                  kUnknownCheckSentence)
            << failure.reason_code;
        const auto sealed = receipt(failure, {kDigest, 20480});
        ASSERT_TRUE(sealed.has_value()) << failure.reason_code << ": " << sealed.error();
        EXPECT_EQ((*sealed)["outcome"]["failed_check"],
                  json(failed_check(std::string_view(failure.reason_code))));
    }
    StackEvaluationFailure keyboard = stack_failure(StackFailure::visible_checks_failed);
    // The judge's code is finer than the reason. It changes which check is named and its sentence,
    // while reason_code, compared below, keeps the value that the class and stage depend on.
    keyboard.check_code = JudgeCode::keyboard_input;
    const auto named = receipt(keyboard, {kDigest, 20480});
    ASSERT_TRUE(named.has_value()) << named.error();
    EXPECT_EQ((*named)["outcome"]["failed_check"]["code"], "keyboard_input");
    EXPECT_EQ((*named)["outcome"]["failed_check"]["sentence"],
              judge_code_sentence(JudgeCode::keyboard_input));
    EXPECT_EQ((*named)["outcome"]["reason_code"], "visible_gameplay_checks_failed");

    const std::string misleading = "Recu d'echec Tolvenar Stack Arena trompeur.";
    // An empty third element means the edited receipt must still be accepted. The sentence may
    // differ from today's table, so old receipts survive a rewording, but it has to be present,
    // and the code has to be a bare code rather than a raw evaluator line.
    const std::vector<std::tuple<const char*, std::function<void(json&)>, std::string>> edits = {
        {"sealed before checks were named", [](json& d) { d["outcome"].erase("failed_check"); },
         ""},
        {"a sentence worded otherwise since",
         [](json& d) { d["outcome"]["failed_check"]["sentence"] = "Clavier muet."; }, ""},
        {"a raw code for a code",
         [](json& d) { d["outcome"]["failed_check"]["code"] = "browser_error=keyboard_input"; },
         misleading},
        {"a check without its sentence",
         [](json& d) { d["outcome"]["failed_check"].erase("sentence"); }, misleading},
        {"a check as text", [](json& d) { d["outcome"]["failed_check"] = "keyboard_input"; },
         misleading},
    };
    for (const auto& [name, change, error] : edits) {
        EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(resealed(*named, change))),
                  error)
            << name;
    }
}

// A classification is accepted as a whole: class, stage and reason must belong together. The
// refused rows mix values that mostly appear in accepted rows, so checking each value against its
// own list would not be enough.
TEST_F(StackAttempts, TheElevenTriplesAndNoOther) {
    const std::string conclusive = "conclusive_artifact_failure";
    const std::string inconclusive = "inconclusive_evaluation_failure";
    struct Case {
        std::string failure_class;
        const char* stage;
        const char* reason;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {conclusive, "artifact_contract", "artifact_submission_contract_invalid", true},
        {inconclusive, "hidden_holdout", "hidden_evaluator_inconclusive", true},
        {conclusive, "visible_gameplay", "visible_gameplay_checks_failed", true},
        {conclusive, "hidden_holdout", "hidden_holdout_checks_failed", true},
        // Receipts sealed before a failed game was the game's failure.
        {inconclusive, "visible_gameplay", "visible_evaluator_inconclusive", true},
        // Each reason only with its own class and stage.
        {inconclusive, "visible_gameplay", "visible_gameplay_checks_failed", false},
        {inconclusive, "hidden_holdout", "hidden_holdout_checks_failed", false},
        {conclusive, "hidden_holdout", "visible_gameplay_checks_failed", false},
        {conclusive, "visible_gameplay", "visible_evaluator_inconclusive", false},
        {conclusive, "hidden_holdout", "hidden_evaluator_inconclusive", false},
        {inconclusive, "Static_checks", "static_evaluator_unavailable", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valid_failure_classification(c.failure_class, c.stage, c.reason), c.allowed)
            << c.failure_class << " " << c.stage << " " << c.reason;
    }
}

// A receipt that calls a failed game an evaluator's trouble, or the other
// way round, is refused beside the true one, whose every flag follows the
// class.
TEST_F(StackAttempts, GameplayFailuresAreConclusiveOnlyWhenTheyAllSaySo) {
    const std::string misleading = "Recu d'echec Tolvenar Stack Arena trompeur.";
    // Both failures blame the game, one from the visible evaluator and one from the holdout, and
    // both must obey the same rules.
    for (const StackEvaluationFailure& failure :
         {StackEvaluationFailure{"visible_gameplay", "visible_gameplay_checks_failed", true},
          StackEvaluationFailure{"hidden_holdout", "hidden_holdout_checks_failed", true}}) {
        const auto sealed = receipt(failure, {kDigest, 20480});
        ASSERT_TRUE(sealed.has_value()) << failure.reason_code << ": " << sealed.error();
        EXPECT_EQ((*sealed)["outcome"]["status"], "conclusive_artifact_failure");
        EXPECT_EQ((*sealed)["readiness"]["reliability_denominator_eligible"], true);
        EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(*sealed)), "");

        // This contradiction is caught while emitting; the edits below make similar ones in a
        // document that is already sealed, so the validator must catch them by itself.
        StackEvaluationFailure unflagged = failure;
        unflagged.conclusive = false;
        EXPECT_EQ(test::error_of(receipt(unflagged, {kDigest, 20480})), misleading)
            << failure.reason_code;

        const std::vector<std::pair<const char*, std::function<void(json&)>>> edits = {
            {"inconclusive status",
             [](json& d) {
                 // These three fields are changed together so that they agree with one another.
                 // What still contradicts them is the reason code, which belongs to the conclusive
                 // class only. The two other edits each leave a single flag out of step.
                 d["outcome"]["status"] = "inconclusive_evaluation_failure";
                 d["outcome"]["conclusive"] = false;
                 d["readiness"]["reliability_denominator_eligible"] = false;
             }},
            {"out of the denominator",
             [](json& d) { d["readiness"]["reliability_denominator_eligible"] = false; }},
            {"not conclusive", [](json& d) { d["outcome"]["conclusive"] = false; }},
        };
        for (const auto& [name, change] : edits) {
            EXPECT_EQ(
                test::error_of(validate_tolvenar_stack_failure_receipt(resealed(*sealed, change))),
                misleading)
                << failure.reason_code << ": " << name;
        }
    }
}

TEST_F(StackAttempts, ReceiptMutationsAndTheirTexts) {
    // A conclusive receipt with a known artifact is the base, so that each row below has real
    // values to spoil.
    const json valid = *receipt({"static_checks", "static_checks_failed", true}, {kDigest, 20480});
    const std::string misleading = "Recu d'echec Tolvenar Stack Arena trompeur.";
    const std::string raw = "Le recu d'echec Tolvenar contient une donnee brute.";
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string error;
    };
    // Elapsed time is probed at its edges: 999 ms and 28800001 ms are refused, while 28800000 ms,
    // which is eight hours, is accepted. Paths and a member named stderr get the raw-data text
    // instead of the general one, and a missing task or a counter of the wrong type has a text of
    // its own.
    const std::vector<Case> cases = {
        {"conclusive flag against the class",
         [](json& d) { d["outcome"]["status"] = "inconclusive_evaluation_failure"; }, misleading},
        {"bytes_total 0", [](json& d) { d["artifact"]["bytes_total"] = 0; }, misleading},
        {"digest missing", [](json& d) { d["artifact"].erase("digest"); }, misleading},
        {"null digest and size",
         [](json& d) {
             // Null for both is accepted even on a conclusive failure, whereas the row above,
             // which removes the digest key, is refused.
             d["artifact"]["digest"] = nullptr;
             d["artifact"]["bytes_total"] = nullptr;
         },
         ""},
        {"files total as float", [](json& d) { d["artifact"]["expected_files_total"] = 3.5; },
         misleading},
        {"elapsed 999", [](json& d) { d["timing"]["elapsed_ms"] = 999; }, misleading},
        {"elapsed 28800001", [](json& d) { d["timing"]["elapsed_ms"] = 28800001; }, misleading},
        {"elapsed 28800000", [](json& d) { d["timing"]["elapsed_ms"] = 28800000; }, ""},
        {"run result schema", [](json& d) { d["schema"] = kStackRunResultSchema; }, misleading},
        {"home path in the label", [](json& d) { d["plan_ref"]["label"] = "/home/ana/jeu"; }, raw},
        {"windows path in the label", [](json& d) { d["plan_ref"]["label"] = "C:\\Users\\ana"; },
         raw},
        {"a member named stderr", [](json& d) { d["task_notes"]["stderr"] = "x"; }, raw},
        {"counters as text", [](json& d) { d["autonomy"]["manual_edits"] = "0"; },
         "Mesure d'autonomie du recu d'echec absente."},
        {"no task", [](json& d) { d.erase("task"); }, "Tache du recu Tolvenar absente."},
    };
    for (const auto& c : cases) {
        const json changed = resealed(valid, c.change);
        EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(changed)), c.error)
            << c.name;
    }
    // The raw-data search comes before the integrity check.
    json edited = valid;
    // Left without a new seal on purpose: the document now has two faults, and the text that comes
    // back shows which check ran first.
    edited["plan_ref"]["label"] = "/home/ana";
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(edited)), raw);
    edited = valid;
    // With no raw data in it, the same kind of unsealed edit reaches the integrity check and gets
    // the digest text.
    edited["recorded_at_ms"] = 100;
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(edited)),
              "Empreinte du recu d'echec Stack Arena incoherente.");
}

TEST_F(StackAttempts, RunResultFromTheEvaluationRecord) {
    const json r = run_result();
    // 51 is the sum of the three groups checked below: 7 static, 39 visible and 5 hidden.
    EXPECT_EQ(r["quality"]["objective_checks_passed"], 51);
    EXPECT_EQ(r["quality"]["static_checks"],
              json::parse(R"({"passed": 7, "total": 7, "duration_ms": 812})"));
    EXPECT_EQ(r["quality"]["visible_gameplay"],
              json::parse(R"({"passed": 39, "total": 39, "viewports": 3})"));
    EXPECT_EQ(r["quality"]["hidden_holdout"]["passed"], 5);
    EXPECT_EQ(r["timing"]["elapsed_ms"], 1800000);
    EXPECT_EQ(r["timing"]["evaluation_ms"], 61000);
    EXPECT_EQ(r["artifact"]["bytes_total"], 20480);
    EXPECT_EQ(r["arrangement"], request.stack_plan["arrangement"]);
    // Both blockers are present although every check passed, so they state limits of the result
    // itself and not a failed check.
    EXPECT_EQ(r["readiness"]["blockers"],
              json::array({"single_task_result", "subjective_polish_not_scored"}));
    EXPECT_EQ(r["cost"]["api_overage_eur"], 0.35);

    const std::string misleading = "Recu Tolvenar Stack Arena trompeur.";
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string error;
    };
    // The run id is held to its prefix and length, not to hexadecimal digits: 24 times "z" passes
    // and a tail of four characters does not. Elapsed time starts at 1000 ms inclusive.
    const std::vector<Case> cases = {
        {"50 of 51", [](json& d) { d["quality"]["objective_checks_passed"] = 50; }, misleading},
        {"elapsed 999", [](json& d) { d["timing"]["elapsed_ms"] = 999; }, misleading},
        {"elapsed 28800001", [](json& d) { d["timing"]["elapsed_ms"] = 28800001; }, misleading},
        {"elapsed 1000", [](json& d) { d["timing"]["elapsed_ms"] = 1000; }, ""},
        {"run id of non-hex", [](json& d) { d["run_id"] = "tvsr-" + std::string(24, 'z'); }, ""},
        {"run id too short", [](json& d) { d["run_id"] = "tvsr-0123"; }, misleading},
        {"missing artifact digest", [](json& d) { d["artifact"].erase("digest"); }, misleading},
        {"the other schema", [](json& d) { d["schema"] = kStackFailureReceiptSchema; }, misleading},
        {"counter missing", [](json& d) { d["autonomy"].erase("permission_clicks"); },
         "Mesure d'autonomie absente."},
        {"no task and everything wrong",
         [](json& d) {
             // Two faults at once: the text expected is the one about the task, so the task has to
             // be looked up before the schema is judged.
             d.erase("task");
             d["schema"] = 1;
         },
         "Tache du run Tolvenar absente."},
        {"another task", [](json& d) { d["task"]["id"] = "vodavo-dizu-repair-v1"; }, "?"},
    };
    for (const auto& c : cases) {
        const auto result = validate_tolvenar_stack_run_result(resealed(r, c.change));
        // "?" marks a row where only the refusal matters and its text is left open.
        if (c.error == "?")
            EXPECT_FALSE(result.has_value()) << c.name;
        else
            EXPECT_EQ(test::error_of(result), c.error) << c.name;
    }
    // A receipt is no run result, and the other way round.
    const json failure = *receipt({"browser_preflight", "browser_preflight_unavailable", false});
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_run_result(failure)), misleading);
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(r)),
              "Recu d'echec Tolvenar Stack Arena trompeur.");
    // An evaluation record short of its counts makes no run result.
    json short_record = evaluation_record();
    // The assembler must return an error for an incomplete record, with the same text the
    // validator gives for a misleading run result, rather than produce a document with a hole in
    // it.
    short_record.erase("submission_digest");
    EXPECT_EQ(test::error_of(assemble_stack_run_result(request, kRunId, 1, cost, short_record, 1)),
              misleading);
}

} // namespace
} // namespace kelvanor
