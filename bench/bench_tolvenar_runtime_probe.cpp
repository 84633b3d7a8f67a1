// The runtime probe against its floor in one run: one whole probe (folder,
// tooling script, the launch canary in bubblewrap, the sealed document)
// against one bare bubblewrap start of Chromium dumping the same one-line
// page under the same sandbox options. The browser's start is most of both.
#include "platform/process.hpp"
#include "ratio_reporter.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/isolation_probe.hpp"
#include "tolvenar/tolvenar_runtime_probe.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

using namespace kelvanor;
namespace fs = std::filesystem;

// The data attribute on the body is the mark the bare run looks for in the browser's output.
// Without it that check would fail.
constexpr const char* kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tolvenar browser "
    "preflight</title></head><body data-tolvenar-browser-preflight=\"ready\">Tolvenar browser "
    "preflight</body></html>";

// Lives until the program ends, so the isolation document, the probe and the bare run can share
// one folder.
test::TempAppDir& folder() {
    static test::TempAppDir dir;
    return dir;
}

// Runs the isolation probe on the first call and keeps the outcome, including a failure, which is
// stored as null. Later calls never probe again.
const json& isolation() {
    static const json document = [] {
        RunSlot slot;
        RunningRuns runs;
        auto probed = run_isolation_probe({std::string(kIsolationProbeRequestSchema), true},
                                          folder().app_data(), slot, runs, {});
        return probed ? *probed : json(nullptr);
    }();
    return document;
}

void BM_RuntimeProbe(benchmark::State& state) {
    RunSlot slot;
    RunningRuns runs;
    // Prepared before the loop with the stored isolation document, so the timed part is the
    // runtime probe and not the isolation probe.
    const ProbeTolvenarRuntimeRequest request{std::string(kRuntimeProbeRequestSchema), isolation()};
    for (auto _ : state) {
        auto result = run_tolvenar_runtime_probe(request, folder().app_data(), slot, runs, {});
        // A call that succeeds can still report a browser that is not ready, so both are tested.
        // The result is tested first because only a successful one may be dereferenced. A missing
        // runtime_ready reads as null, which is not equal to true and so counts as not ready.
        if (!result || (*result)["readiness"]["runtime_ready"] != true) {
            state.SkipWithError("the probe did not find Chromium ready");
        }
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_RuntimeProbe)->UseRealTime()->Iterations(5);

// Writes the page and puts the command together before the loop, so only the start, the page load
// and the exit are timed.
void BM_BareBwrapDumpDom(benchmark::State& state) {
    const fs::path evaluation = folder().root() / "bare" / "evaluation";
    test::write_text_file(evaluation / "browser-preflight.html", kPage);
    ProcessCommand command;
    command.program = "bwrap";
    // --unshare-all puts the browser in new namespaces, the network among them. --clearenv empties
    // the environment, which is why HOME, XDG_RUNTIME_DIR and PATH are set again further down.
    command.args = {"--die-with-parent", "--new-session", "--unshare-all", "--clearenv",
                    "--ro-bind",         "/usr",          "/usr"};
    // bwrap fails when a --ro-bind source does not exist, and not every Linux system has both
    // folders.
    for (const char* system : {"/lib", "/lib64"}) {
        if (fs::exists(system)) {
            command.args.insert(command.args.end(), {"--ro-bind", system, system});
        }
    }
    // bwrap applies its mounts in the order given and takes the first word that is not an option
    // as the program, so everything for Chromium has to follow its path. The tmpfs on /tmp gives
    // the browser a writable home and profile that vanish with the sandbox. The page address uses
    // /evaluation because the host path is not visible inside. --dump-dom writes the loaded page
    // to stdout.
    command.args.insert(command.args.end(), {"--proc",
                                             "/proc",
                                             "--dev",
                                             "/dev",
                                             "--tmpfs",
                                             "/tmp",
                                             "--dir",
                                             "/etc",
                                             "--bind",
                                             evaluation.string(),
                                             "/evaluation",
                                             "--chdir",
                                             "/evaluation",
                                             "--setenv",
                                             "HOME",
                                             "/tmp",
                                             "--setenv",
                                             "XDG_RUNTIME_DIR",
                                             "/tmp",
                                             "--setenv",
                                             "PATH",
                                             "/usr/bin",
                                             "/usr/lib/chromium/chromium",
                                             "--headless",
                                             "--no-sandbox",
                                             "--disable-gpu",
                                             "--disable-dev-shm-usage",
                                             "--disable-background-networking",
                                             "--disable-component-update",
                                             "--disable-default-apps",
                                             "--disable-domain-reliability",
                                             "--disable-extensions",
                                             "--disable-sync",
                                             "--metrics-recording-only",
                                             "--no-first-run",
                                             "--no-default-browser-check",
                                             "--user-data-dir=/tmp/browser-preflight",
                                             "--virtual-time-budget=1500",
                                             "--dump-dom",
                                             "file:///evaluation/browser-preflight.html"});
    // The checks below use only the exit code and stdout, so stderr is not needed.
    command.stderr_read_limit = 0;
    for (auto _ : state) {
        // The command is passed without moving it, so each of the five iterations can use it
        // again.
        auto out = run_process_with_timeout(command, std::chrono::seconds(18), "Chromium");
        // An exit code of 0 alone does not show that the page was loaded, so the output must also
        // contain its attribute.
        if (!out || out->exit_code != 0 ||
            out->stdout_bytes.find("data-tolvenar-browser-preflight") == std::string::npos) {
            state.SkipWithError("the bare browser run failed");
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_BareBwrapDumpDom)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // Comes before the benchmarks so that the isolation probe runs outside their timing. On a
    // machine where it fails, the program ends with code 1 and prints no ratio.
    if (isolation().is_null()) {
        std::fprintf(stderr, "bubblewrap does not hold here: nothing to measure\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Both names include the fixed count of 5 from the registrations, so a new count has to be
    // entered here too.
    reporter.print_ratios("BM_BareBwrapDumpDom/iterations:5/real_time",
                          {"BM_RuntimeProbe/iterations:5/real_time"}, 2);
    benchmark::Shutdown();
    return 0;
}
