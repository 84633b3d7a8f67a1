/*
 * Runs one evaluator's browser in a sandbox from launch to exit and gathers what a judge needs to
 * know of its end. The order is fixed: make the view folder, build the sandbox command, start the
 * browser, visit the viewports, finish the browser, then read its output and the workspace. A
 * failed visit does not cut this short; it is kept beside the other signs in the EndedRun. A
 * failure to set up, start or finish is returned as the verdict itself.
 */
#include "tolvenar/evaluators/tolvenar_evaluator.hpp"

#include "core/console_text.hpp"
#include "platform/folder_tree.hpp"
#include "run_road/sandbox_profile.hpp"
#include "tolvenar/driver/tolvenar_browser_launch.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/driver/tolvenar_viewports_at_once.hpp"
#include "tolvenar/evaluators/tolvenar_markers.hpp"

namespace kelvanor {

namespace {

// The time limit is asked first, so a run that was cut off counts as timed_out whatever its exit
// code.
BrowserEnd browser_end(const BrowserRunOutput& output) {
    if (output.timed_out) {
        return BrowserEnd::timed_out;
    }
    return output.exit_code == 0 ? BrowserEnd::clean : BrowserEnd::error_exit;
}

// The script names the submission it found before the browser starts.
ReportedSubmission reported_submission(const BrowserRunOutput& output,
                                       std::string_view expected_digest) {
    // Output that cannot be decoded is read as empty text, which holds no markers.
    const MarkerMap reported =
        parse_tolvenar_marker_lines(decode_process_output(output.stdout_bytes).value_or(""));
    return marker_value(reported, "submission_digest") == expected_digest
               ? ReportedSubmission::this_run
               : ReportedSubmission::another;
}

WorkspaceAfterRun workspace_after(const EvaluatorRun& run) {
    // The inner script is given this same name for its write test, so an entry found under it from
    // the host means a write reached the workspace.
    const auto left = tree_entry_kind(run.run_folder / "workspace" / std::string(run.write_test));
    return left && *left ? WorkspaceAfterRun::written : WorkspaceAfterRun::untouched;
}

std::optional<FoundFailure> found_failure(const EvaluatorRun& run,
                                          const std::vector<Judged<void>>& visits) {
    const auto telling = telling_failure(visits);
    if (!telling) {
        return std::nullopt;
    }
    // One index reads both lists, so visits must stay in the order of run.viewports.
    return FoundFailure{visits[*telling].error(), run.viewports[*telling]};
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point started) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started)
                                          .count());
}

} // namespace

Judged<EndedRun> run_evaluator_browser(const EvaluatorRun& run) {
    const std::filesystem::path view = run.run_folder / run.view;
    // An existing view folder is refused, so the run starts with one of its own.
    TRY(evaluator_step(run.folder_failed, create_private_folder(view, ExistingFolder::refuse)));

    // Taken before the sandbox command is built, so that time counts against run.limit and in
    // duration_ms too.
    const auto started = std::chrono::steady_clock::now();
    auto sandbox = browser_sandbox_command(
        run.run_folder / "workspace", view, SandboxBind::Access::read_only,
        evaluator_inner_script(run.error_key, run.file_blocks, run.write_test), run.search_path);
    if (!sandbox) {
        const JudgeCode code = sandbox_unavailable_judge_code(sandbox.error());
        // No browser has started yet, so the refusal is worded with the time limit kept.
        return worded_failure(judge_failure(code).error(),
                              worded_refusal(*run.wording.sentences,
                                             {.missing_tool = code, .words = {}}, TimeLimit::kept));
    }
    DevtoolsBrowser browser = TRY(DevtoolsBrowser::start(std::move(sandbox->command),
                                                         run.browser_label, started + run.limit));
    const auto visits = visit_viewports_at_once(
        run.viewports.size(), [&](std::size_t i) { return run.visit(browser, i); });
    std::optional<FoundFailure> found = found_failure(run, visits);
    // The output is complete once the browser has finished; if finishing fails, that failure is
    // returned and the found one is dropped.
    const BrowserRunOutput output = TRY(browser.finish());
    const std::uint64_t duration_ms = elapsed_ms(started);
    return EndedRun{
        .end = {.found = std::move(found),
                .stderr_bytes = output.stderr_bytes,
                .browser = browser_end(output),
                .submission = reported_submission(output, run.expected_submission_digest),
                .workspace = workspace_after(run)},
        .browser_origin = std::move(sandbox->origin),
        .duration_ms = duration_ms};
}

} // namespace kelvanor
