#include "workstack/workstack_document.hpp"

#include "core/canonical_json.hpp"
#include "support/temp_app_dir.hpp"
#include "workstack/workstack_document_record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace kelvanor {
namespace {

// A blocked plan with the composer's fixed members; the validator reads
// only the schema, the switch, the policy and the integrity block.
json unsealed_plan() {
    return json::parse(R"({
      "schema": "kelvanor.workstack.v1",
      "contract_version": "2026-07-12",
      "workstack_id": "ws-0123456789abcdef01234567",
      "created_at_ms": 1767225600000,
      "status": "blocked",
      "execution_enabled": false,
      "source": {"type": "board_card", "source_key": "planka:card-1", "adapter": "planka"},
      "objective": {"title": "Rediger la note", "context_mode": "source_reference",
                    "context_digest": null, "raw_context_included": false,
                    "acceptance_checks_total": 0, "permission_boundaries": []},
      "readiness": {"ready": false, "human_review_required": true,
                    "blockers": ["acceptance_checks", "card_not_ready_for_agent", "context",
                                 "permission_boundary"]},
      "routing": {"priority": "balanced", "worker_assignment": "unassigned", "brand_locked": false,
                  "capability_weights_percent": {"quality": 25, "reliability": 25, "speed": 20,
                                                 "cost": 15, "privacy": 15}},
      "policy": {"plan_only": true, "start_agents": false, "create_worktrees": false,
                 "write_board": false, "publish": false, "merge": false,
                 "human_gate_non_delegable": true}
    })");
}

json sealed(json document) {
    auto result = seal_document(std::move(document), {}, {"invalid", "missing", "mismatch", ""});
    EXPECT_TRUE(result.has_value());
    return result ? *result : json();
}

std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

struct RefusalCase {
    const char* name;
    std::function<json()> document;
    const char* message;
};

TEST(WorkstackDocument, AcceptsASealedPlanWhateverItsReadinessOrIntegrityExtras) {
    const json plan = sealed(unsealed_plan());
    EXPECT_TRUE(validate_workstack_document(plan).has_value());
    json with_kind = plan;
    with_kind["integrity"]["kind"] = "not_a_signature";
    EXPECT_TRUE(validate_workstack_document(with_kind).has_value());
}

TEST(WorkstackDocument, RefusesWithTheFirstFailingRule) {
    const auto changed_plan = [](std::function<void(json&)> change, bool reseal) {
        return [change, reseal] {
            json plan = reseal ? unsealed_plan() : sealed(unsealed_plan());
            change(plan);
            return reseal ? sealed(plan) : plan;
        };
    };
    const char* contract = "Contrat Workstack invalide.";
    const char* executable = "Le Capability Router refuse un Workstack executable.";
    const char* policy = "Politique Workstack non compatible avec le mode simulation.";
    const char* absent = "Empreinte Workstack absente.";
    const char* mismatch = "Empreinte Workstack incoherente.";
    const RefusalCase cases[] = {
        {"array", [] { return json::array({unsealed_plan()}); }, contract},
        {"other_version",
         changed_plan([](json& p) { p["schema"] = "kelvanor.workstack.v2"; }, true), contract},
        {"no_schema", changed_plan([](json& p) { p.erase("schema"); }, true), contract},
        // The execution switch is checked before the policy is looked at.
        {"no_switch",
         changed_plan(
             [](json& p) {
                 p.erase("execution_enabled");
                 p.erase("policy");
             },
             true),
         executable},
        {"switch_on", changed_plan([](json& p) { p["execution_enabled"] = true; }, true),
         executable},
        {"switch_as_text", changed_plan([](json& p) { p["execution_enabled"] = "false"; }, true),
         executable},
        {"merge_as_text", changed_plan([](json& p) { p["policy"]["merge"] = "false"; }, true),
         policy},
        {"flag_missing",
         changed_plan([](json& p) { p["policy"].erase("human_gate_non_delegable"); }, true),
         policy},
        {"agents_allowed", changed_plan([](json& p) { p["policy"]["start_agents"] = true; }, true),
         policy},
        {"no_policy", changed_plan([](json& p) { p.erase("policy"); }, true), policy},
        {"no_integrity", changed_plan([](json& p) { p.erase("integrity"); }, false), absent},
        {"digest_63",
         changed_plan(
             [](json& p) {
                 auto& d = p["integrity"]["digest"];
                 d = d.get<std::string>().substr(1);
             },
             false),
         absent},
        {"digest_number", changed_plan([](json& p) { p["integrity"]["digest"] = 7; }, false),
         absent},
        // 64 bytes of anything reach the comparison.
        {"digest_64_not_hex",
         changed_plan([](json& p) { p["integrity"]["digest"] = std::string(64, 'z'); }, false),
         mismatch},
        {"digest_upper_case",
         changed_plan(
             [](json& p) {
                 p["integrity"]["digest"] = upper(p["integrity"]["digest"].get<std::string>());
             },
             false),
         mismatch},
        {"time_changed", changed_plan([](json& p) { p["created_at_ms"] = 1; }, false), mismatch},
        {"title_changed",
         changed_plan([](json& p) { p["objective"]["title"] = "Autre chose"; }, false), mismatch},
        {"zero_as_float",
         changed_plan([](json& p) { p["objective"]["acceptance_checks_total"] = 0.0; }, false),
         mismatch},
    };
    for (const auto& c : cases) {
        const auto verdict = validate_workstack_document(c.document());
        ASSERT_FALSE(verdict.has_value()) << c.name;
        EXPECT_EQ(verdict.error(), c.message) << c.name;
    }
}

// The plan the composer writes, as the page's tests keep it
// (desktop/tests/fixtures/workstack): every member the check reads is there
// and holds; a switch or a policy flag spelled in another type does not.
TEST(WorkstackDocumentRecord, ReadsThePlanTheComposerWrites) {
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    const json plan =
        json::parse(test::read_text_file(std::filesystem::path(root ? root : ".") /
                                         "desktop/tests/fixtures/workstack/compile_result.json"))
            .at("plan");
    const WorkstackDocumentRecord read = read_workstack_document(plan);
    EXPECT_EQ(read.schema, kWorkstackSchema);
    EXPECT_EQ(read.execution_enabled, false);
    ASSERT_EQ(read.policy.size(), 7u);
    EXPECT_TRUE(std::ranges::all_of(read.policy, &JsonFlag::holds));
    EXPECT_EQ(read.digest, plan.at("integrity").at("digest"));

    json twin = plan;
    twin["execution_enabled"] = "false";
    twin["policy"]["merge"] = 0;
    const WorkstackDocumentRecord changed = read_workstack_document(twin);
    EXPECT_EQ(changed.execution_enabled, std::nullopt);
    EXPECT_FALSE(std::ranges::all_of(changed.policy, &JsonFlag::holds));
}

} // namespace
} // namespace kelvanor
