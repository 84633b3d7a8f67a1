#include "command/dispatch_and_wait_test.hpp"
#include "command/evidence_commands.hpp"
#include "command/tolvenar_commands.hpp"

#include "agents/capability_router.hpp"
#include "support/temp_app_dir.hpp"
#include "workstack/workstack_composer.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

class TolvenarCommandRoad : public ::testing::Test {
  protected:
    TolvenarCommandRoad() {
        install_owned_claims_arms(composition_.ledger->arms);
        EXPECT_TRUE(register_evidence_commands(table_, composition_).has_value());
        EXPECT_TRUE(register_tolvenar_commands(table_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}, nullptr});
    }
    Result<json> call(const std::string& name, json args = json::object()) {
        return test::dispatch_and_parse(table_, context_, name, std::move(args));
    }

    test::TempAppDir temp_;
    Composition composition_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

TEST_F(TolvenarCommandRoad, TheVaultAnswersThePageThroughItsThreeCommands) {
    const json request = {{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v1"},
                          {"benchmark_id", "vodavo-dizu-v1"},
                          {"hidden_seed_count", 5},
                          {"replace_existing", false}};
    auto sealed = call("seal_tolvenar_hidden_suite", {{"request", request}});
    ASSERT_TRUE(sealed.has_value()) << sealed.error();
    EXPECT_EQ((*sealed)["schema"], "kelvanor.tolvenar_hidden_suite_seal_result.v1");
    EXPECT_EQ((*sealed)["contents_returned"], false);
    auto status = call("get_tolvenar_hidden_suite_status");
    EXPECT_EQ((*status)["receipt"], (*sealed)["receipt"]);
    EXPECT_EQ((*status)["vault_path_returned"], false);
    auto cleared = call("clear_tolvenar_hidden_suite");
    EXPECT_EQ((*cleared)["exists"], false);
    EXPECT_EQ((*call("get_tolvenar_hidden_suite_status"))["exists"], false);

    auto refused = call("seal_tolvenar_hidden_suite", {{"request", "x"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("expected struct SealHiddenSuiteRequest"), std::string::npos)
        << refused.error();
}

TEST_F(TolvenarCommandRoad, TheRuntimeProbeRefusesAWrongContractBeforeTouchingAnything) {
    auto refused = call("probe_tolvenar_runtime",
                        {{"request", {{"schema", "autre"}, {"isolation_result", nullptr}}}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Contrat du préflight Chromium invalide.");
    EXPECT_FALSE(std::filesystem::exists(temp_.app_data() / "tolvenar-runtime-probe-v1"));

    auto unreadable = call("probe_tolvenar_runtime", {{"request", json::array({"x"})}});
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_NE(unreadable.error().find("struct ProbeTolvenarRuntimeRequest"), std::string::npos)
        << unreadable.error();
}

// A plan from the composer and its routing from the router, both through
// their own code, with the Codex and Claude Code tools available.
json compile_request() {
    const json card = json::parse(R"({
      "source_key": "planka:card-ready-1", "name": "Construire le jeu v1",
      "work_state": "ready_for_agent",
      "contract": {"missing": [], "context_present": true, "acceptance_checks_total": 3,
                   "permission_boundaries": ["safe_to_execute"]}})");
    const json plan = *compile_work_card_core(
        {"kelvanor.workstack_compile_request.v1", card, std::nullopt, std::nullopt},
        [] { return std::uint64_t{1767225600123}; });
    std::vector<CapabilityCandidate> tools;
    for (const char* id : {"codex-cli:linux_native", "claude-code:linux_native"}) {
        CapabilityCandidate c;
        c.id = id;
        c.provider = "vendor";
        c.label = id;
        c.kind = "official_cli";
        c.environment = "linux_native";
        c.available = true;
        c.executable = "tool";
        c.capabilities = {"code", "audit", "tests", "planning"};
        c.access_mode = "vendor_cli";
        c.cost_mode = "subscription_or_vendor_quota_unknown";
        c.auth = json::object();
        c.evidence = json::object();
        tools.push_back(std::move(c));
    }
    RouteWorkstackCapabilitiesRequest route;
    route.schema = std::string(kCapabilityRouterRequestSchema);
    route.workstack = plan;
    const auto routed = route_capabilities_core(std::move(route), std::move(tools), 1767225600999);
    return {{"schema", "kelvanor.tolvenar_compile_request.v1"},
            {"benchmark_id", "vodavo-dizu-v1"},
            {"workstack", plan},
            {"capability_routing",
             json::parse(declared_json_text(capability_router_result_json(*routed)))},
            {"claim_level", "exploratory"},
            {"seed_count", 3},
            {"candidate_stacks", {"codex-solo", "claude-solo"}},
            {"ollama_candidate_id", nullptr}};
}

TEST_F(TolvenarCommandRoad, ACompiledExperimentCarriesTheSealedSuiteAndIsAppendedToTheLedger) {
    ASSERT_TRUE(call("seal_tolvenar_hidden_suite",
                     {{"request",
                       {{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v1"},
                        {"benchmark_id", "vodavo-dizu-v1"}}}})
                    .has_value());
    const auto status = call("get_tolvenar_hidden_suite_status");
    auto compiled = call("compile_tolvenar_experiment", {{"request", compile_request()}});
    ASSERT_TRUE(compiled.has_value()) << compiled.error();
    const json& suite = (*compiled)["experiment"]["protocol"]["hidden_suite"];
    EXPECT_EQ(suite["status"], "locally_sealed");
    EXPECT_EQ(suite["receipt_digest"], (*status)["receipt"]["integrity"]["digest"]);

    const auto append = [&](const json& source) {
        return call("append_evidence_entry", {{"request",
                                               {{"schema", "kelvanor.evidence_append_request.v1"},
                                                {"event_type", "tolvenar_experiment_compiled"},
                                                {"source_document", source}}}});
    };
    auto appended = append(*compiled);
    ASSERT_TRUE(appended.has_value()) << appended.error();
    json tampered = *compiled;
    tampered["experiment"]["measurements"]["winner_declared"] = true;
    EXPECT_EQ(append(tampered).error(), "Experience Tolvenar executable ou trompeuse.");
}

// The page hands the compile result back as it received it: the compiler's
// own check runs first, then the sandbox's; status and clear answer without
// a batch.
TEST_F(TolvenarCommandRoad, TheSandboxRowsCheckTheCompiledExperiment) {
    auto compiled = call("compile_tolvenar_experiment", {{"request", compile_request()}});
    ASSERT_TRUE(compiled.has_value()) << compiled.error();
    const auto prepare = [&](const json& result) {
        return call("prepare_tolvenar_worker_sandbox",
                    {{"request",
                      {{"schema", "kelvanor.tolvenar_worker_sandbox_prepare_request.v1"},
                       {"tolvenar_result", result},
                       {"replace_existing", false}}}});
    };
    // Without a sealed suite the protocol is not ready.
    EXPECT_EQ(prepare(*compiled).error(), "Le protocole Tolvenar doit etre pret avant le sandbox.");
    json forged = *compiled;
    forged["experiment"]["measurements"]["winner_declared"] = true;
    const auto refused = prepare(forged);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error(), "Le protocole Tolvenar doit etre pret avant le sandbox.");
    EXPECT_EQ((*call("get_tolvenar_worker_sandbox_status"))["exists"], false);
    EXPECT_EQ((*call("clear_tolvenar_worker_sandbox"))["exists"], false);
}

} // namespace
} // namespace kelvanor
