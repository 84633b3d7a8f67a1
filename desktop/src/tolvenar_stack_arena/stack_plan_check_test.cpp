/*
 * Takes plans made by the real compiler from fixture task data, edits them and checks which
 * message the plan check answers. Most edits are followed by seal_stack_document, which renews the
 * digest; without it the final integrity test could refuse the plan for a reason other than the
 * one under test. Another test leaves the seal stale, or swaps the task sources, to reach the
 * refusals that depend on those. Messages are compared in full, so a change of wording in the
 * checker has to be repeated here.
 */
#include "tolvenar_stack_arena/stack_plan_check.hpp"

#include "core/sha256.hpp"
#include "tolvenar_stack_arena/arena_task_fixture.hpp"
#include "tolvenar_stack_arena/stack_documents.hpp"
#include "tolvenar_stack_arena/stack_plan_compile.hpp"
#include "tolvenar_stack_arena/stack_plan_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

class StackPlanCheck : public ::testing::Test {
  protected:
    test::ArenaTaskFixture fixture;
    // The clock is fixed at 5, so created_at_ms is the same in each plan and cannot explain a
    // difference between two of them.
    json compile(const std::optional<json>& receipt = std::nullopt,
                 const std::optional<std::string>& task_id = std::nullopt) {
        auto request = test::stack_request();
        request.task_id = task_id;
        return *compile_stack_plan_core(request, receipt, fixture.sources(), [] { return 5u; });
    }
    // Uses the sources that compile used, so the rebuilt benchmark and task agree with the plan
    // unless an edit changes them.
    Result<void> check(const json& plan) { return validate_stack_plan(plan, fixture.sources()); }
};

// Each row edits a compiled plan and reseals it, so the step itself decides.
TEST_F(StackPlanCheck, EveryStepHasItsMessage) {
    const std::string misleading = "Plan Tolvenar Stack Arena trompeur.";
    const std::string handoff = "Handoff de stack incoherent.";
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string expected;
    };
    // The rows follow the order of the tests in validate_stack_plan. Since the first failure
    // decides, an edit must leave the earlier rules intact, or its row would get another message.
    const std::vector<Case> cases = {
        {"no task id", [](json& p) { p["task"].erase("id"); },
         "Identite de tache Tolvenar absente."},
        {"unknown task", [](json& p) { p["task"]["id"] = "vodavo-dizu-v1"; },
         "Piste Tolvenar inconnue."},
        {"schema", [](json& p) { p["schema"] = "kelvanor.tolvenar_stack_plan.v2"; }, misleading},
        {"contract", [](json& p) { p["contract_version"] = "2026-07-30"; }, misleading},
        {"plan id of 28",
         [](json& p) { p["plan_id"] = p["plan_id"].get<std::string>().substr(0, 28); }, misleading},
        {"plan id underscore",
         [](json& p) { p["plan_id"] = "tvsa_" + p["plan_id"].get<std::string>().substr(5); },
         misleading},
        {"benchmark", [](json& p) { p["benchmark"]["track"] = "other"; }, misleading},
        {"build title on repair",
         [](json& p) { p["task"]["title"] = "Vodavo Dizu - construction v1"; }, misleading},
        {"tickets as a fraction", [](json& p) { p["task"]["issue_tickets_total"] = 4.5; },
         misleading},
        {"lane Local", [](json& p) { p["arrangement"]["lane"] = "Local"; }, misleading},
        {"four runs", [](json& p) { p["run_policy"]["target_runs"] = 4; }, misleading},
        {"monthly price",
         [](json& p) { p["cost_profile"]["monthly_price_is_not_run_cost"] = false; }, misleading},
        {"unknown cost", [](json& p) { p["cost_profile"]["unknown_cost_is_zero"] = true; },
         misleading},
        {"credential read", [](json& p) { p["security"]["credential_read"] = true; }, misleading},
        {"no label", [](json& p) { p["arrangement"].erase("label"); }, "Nom de stack absent."},
        {"label <", [](json& p) { p["arrangement"]["label"] = "a<b"; },
         "Nom de la stack invalide."},
        {"stages object", [](json& p) { p["arrangement"]["stages"] = json::object(); },
         "Etapes de stack absentes."},
        {"no stage", [](json& p) { p["arrangement"]["stages"] = json::array(); },
         "Nombre d'etapes de stack invalide."},
        {"stage without version", [](json& p) { p["arrangement"]["stages"][0].erase("version"); },
         "Version du worker invalide."},
        {"lane local on subscriptions", [](json& p) { p["arrangement"]["lane"] = "local"; },
         "Lane de stack incoherente."},
        {"brief of 32769 bytes",
         [](json& p) {
             // One byte above the limit. The digest is renewed along with the text, so the size is
             // all that is wrong with the handoff.
             const std::string brief(32769, 'b');
             p["handoff"]["brief_markdown"] = brief;
             p["handoff"]["brief_sha256"] = sha256_hex(brief);
         },
         "Brief de stack absent ou trop grand."},
        {"upper-case brief digest",
         [](json& p) {
             std::string digest = p["handoff"]["brief_sha256"];
             // toupper leaves the digits alone, so only the letters of the digest change and its
             // value stays the same.
             for (char& c : digest)
                 c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             p["handoff"]["brief_sha256"] = digest;
         },
         handoff},
        {"four cards for five stages", [](json& p) { p["handoff"]["stage_cards"].erase(4); },
         handoff},
        {"card role path", [](json& p) { p["handoff"]["stage_cards"][0]["role"] = "../x"; },
         handoff},
        {"card role capital", [](json& p) { p["handoff"]["stage_cards"][1]["role"] = "Builder"; },
         handoff},
        {"card of the other task",
         [](json& p) { p["handoff"]["stage_cards"][2]["task_family"] = "greenfield_browser_game"; },
         "Tache des handoffs Tolvenar incoherente."},
        {"status sealed", [](json& p) { p["hidden_suite_ref"]["status"] = "sealed"; },
         "Statut holdout de stack invalide."},
        {"not sealed yet ready",
         [](json& p) { p["readiness"]["artifact_evaluation_ready"] = true; },
         "Plan sans holdout presente comme evaluable."},
    };
    // The repair task is needed by two rows: the construction title and the greenfield card family
    // are wrong only for a plan of this task.
    const json repair_plan = compile(std::nullopt, "vodavo-dizu-repair-v1");
    // The unedited plan has to pass first; otherwise the refusals below would not be due to the
    // edits.
    ASSERT_TRUE(check(repair_plan));
    for (const auto& c : cases) {
        // A fresh copy for each row, so edits do not pile up.
        json plan = repair_plan;
        c.edit(plan);
        ASSERT_TRUE(seal_stack_document(plan));
        const auto checked = check(plan);
        // Stops at the first plan wrongly accepted, because error() has a meaning only after a
        // failure.
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error(), c.expected) << c.name;
    }
}

TEST_F(StackPlanCheck, SealedSuiteReferenceAndBriefBound) {
    // A receipt puts the plan in the "locally_sealed" branch, with readiness true and both digests
    // filled in, which the table above does not reach.
    const json sealed = compile(test::sealed_suite_receipt());
    ASSERT_TRUE(check(sealed));
    // The plan is taken by value, so the sealed one stays unchanged for the next edit. EXPECT is
    // used because a gtest ASSERT cannot stand in a function that returns a value.
    const auto resealed = [](json plan, const std::function<void(json&)>& edit) {
        edit(plan);
        EXPECT_TRUE(seal_stack_document(plan));
        return plan;
    };
    EXPECT_EQ(check(resealed(sealed,
                             [](json& p) { p["readiness"]["artifact_evaluation_ready"] = false; }))
                  .error(),
              "Plan scelle non evaluable.");
    EXPECT_EQ(
        check(resealed(sealed, [](json& p) { p["hidden_suite_ref"]["receipt_digest"] = nullptr; }))
            .error(),
        "Reference holdout de stack invalide.");
    // The brief's bound is in bytes: 32768 passes.
    const std::string brief(32768, 'b');
    EXPECT_TRUE(check(resealed(sealed, [&](json& p) {
        // Text and digest change together; with the old digest the plan would pass the size test
        // and then fail as an incoherent handoff.
        p["handoff"]["brief_markdown"] = brief;
        p["handoff"]["brief_sha256"] = sha256_hex(brief);
    })));
}

TEST_F(StackPlanCheck, EditWithoutResealFailsOnTheDigest) {
    const json plan = compile();
    json edited = plan;
    // No rule in validate_stack_plan compares this amount, so the stale digest is what gives the
    // edit away.
    edited["cost_profile"]["monthly_subscription_eur"] = 12;
    EXPECT_EQ(check(edited).error(), "Empreinte du plan Stack Arena incoherente.");
    // The digest proves no origin: the same edit resealed passes.
    ASSERT_TRUE(seal_stack_document(edited));
    EXPECT_TRUE(check(edited));
    json forged = plan;
    // The integrity block may not claim that the origin was authenticated, and that claim has a
    // message distinct from a digest mismatch.
    forged["integrity"]["provenance_authenticated"] = true;
    EXPECT_EQ(check(forged).error(),
              "Le controle d'integrite du plan Stack Arena ne doit pas etre presente comme une "
              "signature.");
    // A build with other embedded starter texts refuses the plan.
    test::ArenaTaskFixture other;
    // The plan's own seal is still good here. The refusal comes from the identities rebuilt out of
    // the changed sources, which no longer equal the stored ones.
    other.greenfield[0] += "<!-- v2 -->\n";
    other.seal();
    EXPECT_EQ(validate_stack_plan(plan, other.sources()).error(),
              "Plan Tolvenar Stack Arena trompeur.");
}

TEST(StackPlanId, Form) {
    // Here 24 characters follow the 5 of the prefix. The next two ids have 23 and 25, and the one
    // after has 24 again but with a slash among them.
    EXPECT_TRUE(is_stack_plan_id("tvsa-0123456789abcdef01234567"));
    EXPECT_FALSE(is_stack_plan_id("tvsa-0123456789abcdef0123456"));
    EXPECT_FALSE(is_stack_plan_id("tvsa-0123456789abcdef012345678"));
    EXPECT_FALSE(is_stack_plan_id("tvsa-0123456789abcdef0123/567"));
    // A number fails on its type, even when its value equals the required length.
    EXPECT_FALSE(is_stack_plan_id(json(29)));
}

} // namespace
} // namespace kelvanor
