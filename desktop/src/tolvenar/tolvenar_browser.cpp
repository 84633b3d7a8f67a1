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
#include "tolvenar/tolvenar_refusal_words.hpp"
#include "tolvenar/tolvenar_viewports_at_once.hpp"

#include <chrono>
#include <optional>
#include <vector>

namespace kelvanor {
namespace {

constexpr auto kRunLimit = std::chrono::seconds(55);
// The seed of the return visit's new game.
constexpr std::uint64_t kReturnSeed = 17011;

// The folder the sandbox shows at /evaluation: fresh, empty and read-only,
// as the holdout's.
constexpr std::string_view kBrowserView = "evaluation/browser";

// Only the script's own refusal lines reach a message: anything else on
// standard error (bubblewrap's or the shell's words) may carry text the
// page chose.
RefusalQuote script_codes(std::string_view stderr_bytes) {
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
    return quoted_output(codes);
}

// A check the game failed is quoted after the gate's own word; what else it
// did (a navigation, output past the caps) and what the browser did are
// quoted as they are.
void quote_failure(RefusalQuote& quote, const JudgeFailure& failure) {
    if (failure.culprit == Culprit::game && failure.code != JudgeCode::page_error) {
        quote.words.emplace_back("browser_error=gameplay_checks_failed");
    }
    quote.words.push_back("browser_error=" + std::string(judge_code_word(failure.code)));
}

RefusalQuote failure_quote(const std::optional<JudgeFailure>& failure) {
    RefusalQuote quote;
    if (failure) {
        quote_failure(quote, *failure);
    }
    return quote;
}

// The failure with the gate's own words for it.
std::unexpected<JudgeFailure> refusal(JudgeFailure failure, const RefusalQuote& quote,
                                      bool timed_out) {
    failure.text = worded_refusal(kVisibleRefusal, quote, timed_out);
    return std::unexpected(std::move(failure));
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
    TRY(run_late_check(
        page, game, viewport,
        {.board = JudgeCode::late_board_missing, .api = JudgeCode::late_api_missing}));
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
        const JudgeCode code = sandbox_unavailable_judge_code(sandbox.error());
        return refusal({code, Culprit::evaluator, {}}, {.missing_tool = code, .words = {}}, false);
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
            return judge_failure(JudgeCode::evaluation_write_failed,
                                 "Ecriture de la preuve navigateur impossible: " +
                                     written.error().message());
        }
    }

    // The sandbox's own script refused before the game ran: a tool is
    // missing, the sandbox does not isolate, or the workspace is not the run's.
    RefusalQuote codes = script_codes(output.stderr_bytes);
    if (!codes.words.empty()) {
        if (failure) {
            quote_failure(codes, *failure);
        }
        return refusal({JudgeCode::sandbox_refused, Culprit::evaluator, {}}, codes,
                       output.timed_out);
    }
    // The script names the submission it found before the browser starts: a
    // sandbox that ran another one is the evaluator's, whatever the page did.
    const MarkerMap reported =
        parse_tolvenar_marker_lines(decode_process_output(output.stdout_bytes).value_or(""));
    if (marker_value(reported, "submission_digest") != expected_submission_digest) {
        return refusal({JudgeCode::sandbox_markers_missing, Culprit::evaluator, {}},
                       failure_quote(failure), output.timed_out);
    }
    if (failure) {
        return refusal(*failure, failure_quote(failure),
                       output.timed_out || failure->code == JudgeCode::browser_timeout);
    }
    // A browser that ended badly after every check passed is unproven; a
    // workspace the page could write is the sandbox's.
    if (output.timed_out || output.exit_code != 0) {
        return refusal({JudgeCode::browser_exit_failed, Culprit::unproven, {}}, {},
                       output.timed_out);
    }
    const auto write_test = inspect_path(run_folder / "workspace" / ".kelvanor-browser-write-test");
    if (write_test && write_test->kind != PathKind::absent) {
        return refusal({JudgeCode::sandbox_markers_missing, Culprit::evaluator, {}}, {}, false);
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
    nlohmann::json evidence = build_browser_evidence(sandbox->origin, duration_ms, screenshots,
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
