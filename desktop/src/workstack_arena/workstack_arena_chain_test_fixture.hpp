/*
 * Builds the linked documents that arena tests start from, in the order they depend on each other.
 * The plan feeds the routing, both feed the compile, and the compile's digests feed the reference
 * pilot; the isolation probe depends on none of them. chain() drives these steps and request_of()
 * puts the result in a run request. Clocks, entropy and seeds are constants, so the documents do
 * not depend on when a test runs.
 */
#pragma once
// The documents of one ready chain, each made by its owner's own code: the
// composer's plan, the router's proposal for it, the compiler's experiment,
// a reference pilot on the experiment's batch and an isolation probe on the
// Linux backend; and the arena request built from them.
#include "agents/capability_router.hpp"
#include "core/canonical_json.hpp"
#include "core/declared_json.hpp"
#include "tolvenar/hidden_suite.hpp"
#include "tolvenar/isolation_probe_result.hpp"
#include "tolvenar/reference_pilot_result.hpp"
#include "tolvenar/tolvenar_experiment.hpp"
#include "workstack/workstack_composer.hpp"
#include "workstack_arena/workstack_arena_receipt_test_fixture.hpp"
#include "workstack_arena/workstack_arena_request.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kelvanor::test {

// Used for the router's candidate, the request and its consent alike. They must agree, because a
// consent that names another candidate is refused.
inline const std::string kCodexId = "codex-cli:linux_native";

// The documents of one ready chain, each made by its owner's own code: the
// composer's plan, the router's proposal for it, the compiler's experiment,
// a reference pilot and an isolation probe on the Linux backend.
struct Chain {
    // The source of the two documents that follow.
    json plan;
    // Made from the plan, with three candidates of which Codex is the first given.
    json routing;
    // The compiler's whole reply; the digests the pilot needs are under its experiment member.
    json tolvenar;
    // Tied to the reply above by the experiment and protocol digests.
    json pilot;
    // Stands alone: it takes nothing from the other documents.
    json isolation;
};

// Compiles one work card into a plan. With ready false only the card's work state changes, to
// "blocked"; its contract stays complete, so a test sees the effect of the state alone.
inline json plan_for(bool ready) {
    json card = json::parse(R"({
      "source_key": "planka:card-ready-1", "name": "Construire le jeu v1",
      "work_state": "ready_for_agent",
      "contract": {"missing": [], "context_present": true, "acceptance_checks_total": 3,
                   "permission_boundaries": ["safe_to_execute"]}})");
    if (!ready) {
        card["work_state"] = "blocked";
    }
    // The clock is a constant, so the plan does not carry the time of the test run. The routing
    // below uses a time 876 ms later (600999 against 600123 in the last digits), which keeps the
    // two in order.
    return *compile_work_card_core(
        {"kelvanor.workstack_compile_request.v1", card, std::nullopt, std::nullopt},
        [] { return std::uint64_t{1767225600123}; });
}

// Lets the real router work on three candidates. The change is applied to the Codex candidate
// before routing, so the router itself sees it and the document it writes agrees with it. Editing
// the finished routing instead would leave its digest behind.
inline json routing_for(const json& plan,
                        const std::function<void(CapabilityCandidate&)>& codex_change) {
    // Fills what the three candidates have in common; they differ only in id, executable and
    // capabilities until codex_change runs.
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
    // Runs after the defaults are set, so it can override any of them, the id included.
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
    // The trip through text gives the members the kinds a parsed document has, for instance
    // unsigned whole numbers for counts.
    return json::parse(declared_json_text(capability_router_result_json(*routed)));
}

// Compiles the experiment from the plan and from the routing made for that same plan, so a caller
// must pass the two as a pair. The hidden suite is generated from fixed bytes and only its receipt
// is handed to the compiler.
inline json compiled(const json& plan, const json& routing) {
    CompileTolvenarRequest request;
    request.schema = std::string(kTolvenarCompileRequestSchema);
    request.benchmark_id = "vodavo-dizu-v1";
    request.workstack = plan;
    request.capability_routing = routing;
    // The length is asked for the same 5 that generate_hidden_suite gets below; the two must
    // change together.
    std::vector<std::uint8_t> entropy(hidden_suite_entropy_bytes(5));
    for (std::size_t i = 0; i < entropy.size(); ++i) {
        // Gives 3, 10, 17 and so on. The cast keeps the low byte: index 36 would give 255 and
        // index 37 would give 262, stored as 6.
        entropy[i] = static_cast<std::uint8_t>(3 + i * 7);
    }
    const json receipt = *hidden_suite_receipt(*generate_hidden_suite(entropy, 5, 1));
    auto reply = compile_tolvenar_experiment(request, receipt, [] { return std::uint64_t{42}; });
    EXPECT_TRUE(reply.has_value()) << (reply ? "" : reply.error());
    return json::parse(reply->dump());
}

inline const std::string kBatchId = "tvsb-batch_1";

// A reference pilot that ran on the experiment's batch.
inline json reference_pilot(const json& compile_result) {
    // No worker runs here: durations, sizes and consent are set by hand, while the two digests
    // come from the compile result, which is what ties the pilot to this experiment and no other.
    ReferencePilotRun run;
    run.pilot_id = "tvp-0123456789abcdef01234567";
    run.selected_backend = "linux-bwrap-native";
    run.batch_id = kBatchId;
    run.experiment_digest = compile_result["experiment"]["integrity"]["digest"];
    run.protocol_digest = compile_result["experiment"]["protocol_digest"];
    run.public_seed = 4242;
    run.consent = {{"confirmed", true},
                   {"scope", "reference_worker_pilot_v1"},
                   {"network_access", false},
                   {"paid_api_allowed", false},
                   {"candidate_cli_allowed", false}};
    run.worker_duration_ms = 812;
    run.evaluator_duration_ms = 640;
    run.output_bytes = 5000;
    // Sixty-four hex characters, the form of a SHA-256 digest, without any submission behind them.
    run.submission_digest = std::string(64, 'c');
    json document = reference_pilot_document(run);
    // Sealed last, since a value set after the seal would no longer fit the digest.
    EXPECT_TRUE(seal_reference_pilot_result(document).has_value());
    return document;
}

// Writes out the result of a successful probe and seals it. No sandbox is started, so tests can
// use it on a machine without Bubblewrap.
inline json isolation_probe() {
    json security = {{"probe_attempted", true}, {"canary_command_succeeded", true}};
    for (const char* flag :
         {"worker_started", "worker_command_executed", "credentials_read", "paths_returned",
          "hidden_suite_contents_returned", "source_repository_mounted"}) {
        security[flag] = false;
    }
    // Two members are set here and the loop adds those that are true, so the one false capability
    // stands out.
    json capabilities = {{"isolation_backend_ready", true},
                         {"outbound_network_request_attempted", false}};
    for (const char* flag :
         {"user_namespace_available", "mount_namespace_available", "network_namespace_available",
          "pid_namespace_available", "workspace_write_canary_passed", "host_root_hidden_in_canary",
          "hidden_vault_not_mounted_by_policy"}) {
        capabilities[flag] = true;
    }
    // The id is the same text as selected_backend below and in the reference pilot; a change to
    // one needs the same change in the others.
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
    // The seal is taken over the finished document. The error texts are of no interest here, as
    // the sealed document is taken straight out of the result.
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

// By default the Codex candidate is left as routing_for makes it. A test that needs another one
// passes a function, for example one that sets available to false, and the routing and all that is
// compiled from it follow.
inline Chain chain(std::function<void(CapabilityCandidate&)> codex_change =
                       [](CapabilityCandidate&) {}) {
    Chain c;
    // The order matters: each call takes the documents made by the ones before it, except for the
    // isolation probe.
    c.plan = plan_for(true);
    c.routing = routing_for(c.plan, codex_change);
    c.tolvenar = compiled(c.plan, c.routing);
    c.pilot = reference_pilot(c.tolvenar);
    c.isolation = isolation_probe();
    return c;
}

// Fills a request whose documents all come from one chain. A test can then spoil a single member
// of the request and know that this member caused the refusal.
inline RunWorkstackArenaCodexPilotRequest request_of(const Chain& c) {
    RunWorkstackArenaCodexPilotRequest r;
    r.schema = "kelvanor.workstack_arena_run_request.v1";
    r.workstack = c.plan;
    r.capability_routing = c.routing;
    r.tolvenar_result = c.tolvenar;
    r.reference_pilot_result = c.pilot;
    r.isolation_result = c.isolation;
    r.candidate_id = kCodexId;
    r.consent = consent_for(kCodexId);
    // 300 is one of the three durations the budget check takes (180, 300, 600). Attempts and
    // output bytes have a single accepted value each, so a smaller number is refused as well.
    r.budget = {{"max_duration_seconds", 300}, {"max_attempts", 1}, {"max_output_bytes", 524288}};
    return r;
}

} // namespace kelvanor::test
