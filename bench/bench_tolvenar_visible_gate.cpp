// The visible gameplay gate on the reference game against its floor: three
// bare headless Chromium starts of a one-line page in the same bubblewrap
// profile, in one run. Prints the gate's time as a multiple of the floor:
// what the driver, the controller's 39 checks, the screenshots and the
// evidence cost on top of starting the browser once per viewport.
#include "ratio_reporter.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_browser.hpp"
#include "tolvenar/tolvenar_sandbox_script.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"
#include "tolvenar/tolvenar_wsl_command.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>

namespace {

using namespace kelvanor;
namespace fs = std::filesystem;

constexpr std::string_view kBareStarts = R"(set -eu
for label in desktop android-portrait android-landscape; do
  "$BROWSER_EXEC" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage \
    --no-first-run --no-default-browser-check --user-data-dir=/tmp/profile-$label \
    --dump-dom file:///evaluation/page.html > /dev/null 2>/tmp/$label.log
done)";

CandidateFiles reference_candidate() {
    std::string index(kReferenceFiles[0].text);
    const std::string_view from = "data-status=\"reference\"";
    index.replace(index.find(from), from.size(), "data-status=\"candidate\"");
    return {index, std::string(kReferenceFiles[1].text), std::string(kReferenceFiles[2].text)};
}

void BM_VisibleGate(benchmark::State& state) {
    const CandidateFiles files = reference_candidate();
    for (auto _ : state) {
        state.PauseTiming();
        test::TempAppDir temp;
        const fs::path run = temp.root() / "run";
        fs::create_directories(run / "evaluation");
        fs::create_directories(run / "workspace");
        test::fill_workspace(run / "workspace", files);
        const auto checked = check_tolvenar_submission_folder(run / "workspace");
        state.ResumeTiming();
        auto evidence = run_tolvenar_visible_browser_evaluator(run, checked->submission_digest);
        if (!evidence)
            state.SkipWithError(evidence.error().c_str());
        benchmark::DoNotOptimize(evidence);
    }
}
BENCHMARK(BM_VisibleGate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ThreeBareStarts(benchmark::State& state) {
    test::TempAppDir temp;
    const fs::path run = temp.root() / "run";
    fs::create_directories(run / "evaluation");
    test::write_text_file(run / "evaluation" / "page.html",
                          "<!doctype html><html><body data-ready=\"ready\">ready</body></html>");
    const std::string script = tolvenar_sandbox_script({.error_key = "browser_error",
                                                        .evaluation_folder = "evaluation",
                                                        .submission = false,
                                                        .inner = kBareStarts,
                                                        .after = ""});
    for (auto _ : state) {
        auto command = build_wsl_sh_command(run, script);
        auto output =
            run_process_with_timeout(std::move(*command), std::chrono::seconds(55), "floor");
        if (!output || output->exit_code != 0)
            state.SkipWithError("the bare starts failed");
    }
}
BENCHMARK(BM_ThreeBareStarts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratios("BM_ThreeBareStarts/iterations:2/real_time",
                          {"BM_VisibleGate/iterations:2/real_time"});
    benchmark::Shutdown();
    return 0;
}
