#pragma once
// Test helper: a compile request as the page sends it, with a plan from the
// composer and its routing from the router, both through their own code.
// The Codex and Claude Code tools are available; with a planner (Hermes
// Agent) and Codex able to analyse, the general objective routes every
// role and the protocol is ready. With a local Ollama model, the experiment
// runs "codex-solo" beside the "ollama-local" stack bound to that model.
#include "agents/capability_router.hpp"
#include "core/declared_json.hpp"
#include "workstack/workstack_composer.hpp"

#include <map>
#include <optional>
#include <string>

namespace kelvanor::test {

inline json tolvenar_compile_request(bool with_planner = false,
                                     const std::optional<std::string>& ollama_model = {}) {
    const json card = json::parse(R"({
      "source_key": "planka:card-ready-1", "name": "Construire le jeu v1",
      "work_state": "ready_for_agent",
      "contract": {"missing": [], "context_present": true, "acceptance_checks_total": 3,
                   "permission_boundaries": ["safe_to_execute"]}})");
    const json plan = *compile_work_card_core(
        {"kelvanor.workstack_compile_request.v1", card, std::nullopt, std::nullopt},
        [] { return std::uint64_t{1767225600123}; });
    std::vector<CapabilityCandidate> tools;
    std::vector<std::pair<const char*, std::vector<std::string>>> available;
    if (with_planner)
        available = {{"codex-cli:linux_native", {"code", "analysis"}},
                     {"claude-code:linux_native", {"audit", "tests"}},
                     {"hermes-agent:linux_native", {"planning", "orchestration"}}};
    else
        for (const char* id : {"codex-cli:linux_native", "claude-code:linux_native"})
            available.push_back({id, {"code", "audit", "tests", "planning"}});
    for (const auto& [id, capabilities] : available) {
        CapabilityCandidate c;
        c.id = id;
        c.provider = "vendor";
        c.label = id;
        c.kind = "official_cli";
        c.environment = "linux_native";
        c.available = true;
        c.executable = "tool";
        c.capabilities = capabilities;
        c.access_mode = "vendor_cli";
        c.cost_mode = "subscription_or_vendor_quota_unknown";
        c.auth = json::object();
        c.evidence = json::object();
        tools.push_back(std::move(c));
    }
    json stacks = {"codex-solo", "claude-solo"};
    json ollama_id = nullptr;
    if (ollama_model) {
        std::map<std::string, CapabilityCandidate> local;
        ollama_id = "local-model:ollama_native:" + *ollama_model;
        local_model_candidate_evidence(local, ollama_id, *ollama_model, "ollama_native",
                                       "Ollama natif", 5.2);
        tools.push_back(local.begin()->second);
        stacks = {"codex-solo", "ollama-local"};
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
            {"candidate_stacks", stacks},
            {"ollama_candidate_id", ollama_id}};
}

inline json tolvenar_sandbox_prepare_request(const json& compiled, bool replace_existing) {
    return {{"schema", "kelvanor.tolvenar_worker_sandbox_prepare_request.v1"},
            {"tolvenar_result", compiled},
            {"replace_existing", replace_existing}};
}

} // namespace kelvanor::test
