#include "tolvenar/evaluators/tolvenar_browser.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/file_io.hpp"
#include "tolvenar/checks/tolvenar_browser_game.hpp"
#include "tolvenar/checks/tolvenar_browser_gameplay.hpp"
#include "tolvenar/checks/tolvenar_browser_late_check.hpp"
#include "tolvenar/checks/tolvenar_browser_return_visit.hpp"
#include "tolvenar/driver/tolvenar_browser_launch.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "tolvenar/evaluators/tolvenar_control_run.hpp"
#include "tolvenar/evaluators/tolvenar_evaluator.hpp"
#include "tolvenar/evaluators/tolvenar_refusal_words.hpp"

#include <array>
#include <chrono>
#include <iterator>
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
RefusalQuote failure_quote(const FoundFailure& found) {
    const JudgeFailure& failure = found.failure;
    RefusalQuote quote;
    if (failure.culprit == Culprit::game && failure.code != JudgeCode::page_error) {
        quote.words.emplace_back("browser_error=gameplay_checks_failed");
    }
    quote.words.push_back("browser_error=" + std::string(judge_code_word(failure.code)));
    return quote;
}

// The gate's own refusals quote the failure found, never the sandbox's
// output.
RefusalQuote own_quote(const RunEnd& end) {
    return end.found ? failure_quote(*end.found) : RefusalQuote{};
}

// The sandbox's own script refused before the game ran: a tool is missing,
// the sandbox does not isolate, or the workspace is not the run's.
std::optional<RefusalQuote> script_refusal(const RunEnd& end) {
    RefusalQuote codes = script_codes(end.stderr_bytes);
    if (codes.words.empty()) {
        return std::nullopt;
    }
    RefusalQuote found = own_quote(end);
    codes.words.insert(codes.words.end(), std::make_move_iterator(found.words.begin()),
                       std::make_move_iterator(found.words.end()));
    return codes;
}

// A browser that stopped answering reads as the time limit, as a run that
// reached it does, whoever failed.
TimeLimit found_time_limit(const FoundFailure& found, BrowserEnd browser) {
    return time_limit(browser == BrowserEnd::timed_out ||
                      found.failure.code == JudgeCode::browser_timeout);
}

constexpr EndWording kVisibleEnd{&kVisibleRefusal, script_refusal, own_quote, failure_quote,
                                 found_time_limit};

IoResult<void> write_evaluation_file(const std::filesystem::path& path, std::string_view bytes) {
    const auto fd = TRY(open_regular_file(path, FileAccess::write_fresh));
    return write_all(fd, bytes);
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

constexpr std::string_view kWriteFailed = "Ecriture de la preuve navigateur impossible: ";

// For the reader of the run folder, once the browser has ended; they decide
// nothing but the screenshots' check.
Judged<void> write_records(const std::filesystem::path& evaluation,
                           const std::vector<std::optional<ViewportRecord>>& records) {
    for (const auto& record : records) {
        if (!record) {
            continue;
        }
        if (record->dom) {
            (void)write_evaluation_file(evaluation / (record->label + ".dom"), *record->dom);
        }
        auto written =
            write_evaluation_file(evaluation / (record->label + ".png"), record->screenshot_png);
        if (!written) {
            return judge_failure(JudgeCode::evaluation_write_failed,
                                 std::string(kWriteFailed) + written.error().message());
        }
    }
    return {};
}

Judged<nlohmann::json> accepted_evidence(const std::filesystem::path& evaluation,
                                         const EndedRun& run,
                                         std::string_view expected_submission_digest) {
    TRY(evaluator_step(kWriteFailed,
                       write_evaluation_file(evaluation / "browser-submission.sha256",
                                             std::string(expected_submission_digest) + "\n")));
    std::array<BrowserScreenshot, 3> screenshots;
    for (std::size_t i = 0; i < kGameplayViewports.size(); ++i) {
        const GameplayViewport& viewport = kGameplayViewports[i];
        screenshots[i] = TRY(evaluator_step(
            check_browser_screenshot(evaluation / (std::string(viewport.label) + ".png"),
                                     viewport.label, viewport.width, viewport.height)));
    }
    nlohmann::json evidence = build_browser_evidence(run.browser_origin, run.duration_ms,
                                                     screenshots, expected_submission_digest);
    TRY(evaluator_step(validate_tolvenar_browser_evidence(evidence, expected_submission_digest)));
    return evidence;
}

Judged<nlohmann::json> evaluate_visible(const std::filesystem::path& run_folder,
                                        std::string_view expected_submission_digest) {
    // Nothing is written where the sandbox reads while the browser runs: the
    // records wait in memory for its end.
    std::vector<std::optional<ViewportRecord>> records(kGameplayViewports.size());
    EvaluatorRun run{.run_folder = run_folder,
                     .view = kBrowserView,
                     .folder_failed = kWriteFailed,
                     .error_key = "browser_error",
                     .file_blocks = 16384,
                     .write_test = ".kelvanor-browser-write-test",
                     .search_path = std::nullopt,
                     .browser_label = "evaluateur navigateur du candidat Ollama",
                     .limit = kRunLimit,
                     .expected_submission_digest = expected_submission_digest,
                     .viewports = {},
                     .visit = [&](DevtoolsBrowser& browser, std::size_t i) -> Judged<void> {
                         records[i] = TRY(visit_viewport(browser, kGameplayViewports[i]));
                         return {};
                     },
                     .wording = kVisibleEnd};
    for (const GameplayViewport& viewport : kGameplayViewports) {
        run.viewports.emplace_back(viewport.label);
    }
    const EndedRun ended = TRY(run_evaluator_browser(run));
    const std::filesystem::path evaluation = run_folder / "evaluation";
    TRY(write_records(evaluation, records));
    TRY(judge_visible_end(ended.end));
    return accepted_evidence(evaluation, ended, expected_submission_digest);
}

} // namespace

Judged<void> judge_visible_end(const RunEnd& end) {
    return judge_run_end(end, kVisibleEnd);
}

Judged<nlohmann::json>
run_tolvenar_visible_browser_evaluator(const std::filesystem::path& run_folder,
                                       std::string_view expected_submission_digest) {
    return judged_with_control_run(run_folder, expected_submission_digest, evaluate_visible);
}

} // namespace kelvanor
