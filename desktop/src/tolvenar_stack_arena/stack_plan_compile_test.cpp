/*
 * Compiles requests through one small callable that supplies the fixture's task sources and a
 * ticking clock, then looks at the plan or at the message returned. The tests start from
 * stack_request and change one or two members, so a difference in the outcome can be traced to
 * that change. They cover what the id depends on, how costs are stored, when a local stack may
 * name a subscription amount, and how a receipt shows up in the plan. Messages are compared word
 * for word.
 */
#include "tolvenar_stack_arena/stack_plan_compile.hpp"

#include "core/canonical_json.hpp"
#include "tolvenar_stack_arena/arena_task_fixture.hpp"
#include "tolvenar_stack_arena/stack_plan_check.hpp"
#include "tolvenar_stack_arena/stack_plan_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::stack_request;

struct Compiler {
    test::ArenaTaskFixture fixture;
    // Goes up by one at each read, so two plans from one Compiler carry different times, 1000 and
    // then 1001.
    std::uint64_t clock = 1000;
    Result<json> operator()(const CompileTolvenarStackPlanRequest& request,
                            const std::optional<json>& receipt = std::nullopt) {
        return compile_stack_plan_core(request, receipt, fixture.sources(),
                                       [this] { return clock++; });
    }
};

TEST(StackPlanCompile, PlanIdFollowsTheArrangementOnly) {
    Compiler compile;
    const json first = *compile(stack_request());
    auto costly = stack_request();
    // The cost is not in the seed of the id but is part of the document. The id therefore stays
    // the same while the creation time and the digest differ.
    costly.cost_profile.monthly_subscription_eur = 40;
    const json second = *compile(costly);
    EXPECT_EQ(first["plan_id"], second["plan_id"]);
    EXPECT_NE(first["created_at_ms"], second["created_at_ms"]);
    EXPECT_NE(first["integrity"]["digest"], second["integrity"]["digest"]);
    EXPECT_TRUE(first["plan_id"].get<std::string>().starts_with("tvsa-"));
    EXPECT_EQ(first["plan_id"].get<std::string>().size(), 29u);

    struct Case {
        const char* name;
        std::function<void(CompileTolvenarStackPlanRequest&)> edit;
    };
    // Each row touches one member of the seed: the label, the stages, the task or the run count.
    const std::vector<Case> changes = {
        {"label", [](auto& r) { r.label = "Autre stack"; }},
        {"stage version", [](auto& r) { r.stages[1].version = "4.3"; }},
        {"task", [](auto& r) { r.task_id = "vodavo-dizu-repair-v1"; }},
        {"run count", [](auto& r) { r.target_runs = 5; }},
    };
    for (const auto& c : changes) {
        // Starts again from the base request, so a new id is due to this row's edit alone.
        auto request = stack_request();
        c.edit(request);
        EXPECT_NE((*compile(request))["plan_id"], first["plan_id"]) << c.name;
    }
    // The same arrangement with spaces around its name is the same arrangement.
    auto spaced = stack_request();
    spaced.label = "  Ma stack ";
    EXPECT_EQ((*compile(spaced))["plan_id"], first["plan_id"]);
}

TEST(StackPlanCompile, CostsAreRoundedAndBounded) {
    Compiler compile;
    struct Case {
        std::optional<double> monthly;
        json stored; // null: refused with the commitment text
        // Tells a refused row from the unknown cost, where null is the content the plan must
        // really store.
        bool refused = false;
    };
    // 9.87654 loses its last digit and 0.00005, a half step, goes up. 10000 is the last amount
    // accepted; 10000.00001 is refused because the range is tested before the rounding.
    const std::vector<Case> cases = {
        {9.87654, 9.8765},
        {0.00005, 0.0001},
        {25.0, 25},
        {10000.0, 10000},
        {std::nullopt, nullptr},
        {10000.00001, nullptr, true},
        {-0.5, nullptr, true},
        {std::numeric_limits<double>::infinity(), nullptr, true},
    };
    for (const auto& c : cases) {
        auto request = stack_request();
        request.cost_profile.monthly_subscription_eur = c.monthly;
        const auto plan = compile(request);
        if (c.refused) {
            ASSERT_FALSE(plan);
            EXPECT_EQ(plan.error(), "Engagement mensuel invalide.");
            continue;
        }
        ASSERT_TRUE(plan) << plan.error();
        const json& stored = (*plan)["cost_profile"]["monthly_subscription_eur"];
        // Compared as canonical text, which checks the written form as well as the value: 25.0 has
        // to come out exactly as 25 does.
        EXPECT_EQ(canonical_text(stored), canonical_text(c.stored)) << canonical_text(stored);
    }
    auto hardware = stack_request();
    // The hardware cost has the same upper bound, but its message carries its own label.
    hardware.cost_profile.local_hardware_amortization_eur_per_run = 10001;
    EXPECT_EQ(compile(hardware).error(), "Amortissement materiel invalide.");
    // A negative cost does not get through the compile, so rounding away from zero on that side is
    // tested on the function itself.
    EXPECT_EQ(round_stack_cost(-0.00005), -0.0001);
}

TEST(StackPlanCompile, LocalStackDeclaresNoSubscription) {
    Compiler compile;
    // A single stage run by ollama_local is enough to make the lane "local".
    const auto local = [] { return stack_request({{"builder", "ollama_local", "Qwen", "3"}}); };
    auto refused = local();
    refused.cost_profile.monthly_subscription_eur = 20;
    EXPECT_EQ(compile(refused).error(),
              "Une stack entierement locale ne doit pas declarer d'abonnement IA.");
    // The amounts a local stack may give are zero, unknown, and 0.00004, which has been rounded to
    // 0 by the time the rule looks at it.
    for (const std::optional<double> allowed :
         {std::optional<double>(0), std::optional<double>(), std::optional<double>(0.00004)}) {
        auto request = local();
        request.cost_profile.monthly_subscription_eur = allowed;
        EXPECT_TRUE(compile(request));
    }
    // One subscription stage beside the local one makes the lane "hybrid", and the amount of 20
    // refused above is then accepted.
    auto hybrid = stack_request(
        {{"planner", "openai_codex", "Codex", "1"}, {"builder", "ollama_local", "Qwen", "3"}});
    hybrid.cost_profile.monthly_subscription_eur = 20;
    const auto plan = compile(hybrid);
    ASSERT_TRUE(plan);
    EXPECT_EQ((*plan)["arrangement"]["lane"], "hybrid");
}

TEST(StackPlanCompile, RefusalsBeforeAnythingIsBuilt) {
    Compiler compile;
    struct Case {
        const char* name;
        std::function<void(CompileTolvenarStackPlanRequest&)> edit;
        const char* expected;
    };
    // The rows follow the order of the checks in the compiler. " A " is three characters long but
    // fails the minimum of 2, because the spaces around it do not count.
    const std::vector<Case> cases = {
        {"schema", [](auto& r) { r.schema = "kelvanor.other.v1"; },
         "Contrat de stack guidee invalide."},
        {"four runs", [](auto& r) { r.target_runs = 4; }, "Contrat de stack guidee invalide."},
        {"short label", [](auto& r) { r.label = " A "; }, "Nom de la stack invalide."},
        {"stage", [](auto& r) { r.stages[0].role = "Builder"; },
         "Roles ou fournisseurs de la stack guides invalides."},
        {"task", [](auto& r) { r.task_id = "vodavo-dizu-v1"; }, "Piste Tolvenar inconnue."},
    };
    for (const auto& c : cases) {
        auto request = stack_request();
        c.edit(request);
        const auto plan = compile(request);
        ASSERT_FALSE(plan) << c.name;
        EXPECT_EQ(plan.error(), c.expected) << c.name;
    }
    // A receipt with a foreign schema stops the compile, even though the request itself is valid.
    json receipt = test::sealed_suite_receipt();
    receipt["schema"] = "kelvanor.other.v1";
    EXPECT_EQ(compile(stack_request(), receipt).error(), "Recu Hidden Suite non conforme.");
}

TEST(StackPlanCompile, HiddenSuiteReferenceAndReadiness) {
    Compiler compile;
    // Without a receipt the compile still succeeds; the plan only says that artifacts cannot be
    // evaluated yet, and names the blocker.
    const json bare = *compile(stack_request());
    EXPECT_EQ(bare["hidden_suite_ref"]["status"], "not_sealed");
    EXPECT_EQ(bare["readiness"]["artifact_evaluation_ready"], false);
    EXPECT_EQ(bare["readiness"]["blockers"], json::array({"hidden_suite_not_sealed"}));
    EXPECT_EQ(bare["run_policy"]["tier"], "arcade");

    const json receipt = test::sealed_suite_receipt();
    // The run count and the receipt act on different parts of the plan: five runs choose the tier,
    // the receipt sets the status, the digests and the readiness.
    auto five = stack_request();
    five.target_runs = 5;
    const json sealed = *compile(five, receipt);
    EXPECT_EQ(sealed["hidden_suite_ref"]["status"], "locally_sealed");
    EXPECT_EQ(sealed["hidden_suite_ref"]["receipt_digest"], receipt["integrity"]["digest"]);
    EXPECT_EQ(sealed["hidden_suite_ref"]["suite_digest"], receipt["suite_digest"]);
    EXPECT_EQ(sealed["readiness"]["blockers"], json::array());
    EXPECT_EQ(sealed["run_policy"]["tier"], "monthly_compass");
    for (const json& plan : {bare, sealed})
        EXPECT_TRUE(validate_stack_plan(plan, compile.fixture.sources()));
    // Called directly, so no receipt check comes first. An empty object gives a count of 0 through
    // the fallback, not null.
    EXPECT_EQ(stack_hidden_suite_ref(json::object())["hidden_seeds_total"], 0);
}

TEST(StackPlanCompile, BothTasksShareTheBenchmark) {
    Compiler compile;
    auto repair = stack_request();
    repair.task_id = "vodavo-dizu-repair-v1";
    const json build = *compile(stack_request());
    const json maintenance = *compile(repair);
    // The benchmark is built from the task sources alone, without the task id, so it is equal in
    // both plans while the task block differs.
    EXPECT_EQ(build["benchmark"], maintenance["benchmark"]);
    EXPECT_NE(build["task"], maintenance["task"]);
    // The family of the chosen task is copied onto the cards, where stage_cards_match_task later
    // expects it.
    EXPECT_EQ(maintenance["handoff"]["stage_cards"][0]["task_family"], "maintenance_browser_game");
}

} // namespace
} // namespace kelvanor
