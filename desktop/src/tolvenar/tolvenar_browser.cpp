#include "tolvenar/tolvenar_browser.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/file_io.hpp"
#include "run_road/sandbox_profile.hpp"
#include "tolvenar/tolvenar_browser_evidence.hpp"
#include "tolvenar/tolvenar_browser_game.hpp"
#include "tolvenar/tolvenar_browser_gameplay.hpp"
#include "tolvenar/tolvenar_browser_late_check.hpp"
#include "tolvenar/tolvenar_browser_launch.hpp"
#include "tolvenar/tolvenar_browser_return_visit.hpp"
#include "tolvenar/tolvenar_control_run.hpp"
#include "tolvenar/tolvenar_devtools.hpp"
#include "tolvenar/tolvenar_markers.hpp"
#include "tolvenar/tolvenar_viewports_at_once.hpp"

#include <chrono>
#include <optional>
#include <vector>

namespace kelvanor {
namespace {

constexpr std::string_view kLabel = "L'evaluateur navigateur Tolvenar";
constexpr auto kRunLimit = std::chrono::seconds(55);
// The seed of the return visit's new game.
constexpr std::uint64_t kReturnSeed = 17011;

// The folder the sandbox shows at /evaluation: fresh, empty and read-only,
// as the holdout's.
constexpr std::string_view kBrowserView = "evaluation/browser";

// The lines the program adds after a sandbox that ended well, last, so
// that nothing the sandbox printed before them stands for them.
std::string after_lines(int exit_code, std::string_view origin) {
    if (exit_code != 0) {
        return "";
    }
    return "browser_marker=tolvenar-visible-browser-evaluator-ok\n"
           "browser_family=chromium\n"
           "browser_origin=" +
           std::string(origin) +
           "\n"
           "viewports_total=3\n"
           "seeds_total=3\n"
           "input_modes_total=3\n"
           "checks_per_viewport=13\n"
           "screenshots_total=3\n"
           "readonly_verified=true\n";
}

// Only the script's own refusal lines reach a message: anything else on
// standard error (bubblewrap's or the shell's words) may carry text the
// page chose.
std::string script_codes(std::string_view stderr_bytes) {
    const std::string text = decode_process_output(stderr_bytes).value_or(std::string());
    std::string codes;
    for (std::string_view line : split_text_lines(text)) {
        line = trim_white_space(line);
        if (line.starts_with("browser_error=") &&
            line.find_first_of(" \t") == std::string_view::npos) {
            codes += line;
            codes += '\n';
        }
    }
    return codes;
}

// The failure worded as the user reads it: the codes after the label.
std::unexpected<JudgeFailure> refusal(JudgeFailure failure, std::string_view codes,
                                      bool timed_out) {
    failure.text = browser_failure_message(kLabel, codes, timed_out);
    return std::unexpected(std::move(failure));
}

// A check the game failed is named after the gate's own code; what else it
// did (a navigation, output past the caps) and what the browser did are
// named as they are.
std::string failure_lines(const JudgeFailure& failure) {
    const bool check = failure.culprit == Culprit::game && failure.code != "page_error";
    return "browser_error=" + (check ? "gameplay_checks_failed\nbrowser_error=" : std::string()) +
           failure.code + "\n";
}

IoResult<void> write_evaluation_file(const std::filesystem::path& path, std::string_view bytes) {
    const auto fd = TRY(open_regular_file(path, FileAccess::write_fresh));
    return write_all(fd, bytes);
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point started) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started)
                                          .count());
}

// What one viewport leaves for the reader of the run folder.
struct ViewportRecord {
    std::string label;
    std::optional<std::string> dom;
    std::string screenshot_png;
};

// The thirteen checks at one viewport, the DOM and the screenshot of the
// state they left, at the desktop a return visit, then the look half an
// hour later.
Judged<ViewportRecord> visit_viewport(DevtoolsBrowser& browser, const GameplayViewport& v) {
    const BrowserViewport viewport{std::string(v.label), static_cast<int>(v.width),
                                   static_cast<int>(v.height)};
    DevtoolsPage page =
        TRY(browser.open_page({.url = std::string(kEvaluatedPageUrl), .viewport = viewport}));
    BrowserGame game = TRY(BrowserGame::attach(page));
    TRY(run_visible_gameplay_checks(page, game, viewport));
    ViewportRecord record{viewport.label, TRY(page.dom()), TRY(page.screenshot())};
    // A player comes back to the desktop page: its storage is what this
    // visit left. The late look is then the returning visit's.
    if (viewport.label == "desktop") {
        game = TRY(run_return_visit(page, viewport, kReturnSeed));
    }
    TRY(run_late_check(page, game, viewport,
                       {.board = "late_board_missing", .api = "late_api_missing"}));
    TRY(page.close());
    return record;
}

Judged<nlohmann::json> evaluate_visible(const std::filesystem::path& run_folder,
                                        std::string_view expected_submission_digest) {
    const std::filesystem::path evaluation = run_folder / "evaluation";
    TRY(evaluator_step("Ecriture de la preuve navigateur impossible: ",
                       make_new_folder(run_folder / kBrowserView)));

    const auto started = std::chrono::steady_clock::now();
    const std::string inner =
        evaluator_inner_script("browser_error", 16384, ".kelvanor-browser-write-test");
    auto sandbox = browser_sandbox_command(run_folder / "workspace", run_folder / kBrowserView,
                                           SandboxBind::Access::read_only, inner);
    if (!sandbox) {
        const std::string code(sandbox_unavailable_code(sandbox.error()));
        return refusal({code, Culprit::evaluator, {}}, "browser_error=" + code + "\n", false);
    }
    DevtoolsBrowser browser = TRY(DevtoolsBrowser::start(std::move(sandbox->command),
                                                         "evaluateur navigateur du candidat Ollama",
                                                         started + kRunLimit));

    // Nothing is written where the sandbox reads while the browser runs: the
    // records wait in memory for its end.
    std::vector<ViewportRecord> records;
    auto visits = visit_viewports_at_once(kGameplayViewports.size(), [&](std::size_t i) {
        return visit_viewport(browser, kGameplayViewports[i]);
    });
    std::optional<JudgeFailure> failure;
    if (const auto telling = telling_failure(visits)) {
        failure = visits[*telling].error();
    }
    for (auto& record : visits) {
        if (record) {
            records.push_back(std::move(*record));
        }
    }
    const BrowserRunOutput output = TRY(browser.finish());
    const std::uint64_t duration_ms = elapsed_ms(started);

    for (const ViewportRecord& record : records) {
        // For the reader of the run folder; they decide nothing but the
        // screenshots' check below.
        if (record.dom) {
            (void)write_evaluation_file(evaluation / (record.label + ".dom"), *record.dom);
        }
        auto written =
            write_evaluation_file(evaluation / (record.label + ".png"), record.screenshot_png);
        if (!written) {
            return evaluator_failure("evaluation_write_failed",
                                     "Ecriture de la preuve navigateur impossible: " +
                                         written.error().message());
        }
    }

    // The sandbox's own script refused before the game ran: a tool is
    // missing, the sandbox does not isolate, or the workspace is not the run's.
    const std::string codes = script_codes(output.stderr_bytes);
    if (!codes.empty()) {
        return refusal({"sandbox_refused", Culprit::evaluator, {}},
                       codes + (failure ? failure_lines(*failure) : ""), output.timed_out);
    }
    const MarkerMap markers =
        parse_tolvenar_marker_lines(decode_process_output(output.stdout_bytes).value_or("") +
                                    after_lines(output.exit_code, sandbox->origin));
    // The script names the submission it found before the browser starts: a
    // sandbox that ran another one is the evaluator's, whatever the page did.
    if (marker_value(markers, "submission_digest") != expected_submission_digest) {
        return refusal({"sandbox_markers_missing", Culprit::evaluator, {}},
                       failure ? failure_lines(*failure) : "", output.timed_out);
    }
    if (failure) {
        return refusal(*failure, failure_lines(*failure),
                       output.timed_out || failure->code == "browser_timeout");
    }
    const auto write_test = inspect_path(run_folder / "workspace" / ".kelvanor-browser-write-test");
    const bool accepted =
        !output.timed_out && output.exit_code == 0 &&
        marker_value(markers, "browser_marker") == "tolvenar-visible-browser-evaluator-ok" &&
        marker_value(markers, "browser_family") == "chromium" &&
        (marker_value(markers, "browser_origin") == "playwright_cache" ||
         marker_value(markers, "browser_origin") == "system") &&
        marker_value(markers, "submission_digest") == expected_submission_digest &&
        marker_value(markers, "viewports_total") == "3" &&
        marker_value(markers, "seeds_total") == "3" &&
        marker_value(markers, "input_modes_total") == "3" &&
        marker_value(markers, "checks_per_viewport") == std::to_string(kVisibleChecksPerViewport) &&
        marker_value(markers, "screenshots_total") == "3" &&
        marker_value(markers, "readonly_verified") == "true" && records.size() == 3 &&
        !(write_test && write_test->kind != PathKind::absent);
    if (!accepted) {
        // A browser that ended badly after every check passed is unproven;
        // markers that do not name this run's submission are the sandbox's.
        const bool ended_badly = output.timed_out || output.exit_code != 0;
        return refusal({ended_badly ? "browser_exit_failed" : "sandbox_markers_missing",
                        ended_badly ? Culprit::unproven : Culprit::evaluator,
                        {}},
                       "", output.timed_out);
    }
    TRY(evaluator_step("Ecriture de la preuve navigateur impossible: ",
                       write_evaluation_file(evaluation / "browser-submission.sha256",
                                             std::string(expected_submission_digest) + "\n")));

    std::array<BrowserScreenshot, 3> screenshots;
    for (std::size_t i = 0; i < kGameplayViewports.size(); ++i) {
        const GameplayViewport& viewport = kGameplayViewports[i];
        screenshots[i] = TRY(evaluator_step(
            check_browser_screenshot(evaluation / (std::string(viewport.label) + ".png"),
                                     viewport.label, viewport.width, viewport.height)));
    }
    nlohmann::json evidence =
        build_browser_evidence(marker_value(markers, "browser_origin"), duration_ms, screenshots,
                               expected_submission_digest);
    TRY(evaluator_step(validate_tolvenar_browser_evidence(evidence, expected_submission_digest)));
    return evidence;
}

} // namespace

Judged<nlohmann::json>
run_tolvenar_visible_browser_evaluator(const std::filesystem::path& run_folder,
                                       std::string_view expected_submission_digest) {
    auto verdict = evaluate_visible(run_folder, expected_submission_digest);
    if (verdict || verdict.error().culprit != Culprit::unproven) {
        return verdict;
    }
    return std::unexpected(
        settle_by_control_run(std::move(verdict).error(), run_folder,
                              [](const std::filesystem::path& control, std::string_view digest) {
                                  return evaluate_visible(control, digest).has_value();
                              }));
}

} // namespace kelvanor
