#include "workstack_arena/workstack_arena_request.hpp"

#include "agents/capability_router.hpp"
#include "core/canonical_json.hpp"
#include "core/declared_json.hpp"
#include "tolvenar/hidden_suite.hpp"
#include "tolvenar/isolation_probe_result.hpp"
#include "tolvenar/reference_pilot_result.hpp"
#include "tolvenar/tolvenar_experiment.hpp"
#include "workstack/workstack_composer.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor {
namespace {

const std::string kCodexId = "codex-cli:linux_native";

// The documents of one ready chain, each made by its owner's own code: the
// composer's plan, the router's proposal for it, the compiler's experiment,
// a reference pilot and an isolation probe on the Linux backend.
struct Chain {
    json plan;
    json routing;
    json tolvenar;
    json pilot;
    json isolation;
};

json plan_for(bool ready) {
    json card = json::parse(R"({
      "source_key": "planka:card-ready-1", "name": "Construire le jeu v1",
      "work_state": "ready_for_agent",
      "contract": {"missing": [], "context_present": true, "acceptance_checks_total": 3,
                   "permission_boundaries": ["safe_to_execute"]}})");
    if (!ready) {
        card["work_state"] = "blocked";
    }
    return *compile_work_card_core(
        {"kelvanor.workstack_compile_request.v1", card, std::nullopt, std::nullopt},
        [] { return std::uint64_t{1767225600123}; });
}

json routing_for(const json& plan, const std::function<void(CapabilityCandidate&)>& codex_change) {
    const auto tool = [](std::string id, std::string executable,
                         std::vector<std::string> capabilities) {
        CapabilityCandidate c;
        c.id = std::move(id);
        c.provider = "openai";
        c.label = "Codex CLI natif";
        c.kind = "official_cli";
        c.environment = "linux_native";
        c.available = true;
        c.executable = std::move(executable);
        c.capabilities = std::move(capabilities);
        c.access_mode = "vendor_cli";
        c.cost_mode = "subscription_or_vendor_quota_unknown";
        c.auth = json{{"status", "unknown"}};
        c.evidence = json::object();
        c.version = "0.144.1";
        return c;
    };
    CapabilityCandidate codex = tool(kCodexId, "codex", {"code", "repository_edit", "tests"});
    codex_change(codex);
    RouteWorkstackCapabilitiesRequest request;
    request.schema = std::string(kCapabilityRouterRequestSchema);
    request.workstack = plan;
    request.installed_models =
        std::vector<LocalModelCapabilityInput>{{"qwen2.5-coder:7b", "ollama_native", 4.0}};
    auto routed = route_capabilities_core(
        std::move(request),
        {codex, tool("claude-code:linux_native", "claude", {"audit", "tests", "code"}),
         tool("hermes-agent:linux_native", "hermes", {"planning", "orchestration"})},
        1767225600999);
    EXPECT_TRUE(routed.has_value()) << routed.error();
    return json::parse(declared_json_text(capability_router_result_json(*routed)));
}

json compiled(const json& plan, const json& routing) {
    CompileTolvenarRequest request;
    request.schema = std::string(kTolvenarCompileRequestSchema);
    request.benchmark_id = "vodavo-dizu-v1";
    request.workstack = plan;
    request.capability_routing = routing;
    std::vector<std::uint8_t> entropy(hidden_suite_entropy_bytes(5));
    for (std::size_t i = 0; i < entropy.size(); ++i) {
        entropy[i] = static_cast<std::uint8_t>(3 + i * 7);
    }
    const json receipt = *hidden_suite_receipt(*generate_hidden_suite(entropy, 5, 1));
    auto reply = compile_tolvenar_experiment(request, receipt, [] { return std::uint64_t{42}; });
    EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error());
    return json::parse(reply->dump());
}

json reference_pilot(const std::string& backend) {
    ReferencePilotRun run;
    run.pilot_id = "tvp-0123456789abcdef01234567";
    run.selected_backend = backend;
    run.batch_id = "tvsb-batch_1";
    run.experiment_digest = std::string(64, 'a');
    run.protocol_digest = std::string(64, 'b');
    run.public_seed = 4242;
    run.consent = {{"confirmed", true},
                   {"scope", "reference_worker_pilot_v1"},
                   {"network_access", false},
                   {"paid_api_allowed", false},
                   {"candidate_cli_allowed", false}};
    run.worker_duration_ms = 812;
    run.evaluator_duration_ms = 640;
    run.output_bytes = 5000;
    run.submission_digest = std::string(64, 'c');
    json document = reference_pilot_document(run);
    EXPECT_TRUE(seal_reference_pilot_result(document).has_value());
    return document;
}

json isolation_probe() {
    json security = {{"probe_attempted", true}, {"canary_command_succeeded", true}};
    for (const char* flag :
         {"worker_started", "worker_command_executed", "credentials_read", "paths_returned",
          "hidden_suite_contents_returned", "source_repository_mounted"}) {
        security[flag] = false;
    }
    json capabilities = {{"isolation_backend_ready", true},
                         {"outbound_network_request_attempted", false}};
    for (const char* flag :
         {"user_namespace_available", "mount_namespace_available", "network_namespace_available",
          "pid_namespace_available", "workspace_write_canary_passed", "host_root_hidden_in_canary",
          "hidden_vault_not_mounted_by_policy"}) {
        capabilities[flag] = true;
    }
    const json candidate = {{"id", "linux-bwrap-native"},
                            {"label", "Bubblewrap Linux"},
                            {"environment", "linux_native"},
                            {"backend", "bubblewrap"},
                            {"installed", true},
                            {"probe_executed", true},
                            {"timed_out", false},
                            {"canary_passed", true},
                            {"version", "bubblewrap 0.8.0"},
                            {"reason_code", nullptr},
                            {"capabilities", {{"user_namespace", true}}}};
    return seal_document(json{{"schema", kIsolationProbeResultSchema},
                              {"contract_version", "2026-07-13"},
                              {"probed_at_ms", 1700000000000u},
                              {"host_environment", "linux"},
                              {"selected_backend", "linux-bwrap-native"},
                              {"candidates", json::array({candidate})},
                              {"capabilities", capabilities},
                              {"security", security},
                              {"readiness",
                               {{"isolation_backend_ready", true},
                                {"worker_execution_ready", false},
                                {"scientific_eligible", false},
                                {"blockers",
                                 {"worker_runner_not_implemented", "worker_process_not_started",
                                  "isolated_evaluator_not_implemented"}}}}},
                         {}, {"x", "x", "x", ""})
        .value();
}

Chain chain(std::function<void(CapabilityCandidate&)> codex_change = [](CapabilityCandidate&) {}) {
    Chain c;
    c.plan = plan_for(true);
    c.routing = routing_for(c.plan, codex_change);
    c.tolvenar = compiled(c.plan, c.routing);
    c.pilot = reference_pilot("linux-bwrap-native");
    c.isolation = isolation_probe();
    return c;
}

json consent_for(const std::string& id) {
    return {{"confirmed", true},
            {"scope", "codex_cli_vodavo_dizu_pilot_v1"},
            {"candidate_id", id},
            {"vendor_cli_network_allowed", true},
            {"vendor_cli_quota_or_cost_unknown_accepted", true},
            {"disposable_workspace_write_allowed", true},
            {"generated_code_execution_allowed", true},
            {"original_repository_write_allowed", false},
            {"board_write_allowed", false},
            {"merge_allowed", false},
            {"publish_allowed", false},
            {"hidden_suite_allowed", false}};
}

RunWorkstackArenaCodexPilotRequest request_of(const Chain& c) {
    RunWorkstackArenaCodexPilotRequest r;
    r.schema = "kelvanor.workstack_arena_run_request.v1";
    r.workstack = c.plan;
    r.capability_routing = c.routing;
    r.tolvenar_result = c.tolvenar;
    r.reference_pilot_result = c.pilot;
    r.isolation_result = c.isolation;
    r.candidate_id = kCodexId;
    r.consent = consent_for(kCodexId);
    r.budget = {{"max_duration_seconds", 300}, {"max_attempts", 1}, {"max_output_bytes", 524288}};
    return r;
}

TEST(WorkstackArenaRequest, AReadyChainGivesThePlanOfTheRun) {
    const Chain c = chain();
    RunWorkstackArenaCodexPilotRequest request = request_of(c);
    request.candidate_id = " \t" + kCodexId + "\u00a0";
    auto plan = check_workstack_arena_request(request);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    EXPECT_EQ(plan->candidate_id, kCodexId);
    EXPECT_EQ(plan->label, "Codex CLI natif");
    EXPECT_EQ(plan->environment, "linux_native");
    EXPECT_EQ(plan->version, "0.144.1");
    EXPECT_EQ(plan->max_duration_seconds, 300u);
    EXPECT_EQ(plan->backend, "linux-bwrap-native");
}

TEST(WorkstackArenaRequest, EachCheckRefusesInItsOrder) {
    const Chain c = chain();
    struct Case {
        const char* name;
        std::function<void(RunWorkstackArenaCodexPilotRequest&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"schema", [](auto& r) { r.schema = "kelvanor.workstack_arena_run_request.v2"; },
         "Contrat Workstack Arena invalide."},
        {"blocked plan with its own routing",
         [](auto& r) {
             r.workstack = plan_for(false);
             r.capability_routing = routing_for(r.workstack, [](CapabilityCandidate&) {});
         },
         "Workstack et routage ne forment pas une paire executable."},
        {"experiment of another benchmark",
         [](auto& r) { r.tolvenar_result["experiment"]["benchmark"]["id"] = "other"; },
         "Les preuves Workstack, Router et Tolvenar ne correspondent pas."},
        {"id with a slash", [](auto& r) { r.candidate_id = "codex-cli:a/b"; },
         "Identifiant Codex Workstack Arena invalide."},
        {"id of 161 bytes", [](auto& r) { r.candidate_id = "codex-cli:" + std::string(151, 'a'); },
         "Identifiant Codex Workstack Arena invalide."},
        {"id not routed", [](auto& r) { r.candidate_id = "codex-cli:other"; },
         // The compile result is checked before the routing's candidates.
         "Candidat Codex absent du routage signe."},
        {"consent names the id as sent",
         [](auto& r) {
             r.candidate_id = " " + kCodexId;
             r.consent["candidate_id"] = " " + kCodexId;
         },
         "Consentement Workstack Arena absent ou trop large."},
        {"thirteenth consent member", [](auto& r) { r.consent["extra"] = true; },
         "Champs consentement Workstack Arena inattendus."},
        {"null consent", [](auto& r) { r.consent = nullptr; },
         "Objet consentement Workstack Arena absent."},
        {"duration as a text", [](auto& r) { r.budget["max_duration_seconds"] = "300"; },
         "Duree Workstack Arena invalide."},
        {"two attempts", [](auto& r) { r.budget["max_attempts"] = 2; },
         "Budget Workstack Arena trop large."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RunWorkstackArenaCodexPilotRequest request = request_of(c);
        row.change(request);
        auto plan = check_workstack_arena_request(request);
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error(), row.expected);
    }
}

TEST(WorkstackArenaRequest, TheChosenCandidateMustBeAnAvailableCodexCli) {
    struct Case {
        const char* name;
        std::function<void(CapabilityCandidate&)> change;
        const char* expected;
    };
    const Case cases[] = {
        {"unavailable", [](CapabilityCandidate& c) { c.available = false; },
         "Le candidat choisi n'est pas un Codex CLI compatible."},
        {"another executable", [](CapabilityCandidate& c) { c.executable = "codex2"; },
         "Le candidat choisi n'est pas un Codex CLI compatible."},
        {"no tests capability",
         [](CapabilityCandidate& c) {
             c.capabilities = {"code", "repository_edit"};
         },
         "Le candidat choisi n'est pas un Codex CLI compatible."},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const Chain c = chain(row.change);
        auto plan = check_workstack_arena_request(request_of(c));
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error(), row.expected);
    }
}

TEST(WorkstackArenaRequest, DecodesBothFormsAndIgnoresOtherMembers) {
    const json object = {{"schema", "s"},
                         {"workstack", nullptr},
                         {"capability_routing", 1},
                         {"tolvenar_result", 2},
                         {"reference_pilot_result", 3},
                         {"isolation_result", 4},
                         {"candidate_id", "codex-cli:"},
                         {"consent", 5},
                         {"budget", 6},
                         {"comment", "ignored"}};
    auto decoded = RunWorkstackArenaCodexPilotRequest::from_value(object);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->budget, 6);
    auto positional = RunWorkstackArenaCodexPilotRequest::from_value(
        json::array({"s", nullptr, 1, 2, 3, 4, "codex-cli:", 5, 6}));
    ASSERT_TRUE(positional.has_value()) << positional.error();
    EXPECT_EQ(positional->candidate_id, "codex-cli:");
    json bad = object;
    bad["candidate_id"] = 7;
    EXPECT_FALSE(RunWorkstackArenaCodexPilotRequest::from_value(bad).has_value());
    bad = object;
    bad.erase("budget");
    EXPECT_EQ(RunWorkstackArenaCodexPilotRequest::from_value(bad).error(),
              "missing field `budget`");
}

} // namespace
} // namespace kelvanor
