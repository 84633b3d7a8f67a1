// The capability router's two costs. The routing pass over 64 local models
// and 8 tool candidates (seal and read-back included) against its floor,
// the canonical digest of the result it builds. And the probe's wall time
// with four stand-in CLIs that each take 1 s to answer, against one such job
// alone: the jobs run in parallel, so the ratio stays near 1.
#include "agents/capability_router.hpp"
#include "core/canonical_json.hpp"
#include "fakes/fake_agent_clis.hpp"
#include "ratio_reporter.hpp"
#include "workstack/workstack_composer.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace kelvanor;

// The clock is a fixed value, so every call compiles the same plan from the same card and runs of
// the benchmark stay comparable.
json compiled_plan() {
    const json card = json::parse(R"({
      "source_key": "planka:card-ready-1", "name": "Construire le jeu v1",
      "work_state": "ready_for_agent",
      "contract": {"missing": [], "context_present": true, "acceptance_checks_total": 3,
                   "permission_boundaries": ["safe_to_execute"]}})");
    return *compile_work_card_core(
        {"kelvanor.workstack_compile_request.v1", card, std::nullopt, std::string("privacy")},
        [] { return std::uint64_t{1767225600123}; });
}

RouteWorkstackCapabilitiesRequest routing_request() {
    RouteWorkstackCapabilitiesRequest request;
    request.schema = std::string(kCapabilityRouterRequestSchema);
    request.workstack = compiled_plan();
    request.objective_kind = "code";
    std::vector<LocalModelCapabilityInput> models;
    for (int i = 0; i < 64; ++i) {
        // Families rotate by i % 3, which gives 22 coder models and 21 of each other family.
        // Runtimes alternate and sizes grow by 0.1: i = 7 gives "hermes3:7b" on wsl with size 4.7.
        const char* family = i % 3 == 0 ? "qwen2.5-coder" : i % 3 == 1 ? "hermes3" : "llama3.1";
        models.push_back({std::string(family) + ":" + std::to_string(i) + "b",
                          i % 2 ? "wsl" : "ollama", 4.0 + i / 10.0});
    }
    request.installed_models = std::move(models);
    return request;
}

std::vector<CapabilityCandidate> tool_candidates() {
    // Answers in memory without starting a process, so the candidates do not depend on which tools
    // the machine has. Native tools report a version, while WSL ones fail, which puts both
    // outcomes in the list.
    const AgentCliLauncher answers = [](AgentCliPlace place, ProcessCommand command,
                                        std::chrono::seconds,
                                        std::string_view) -> Result<ProcessOutput> {
        if (place == AgentCliPlace::wsl)
            return fail("absent");
        return ProcessOutput{command.program + " 1.2.3", "", 0, false};
    };
    std::vector<CapabilityCandidate> tools;
    // Each table row is probed in both places: four rows times two places give the 8 tool
    // candidates.
    for (const auto& row : agent_cli_table()) {
        for (const auto place : {AgentCliPlace::native, AgentCliPlace::wsl})
            tools.push_back(probe_agent_cli(row, place, std::chrono::seconds(4), answers));
    }
    return tools;
}

void BM_RouteCore(benchmark::State& state) {
    // The request and the tools are prepared once, so the loop times the routing alone and no
    // probing.
    const auto request = routing_request();
    const auto tools = tool_candidates();
    for (auto _ : state) {
        auto result = route_capabilities_core(request, tools, 1767225600999);
        // 64 models plus 8 tools make 72. Adding a row to the CLI table or changing the model
        // count means changing this number.
        if (!result || result->candidates.size() != 72)
            state.SkipWithError("the routing did not list 72 candidates");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RouteCore)->Unit(benchmark::kMicrosecond);

void BM_ResultDigest(benchmark::State& state) {
    const auto result = route_capabilities_core(routing_request(), tool_candidates(), 1);
    // The result is turned into JSON before the loop, so the floor pays for the digest only. The
    // digest leaves out the integrity member.
    const json document = json(capability_router_result_json(*result));
    for (auto _ : state) {
        benchmark::DoNotOptimize(canonical_digest_without(document, {"integrity"}));
    }
}
BENCHMARK(BM_ResultDigest)->Unit(benchmark::kMicrosecond);

// Every stand-in answers after 1 s, found on the child's PATH.
AgentCliLauncher slow_stand_ins(const test::FakeAgentClis& fakes) {
    auto env = fakes.environment(
        {{"codex", "slow"}, {"claude", "slow"}, {"hermes-agent", "slow"}, {"kimi", "slow"}});
    env.erase("FAKE_AGENT_CLI_LOG");
    env["PATH"] = test::FakeAgentClis::program_dir().string() + ":/usr/bin:/bin";
    // The environment is captured by value because the returned launcher is used after this
    // function's locals are gone.
    return [env](AgentCliPlace place, ProcessCommand command, std::chrono::seconds limit,
                 std::string_view label) -> Result<ProcessOutput> {
        if (place == AgentCliPlace::wsl)
            return launch_agent_cli_on_linux(place, std::move(command), limit, label);
        command.env_set = env;
        return run_process_with_timeout(std::move(command), limit, label);
    };
}

void BM_ProbeFourSlowTools(benchmark::State& state) {
    const test::FakeAgentClis fakes;
    const auto launch = slow_stand_ins(fakes);
    for (auto _ : state) {
        auto list = probe_agent_clis(false, std::chrono::seconds(4), launch);
        // The order matters: the list must exist and hold four entries before its front is read.
        if (!list || list->size() != 4 || !list->front().available)
            state.SkipWithError("the stand-ins did not answer");
        benchmark::DoNotOptimize(list);
    }
}
// Real time is needed because the wait happens in child processes and barely shows in this
// process's CPU time. Three fixed iterations keep the run to a few seconds.
BENCHMARK(BM_ProbeFourSlowTools)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ProbeOneSlowTool(benchmark::State& state) {
    const test::FakeAgentClis fakes;
    const auto launch = slow_stand_ins(fakes);
    for (auto _ : state) {
        auto candidate = probe_agent_cli(agent_cli_table()[0], AgentCliPlace::native,
                                         std::chrono::seconds(4), launch);
        if (!candidate.available)
            state.SkipWithError("the stand-in did not answer");
        benchmark::DoNotOptimize(candidate);
    }
}
BENCHMARK(BM_ProbeOneSlowTool)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_ResultDigest", {"BM_RouteCore"}, 2);
    // A fixed iteration count becomes part of the benchmark's name, so "iterations:3" must follow
    // the registrations. The routing pair above uses neither option and keeps its plain names.
    reporter.print_ratios("BM_ProbeOneSlowTool/iterations:3/real_time",
                          {"BM_ProbeFourSlowTools/iterations:3/real_time"}, 2);
    benchmark::Shutdown();
    return 0;
}
