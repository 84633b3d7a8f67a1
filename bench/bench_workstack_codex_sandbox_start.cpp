// The start of the Codex agent in its sandbox, from the command to the end
// of a CLI that reads its prompt and exits at once: with its network
// limited to the vendor (the egress proxy started, the bridge listening
// before the agent starts, the syscall filter compiled and loaded, a copy
// of the configuration and its login brought back) against the floor, the
// same profile sharing the host's network with no filter, as the agent once
// did. Prints the sandbox's time as a multiple of the floor; the difference
// is what each pilot pays for the proxy and the filter, against a run of
// minutes.
#include "platform/process.hpp"
#include "ratio_reporter.hpp"
#include "run_road/sandbox_profile.hpp"
#include "support/temp_app_dir.hpp"
#include "workstack_arena/codex_sandbox.hpp"
#include "workstack_arena/codex_supervision.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

using namespace kelvanor;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Rig {
    test::TempAppDir temp;
    fs::path bin = temp.root() / "bin";
    fs::path config = temp.root() / "codex-home";
    fs::path run = temp.app_data() / "workstack-arena-codex-runs-v1" / "wsa-1";
    Rig() {
        fs::create_directories(bin);
        fs::create_directories(config);
        fs::create_directories(run / "workspace");
        test::write_text_file(bin / "codex", "#!/bin/sh\ncat >/dev/null\necho done\n");
        fs::permissions(bin / "codex", fs::perms::owner_all);
        test::write_text_file(config / "auth.json", R"({"tokens":{}})");
        ::setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("CODEX_HOME", config.c_str(), 1);
    }
    ProcessCommand bare() const {
        return build_codex_command(run / "workspace", "linux_native", 60, own_environment())
            .value();
    }
};

bool ran(const Result<CodexRunOutcome>& outcome) {
    return outcome && outcome->succeeded && outcome->stdout_capture.tail == "done\n";
}

void BM_SharedNetworkFloor(benchmark::State& state) {
    if (!find_program("bwrap")) {
        state.SkipWithError("bubblewrap absent");
        return;
    }
    const Rig rig;
    const ProcessCommand bare = rig.bare();
    for (auto _ : state) {
        SandboxProfile profile =
            agent_profile(*bare.cwd, rig.config, {{rig.bin, rig.bin.string()}});
        profile.search_folders = {rig.bin.string()};
        auto command =
            sandbox_command(profile, "exec \"$@\"", std::nullopt, {(rig.bin / "codex").string()});
        auto& args = command->args;
        args.insert(std::find(args.begin(), args.end(), "--clearenv"), "--share-net");
        if (!ran(wait_codex_with_budget(std::move(*command), "prompt", 60s))) {
            state.SkipWithError("the shared-network run failed");
            break;
        }
    }
}
BENCHMARK(BM_SharedNetworkFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_VendorOnlyThroughTheProxy(benchmark::State& state) {
    if (!find_program("bwrap")) {
        state.SkipWithError("bubblewrap absent");
        return;
    }
    const Rig rig;
    const std::vector<fs::path> hidden = {rig.run.parent_path(), rig.temp.app_data()};
    CodexSandboxHost host;
    host.bridge = KELVANOR_AGENT_BRIDGE;
    for (auto _ : state) {
        fs::remove_all(rig.run / "agent-sandbox");
        auto built = sandboxed_codex_command(rig.bare(), hidden, rig.run / "agent-sandbox", host);
        if (!built || !built->sandboxed) {
            state.SkipWithError("the sandbox could not be built");
            break;
        }
        const auto outcome = wait_codex_with_budget(built->command, "prompt", 60s);
        end_sandboxed_codex(*built);
        if (!ran(outcome)) {
            state.SkipWithError("the sandboxed run failed");
            break;
        }
    }
}
BENCHMARK(BM_VendorOnlyThroughTheProxy)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_SharedNetworkFloor/iterations:20/real_time",
                          {"BM_VendorOnlyThroughTheProxy/iterations:20/real_time"});
    benchmark::Shutdown();
    return 0;
}
