#include "tolvenar_stack_arena/stack_attempts.hpp"

#include "tolvenar_stack_arena/stack_attempt_fixture.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

constexpr const char* kRunId = "tvsr-0123456789abcdef01234567";
const std::string kDigest(64, 'a');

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
    json cost = *validate_run_observations(request);

    Result<json> receipt(const StackEvaluationFailure& failure, KnownArtifact known = {}) {
        return emit_stack_attempt(request, kRunId, 1800000, 4200, cost, known, failure, 99);
    }
    json run_result() {
        return *assemble_stack_run_result(request, kRunId, 61000, cost, evaluation_record(), 98);
    }
};

// The change applied to a valid document, sealed again so that only the
// rule under test can refuse it.
json resealed(json document, const std::function<void(json&)>& change) {
    change(document);
    EXPECT_TRUE(seal_stack_document(document).has_value());
    return document;
}

TEST_F(StackAttempts, AReceiptBeforeAnyEvaluation) {
    const auto sealed = receipt({"temporary_workspace", "temporary_workspace_unavailable", false});
    ASSERT_TRUE(sealed.has_value()) << sealed.error();
    const json& r = *sealed;
    EXPECT_EQ(r["attempt_id"], "tvsf-0123456789abcdef01234567");
    EXPECT_EQ(r["outcome"]["status"], "inconclusive_evaluation_failure");
    EXPECT_EQ(r["outcome"]["conclusive"], false);
    EXPECT_EQ(r["readiness"]["reliability_denominator_eligible"], false);
    EXPECT_EQ(r["artifact"]["digest"], nullptr);
    EXPECT_EQ(r["artifact"]["bytes_total"], nullptr);
    EXPECT_EQ(r["security"]["temporary_workspace_removed"], true);
    EXPECT_EQ(r["timing"]["elapsed_ms"], 1800000);
    EXPECT_EQ(r["plan_ref"]["plan_digest"], request.stack_plan["integrity"]["digest"]);
    EXPECT_EQ(r["plan_ref"]["label"], "Ma stack");
    EXPECT_FALSE(r.contains("arrangement"));
    EXPECT_FALSE(r.contains("quality"));
    // Integral floats became integers when sealed.
    EXPECT_TRUE(r["cost"]["quota"]["unit"].is_string());
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(r)), "");

    const auto conclusive =
        receipt({"static_checks", "static_checks_failed", true}, {kDigest, 20480});
    ASSERT_TRUE(conclusive.has_value()) << conclusive.error();
    EXPECT_EQ((*conclusive)["outcome"]["status"], "conclusive_artifact_failure");
    EXPECT_EQ((*conclusive)["readiness"]["reliability_denominator_eligible"], true);
    EXPECT_EQ((*conclusive)["readiness"]["comparison_eligible"], false);
    EXPECT_EQ((*conclusive)["artifact"]["bytes_total"], 20480);

    EXPECT_EQ(test::error_of(receipt({"static_checks", "static_checks_failed", false})),
              "Recu d'echec Tolvenar Stack Arena trompeur.");
    EXPECT_EQ(test::error_of(receipt({"hidden_holdout", "boom", false})),
              "Recu d'echec Tolvenar Stack Arena trompeur.");
}

TEST_F(StackAttempts, TheNineTriplesAndNoOther) {
    EXPECT_TRUE(valid_failure_classification("conclusive_artifact_failure", "artifact_contract",
                                             "artifact_submission_contract_invalid"));
    EXPECT_TRUE(valid_failure_classification("inconclusive_evaluation_failure", "hidden_holdout",
                                             "hidden_evaluator_inconclusive"));
    EXPECT_FALSE(valid_failure_classification("conclusive_artifact_failure", "hidden_holdout",
                                              "hidden_evaluator_inconclusive"));
    EXPECT_FALSE(valid_failure_classification("inconclusive_evaluation_failure", "Static_checks",
                                              "static_evaluator_unavailable"));
}

TEST_F(StackAttempts, ReceiptMutationsAndTheirTexts) {
    const json valid = *receipt({"static_checks", "static_checks_failed", true}, {kDigest, 20480});
    const std::string misleading = "Recu d'echec Tolvenar Stack Arena trompeur.";
    const std::string raw = "Le recu d'echec Tolvenar contient une donnee brute.";
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"conclusive flag against the class",
         [](json& d) { d["outcome"]["status"] = "inconclusive_evaluation_failure"; }, misleading},
        {"bytes_total 0", [](json& d) { d["artifact"]["bytes_total"] = 0; }, misleading},
        {"digest missing", [](json& d) { d["artifact"].erase("digest"); }, misleading},
        {"null digest and size",
         [](json& d) {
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
    edited["plan_ref"]["label"] = "/home/ana";
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(edited)), raw);
    edited = valid;
    edited["recorded_at_ms"] = 100;
    EXPECT_EQ(test::error_of(validate_tolvenar_stack_failure_receipt(edited)),
              "Empreinte du recu d'echec Stack Arena incoherente.");
}

TEST_F(StackAttempts, RunResultFromTheEvaluationRecord) {
    const json r = run_result();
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
    EXPECT_EQ(r["readiness"]["blockers"],
              json::array({"single_task_result", "subjective_polish_not_scored"}));
    EXPECT_EQ(r["cost"]["api_overage_eur"], 0.35);

    const std::string misleading = "Recu Tolvenar Stack Arena trompeur.";
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string error;
    };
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
             d.erase("task");
             d["schema"] = 1;
         },
         "Tache du run Tolvenar absente."},
        {"another task", [](json& d) { d["task"]["id"] = "vodavo-dizu-repair-v1"; }, "?"},
    };
    for (const auto& c : cases) {
        const auto result = validate_tolvenar_stack_run_result(resealed(r, c.change));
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
    short_record.erase("submission_digest");
    EXPECT_EQ(test::error_of(assemble_stack_run_result(request, kRunId, 1, cost, short_record, 1)),
              misleading);
}

} // namespace
} // namespace kelvanor
