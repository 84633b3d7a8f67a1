// The visible gameplay gate and the hidden holdout on the reference game
// against two floors measured in the same run: one bare headless Chromium
// run of the same page (--dump-dom, fresh profile, outside bubblewrap), and
// three bare starts of a one-line page in the same bubblewrap profile. One
// such start alone is printed beside them: the part of either floor that
// the sandbox sets. Prints each road's time as a multiple of each floor:
// what the sandbox, the driver's copies by value, the checks, the
// screenshots and the proofs cost on top of starting a browser.
#include "ratio_reporter.hpp"
#include "run_road/sandbox_profile.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_browser.hpp"
#include "tolvenar/evaluators/tolvenar_holdout.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using namespace kelvanor;
namespace fs = std::filesystem;

// The bare browser started once per viewport label, one after the other,
// in the gate's own sandbox.
std::string bare_starts(std::string_view labels) {
    return "set -eu\nfor label in " + std::string(labels) + R"(; do
  "$BROWSER_EXEC" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage \
    --no-first-run --no-default-browser-check --user-data-dir=/tmp/profile-$label \
    --dump-dom file:///evaluation/page.html > /dev/null 2>/tmp/$label.log
done)";
}

CandidateFiles reference_candidate() {
    std::string index(kReferenceFiles[0].text);
    const std::string_view from = "data-status=\"reference\"";
    index.replace(index.find(from), from.size(), "data-status=\"candidate\"");
    return {index, std::string(kReferenceFiles[1].text), std::string(kReferenceFiles[2].text)};
}

// The gate on `files` once per iteration, each in a fresh run folder;
// `judged` says whether its answer is the one expected.
template <class Judge>
void run_gate(benchmark::State& state, const CandidateFiles& files, Judge judged) {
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
        if (const std::string wrong = judged(evidence); !wrong.empty())
            state.SkipWithError(wrong.c_str());
        benchmark::DoNotOptimize(evidence);
    }
}

void BM_VisibleGate(benchmark::State& state) {
    run_gate(state, reference_candidate(), [](const Judged<nlohmann::json>& evidence) {
        return evidence ? std::string() : evidence.error().text;
    });
}
BENCHMARK(BM_VisibleGate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The failure path that pays for a control run: a game whose script never
// yields holds its load past the 12 s budget, and the reference game then
// goes through the same gate to show whether the page or the browser failed.
void BM_VisibleGateWithAControlRun(benchmark::State& state) {
    CandidateFiles files = reference_candidate();
    files.game_js += "\nfor (;;) {}\n";
    run_gate(state, files, [](const Judged<nlohmann::json>& evidence) {
        return !evidence && evidence.error().culprit == Culprit::game
                   ? std::string()
                   : std::string("the hung game was not refused as the game's failure");
    });
}
BENCHMARK(BM_VisibleGateWithAControlRun)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_HiddenHoldout(benchmark::State& state) {
    const CandidateFiles files = reference_candidate();
    const HiddenSuiteRunInputs suite{"hs-bench",
                                     std::string(64, 'c'),
                                     std::string(64, 'd'),
                                     {3'999'000'123ULL, 100'007ULL, 2'147'483'655ULL},
                                     5};
    for (auto _ : state) {
        state.PauseTiming();
        test::TempAppDir temp;
        const fs::path run = temp.root() / "run";
        fs::create_directories(run / "workspace");
        test::fill_workspace(run / "workspace", files);
        const auto checked = check_tolvenar_submission_folder(run / "workspace");
        state.ResumeTiming();
        auto proof = run_hidden_holdout_evaluator(run, checked->submission_digest, suite);
        if (!proof)
            state.SkipWithError(proof.error().text.c_str());
        benchmark::DoNotOptimize(proof);
    }
}
BENCHMARK(BM_HiddenHoldout)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_OneBareRun(benchmark::State& state) {
    const CandidateFiles files = reference_candidate();
    test::TempAppDir temp;
    test::fill_workspace(temp.root(), files);
    int n = 0;
    for (auto _ : state) {
        ProcessCommand command;
        command.program = "/usr/lib/chromium/chromium";
        command.args = {"--headless",
                        "--no-sandbox",
                        "--disable-gpu",
                        "--no-first-run",
                        "--user-data-dir=" +
                            (temp.root() / ("profile-" + std::to_string(n++))).string(),
                        "--dump-dom",
                        "file://" + (temp.root() / "index.html").string()};
        auto output =
            run_process_with_timeout(std::move(command), std::chrono::seconds(55), "floor");
        if (!output || output->exit_code != 0)
            state.SkipWithError("the bare run failed");
    }
}
BENCHMARK(BM_OneBareRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void bare_starts_loop(benchmark::State& state, std::string_view labels) {
    test::TempAppDir temp;
    const fs::path run = temp.root() / "run";
    fs::create_directories(run / "evaluation");
    test::write_text_file(run / "evaluation" / "page.html",
                          "<!doctype html><html><body data-ready=\"ready\">ready</body></html>");
    const std::string script = bare_starts(labels);
    for (auto _ : state) {
        auto sandbox = browser_sandbox_command(std::nullopt, run / "evaluation",
                                               SandboxBind::Access::read_only, script);
        if (!sandbox) {
            state.SkipWithError("no sandbox here");
            return;
        }
        auto output = run_process_with_timeout(std::move(sandbox->command),
                                               std::chrono::seconds(55), "floor");
        if (!output || output->exit_code != 0)
            state.SkipWithError("the bare starts failed");
    }
}

void BM_ThreeBareStarts(benchmark::State& state) {
    bare_starts_loop(state, "desktop android-portrait android-landscape");
}
BENCHMARK(BM_ThreeBareStarts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// What the sandbox alone costs a browser before any page is driven: a gate
// or a holdout cannot take less.
void BM_OneSandboxedStart(benchmark::State& state) {
    bare_starts_loop(state, "desktop");
}
BENCHMARK(BM_OneSandboxedStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    kelvanor::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* floor :
         {"BM_OneBareRun/iterations:2/real_time", "BM_ThreeBareStarts/iterations:2/real_time"}) {
        std::printf("floor: %s\n", floor);
        reporter.print_ratios(floor, {"BM_VisibleGate/iterations:2/real_time",
                                      "BM_HiddenHoldout/iterations:2/real_time",
                                      "BM_OneSandboxedStart/iterations:2/real_time"});
    }
    benchmark::Shutdown();
    return 0;
}
