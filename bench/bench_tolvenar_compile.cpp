// The experiment compile of four stacks against a sealed suite's receipt,
// against parsing the built-in benchmark description alone, in one run.
// Prints the compile's time as a multiple of that parse: what the request
// checks, the plan and routing checks, the snapshot, the stack catalog, the
// digests and the reply's own validation cost on top of reading the text.
#include "agents/capability_router.hpp"
#include "ratio_reporter.hpp"
#include "tolvenar/hidden_suite.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_experiment.hpp"
#include "workstack/workstack_composer.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvanor;

// Fills the fields the three tools share, so that callers vary only id and capabilities. The label
// is copied from c.id because the parameter has been moved from by then.
CapabilityCandidate tool(std::string id, std::vector<std::string> capabilities) {
    CapabilityCandidate c;
    c.id = std::move(id);
    c.provider = "vendor";
    c.label = c.id;
    c.kind = "official_cli";
    c.environment = "linux_native";
    c.available = true;
    c.executable = "tool";
    c.capabilities = std::move(capabilities);
    c.access_mode = "vendor_cli";
    c.cost_mode = "subscription_or_vendor_quota_unknown";
    c.auth = json::object();
    c.evidence = json::object();
    return c;
}

// Builds the request once, through the real plan compiler and router, and hands out the same
// object afterwards. The benchmark calls it before its loop, so none of this is timed.
const CompileTolvenarRequest& four_stack_request() {
    static const CompileTolvenarRequest request = [] {
        const json card = json::parse(R"({
          "source_key": "planka:card-ready-1", "name": "Construire le jeu v1",
          "work_state": "ready_for_agent",
          "contract": {"missing": [], "context_present": true, "acceptance_checks_total": 3,
                       "permission_boundaries": ["safe_to_execute"]}})");
        // The clock is a fixed lambda, so the plan does not change from run to run. The times in
        // this fixture rise in order: the plan ends in 600123, the routing in 600999 and the
        // compile in 601000.
        const json plan = *compile_work_card_core(
            {"kelvanor.workstack_compile_request.v1", card, std::nullopt, std::nullopt},
            [] { return std::uint64_t{1767225600123}; });
        RouteWorkstackCapabilitiesRequest route;
        route.schema = std::string(kCapabilityRouterRequestSchema);
        // The same plan goes to the router here and into the compile request below, so the routing
        // and the plan in that request belong together.
        route.workstack = plan;
        route.installed_models =
            std::vector<LocalModelCapabilityInput>{{"qwen2.5-coder:7b", "ollama_native", 4.0}};
        // The tools are listed by hand, not looked up, so the result does not depend on what the
        // machine has installed.
        const auto routed = route_capabilities_core(
            std::move(route),
            {tool("codex-cli:linux_native", {"code", "tests"}),
             tool("claude-code:linux_native", {"audit", "tests"}),
             tool("hermes-agent:linux_native", {"planning", "orchestration"})},
            1767225600999);
        CompileTolvenarRequest r;
        r.schema = std::string(kTolvenarCompileRequestSchema);
        r.benchmark_id = "vodavo-dizu-v1";
        r.workstack = plan;
        // The router's typed result is written out as text and parsed again, because the request
        // holds it as a JSON value.
        r.capability_routing =
            json::parse(declared_json_text(capability_router_result_json(*routed)));
        r.candidate_stacks = std::vector<std::string>{"codex-solo", "claude-solo", "ollama-local",
                                                      "hermes-codex-claude"};
        // Ends with the runtime and model name given to the router above. The two have to change
        // together for the id to name a routed model.
        r.ollama_candidate_id = "local-model:ollama_native:qwen2.5-coder:7b";
        return r;
    }();
    return request;
}

// Generates a suite once and keeps only its receipt. The suite itself is a temporary and is gone
// when the lambda returns.
const json& sealed_receipt() {
    static const json receipt = [] {
        std::vector<std::uint8_t> entropy(hidden_suite_entropy_bytes(5));
        // Repeatable bytes in place of random ones: 11, 48, 85 and so on, wrapping at 256, so
        // index 7 gives 270 and is stored as 14.
        for (std::size_t i = 0; i < entropy.size(); ++i)
            entropy[i] = static_cast<std::uint8_t>(i * 37 + 11);
        return *hidden_suite_receipt(*generate_hidden_suite(entropy, 5, 1767225600000));
    }();
    return receipt;
}

void BM_CompileFourStacks(benchmark::State& state) {
    // The request and the receipt are both ready before the loop starts, which leaves the compile
    // alone in the measured time.
    const auto& request = four_stack_request();
    const std::optional<json> receipt = sealed_receipt();
    for (auto _ : state) {
        auto reply = compile_tolvenar_experiment(request, receipt, [] { return 1767225601000u; });
        if (!reply)
            state.SkipWithError(reply.error().c_str());
        benchmark::DoNotOptimize(reply);
    }
}
BENCHMARK(BM_CompileFourStacks)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The floor: the benchmark text is a constant in memory, so no file reading is included.
void BM_ParseBenchmarkDescription(benchmark::State& state) {
    for (auto _ : state) {
        auto parsed = parse_json_strict(kTolvenarBenchmarkText);
        benchmark::DoNotOptimize(parsed);
    }
}
BENCHMARK(BM_ParseBenchmarkDescription)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names repeat the registration settings, min_time and real_time, and have to follow them.
    reporter.print_ratios("BM_ParseBenchmarkDescription/min_time:2.000/real_time",
                          {"BM_CompileFourStacks/min_time:2.000/real_time"}, 1);
    benchmark::Shutdown();
    return 0;
}
