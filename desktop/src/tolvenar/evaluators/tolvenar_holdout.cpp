/*
 * Replays a suite's private checks on a submission at three viewports and answers with a JSON
 * proof or a worded refusal. evaluate_holdout tests its inputs, makes a fresh folder, describes
 * the run in an EvaluatorRun and hands it to run_evaluator_browser, which calls back into
 * visit_viewport for a viewport's index. The run's end is judged before a proof is built, and the
 * proof is checked against the suite before it is returned. The viewport table and the wording
 * constant are shared: the first ties labels to visits, the second serves both the run's
 * description and judge_holdout_end.
 */
#include "tolvenar/evaluators/tolvenar_holdout.hpp"

#include "core/canonical_json.hpp"
#include "core/console_text.hpp"
#include "core/random_id.hpp"
#include "core/scope_guard.hpp"
#include "core/sha256.hpp"
#include "platform/folder_tree.hpp"
#include "tolvenar/checks/tolvenar_board_drawing.hpp"
#include "tolvenar/checks/tolvenar_browser_game.hpp"
#include "tolvenar/checks/tolvenar_browser_late_check.hpp"
#include "tolvenar/checks/tolvenar_holdout_checks.hpp"
#include "tolvenar/driver/tolvenar_browser_launch.hpp"
#include "tolvenar/driver/tolvenar_devtools.hpp"
#include "tolvenar/evaluators/tolvenar_control_run.hpp"
#include "tolvenar/evaluators/tolvenar_evaluator.hpp"
#include "tolvenar/evaluators/tolvenar_holdout_proof.hpp"
#include "tolvenar/evaluators/tolvenar_refusal_words.hpp"

#include <array>
#include <chrono>

namespace kelvanor {

namespace {

// The proof accepts a duration_ms of at most 60000, so 55 seconds leaves 5000 ms of margin; move
// the two together, or a run that passed may be refused at its proof.
constexpr auto kHoldoutLimit = std::chrono::seconds(55);

struct HoldoutViewport {
    const char* label;
    int width;
    int height;
    // The number of checks run_holdout_checks must report for this viewport, compared in
    // visit_viewport.
    int expected_count;
};
// The proof states three viewports as a constant and its validator demands that number, so a row
// added or removed here must change both.
constexpr std::array<HoldoutViewport, 3> kViewports = {{
    {"desktop", 1440, 900, 4},
    {"android-portrait", 390, 844, 1},
    {"android-landscape", 844, 390, 1},
}};

// The folder the sandbox shows at /evaluation: fresh, empty and read-only,
// as the visible gate's.
constexpr std::string_view kBrowserView = "hidden-evaluation/browser";
// Serves both folder steps: the run's own folder, and the browser view through folder_failed.
constexpr std::string_view kCreationFailed = "Creation du holdout Tolvenar impossible: ";

bool hex64_any_case(std::string_view text) {
    return is_sha256_hex(std::string(text)).has_value();
}

} // namespace

std::string random_hex_token() {
    return random_id("", 16);
}

namespace {

// The refusal's words: its kind with the viewport, then the check's code
// for a check the game failed.
std::vector<std::string> viewport_refusal_words(const JudgeFailure& failure,
                                                std::string_view viewport) {
    const std::string suffix = "_" + std::string(viewport);
    const std::string word(judge_code_word(failure.code));
    // A page error stays a single word even when the game is the culprit, because it is not one of
    // the suite's checks: at desktop it keeps its own code with "_desktop" instead of following
    // "checks_failed_desktop".
    if (failure.culprit != Culprit::game || failure.code == JudgeCode::page_error) {
        return {word + suffix};
    }
    return {"checks_failed" + suffix, word};
}

} // namespace

std::string holdout_viewport_refusal(const JudgeFailure& failure, std::string_view viewport) {
    const std::vector<std::string> words = viewport_refusal_words(failure, viewport);
    // Relies on the helper giving one or two words; a third would be dropped here.
    return words.size() == 1 ? words[0] : words[0] + " " + words[1];
}

namespace {

// The holdout's refusals of the end quote the sandbox's own output.
RefusalQuote own_quote(const RunEnd& end) {
    return quoted_output(end.stderr_bytes);
}

// The script's refusal key anywhere in the sandbox's output.
std::optional<RefusalQuote> script_refusal(const RunEnd& end) {
    // Output that cannot be decoded counts as holding no refusal, and judge_run_end goes on to its
    // next question.
    const std::string script_text = decode_process_output(end.stderr_bytes).value_or("");
    // The key must stay the error_key given to the run, followed by "=". A match outranks any
    // failure the viewports found, since judge_run_end asks this first.
    if (script_text.find("hidden_error=") == std::string::npos) {
        return std::nullopt;
    }
    return own_quote(end);
}

// The failure found, quoted with its viewport.
RefusalQuote found_quote(const FoundFailure& found) {
    RefusalQuote quote{std::nullopt, viewport_refusal_words(found.failure, found.viewport)};
    // front() needs at least one word, which viewport_refusal_words gives on both of its paths. A
    // clipped board at android-portrait becomes "hidden_error=checks_failed_android-portrait" and
    // "mobile_board_clipped".
    quote.words.front().insert(0, "hidden_error=");
    return quote;
}

// A check the game failed stands whatever the browser did after it.
TimeLimit found_time_limit(const FoundFailure& found, BrowserEnd browser) {
    // Only a failure that is not the game's can read as the time limit. With a timed-out browser,
    // a failure charged to the game still gives kept, while one charged elsewhere gives reached.
    return found.failure.culprit != Culprit::game && browser == BrowserEnd::timed_out
               ? TimeLimit::reached
               : TimeLimit::kept;
}

// Filled by position in the order of EndWording's members. judge_run_end uses the pointers without
// a null test, so none may be left out.
constexpr EndWording kHoldoutEnd{&kHoldoutRefusal, script_refusal, own_quote, found_quote,
                                 found_time_limit};

} // namespace

Judged<void> judge_holdout_end(const RunEnd& end) {
    return judge_run_end(end, kHoldoutEnd);
}

namespace {

// One viewport's private checks, the count that viewport's, the drawing
// followed, then the look half an hour later.
Judged<void> visit_viewport(DevtoolsBrowser& browser, const HoldoutViewport& v,
                            const std::vector<std::uint64_t>& seeds) {
    // The steps share one page and run in order; a failing TRY ends the visit there, so the
    // explicit close is reached only after the others passed.
    const BrowserViewport viewport{v.label, v.width, v.height};
    DevtoolsPage page =
        TRY(browser.open_page({.url = std::string(kEvaluatedPageUrl), .viewport = viewport}));
    BrowserGame game = TRY(BrowserGame::attach(page));
    const int count = TRY(run_holdout_checks(game, viewport, seeds));
    // Catches checks that were skipped without failing: desktop reporting 3 instead of 4 is
    // refused although no check complained.
    if (count != v.expected_count) {
        return judge_failure(JudgeCode::check_count);
    }
    // The holdout sends no input: the API draws what the board must show.
    TRY(run_drawing_check(page, game, seeds[0], [&](const GamePath& path) -> Judged<void> {
        // Only whether the call succeeded matters to the drawing check; the answer's content is
        // dropped.
        TRY(game.answer(game.apply_path(path.color, cells_value(path.cells)),
                        JudgeCode::api_threw));
        return {};
    }));
    // Separate codes let the refusal tell a lost board from a lost API.
    TRY(run_late_check(page, game, viewport,
                       {.board = JudgeCode::late_hidden_board_missing,
                        .api = JudgeCode::late_hidden_api_missing}));
    return page.close();
}

// Runs before the disk is touched, so bad material leaves no folder behind. The minimum of three
// seeds also makes seeds[0] valid in visit_viewport.
Judged<void> check_material(std::string_view expected_submission_digest,
                            const HiddenSuiteRunInputs& suite) {
    if (expected_submission_digest.size() != 64 || !hex64_any_case(expected_submission_digest) ||
        !hex64_any_case(suite.suite_digest) || !hex64_any_case(suite.receipt_digest) ||
        suite.hidden_seeds.size() < 3 || suite.private_checks_total != 5) {
        return judge_failure(JudgeCode::holdout_material_invalid,
                             "Materiel holdout Tolvenar invalide.");
    }
    return {};
}

Judged<ordered_json> evaluate_holdout(const std::filesystem::path& run_folder,
                                      std::string_view expected_submission_digest,
                                      const HiddenSuiteRunInputs& suite,
                                      const HoldoutSetup& setup) {
    TRY(check_material(expected_submission_digest, suite));
    // This name must remain the first part of kBrowserView. If only one changed, the view would
    // lie outside the folder that the guard removes.
    const auto folder = run_folder / "hidden-evaluation";
    // Anything at the name, a link included, is left alone: the run owns a
    // fresh folder or none.
    const auto existing = tree_entry_kind(folder);
    // Two cases refuse: the look itself failed, or it found an entry. Only a look that succeeded
    // and found nothing goes on.
    if (!existing || *existing) {
        return judge_failure(JudgeCode::holdout_folder_not_fresh,
                             "Le dossier holdout Tolvenar doit etre neuf.");
    }
    // Refuses a folder that appeared since the look above. The removal guard comes after this
    // step, so neither refusal deletes what was already there.
    TRY(evaluator_step(kCreationFailed, create_private_folder(folder, ExistingFolder::refuse)));
    // Removed on every return once it exists.
    const ScopeGuard removal([&] { (void)remove_tree(folder); });

    // The attestation token never leaves this process: the proof carries its
    // digest, for a run the program itself judged.
    const std::string attestation_digest = sha256_hex(random_hex_token());
    // The visit captures suite by reference and several members are views, so this description
    // must not outlive the call.
    EvaluatorRun run{.run_folder = run_folder,
                     .view = kBrowserView,
                     .folder_failed = kCreationFailed,
                     .error_key = "hidden_error",
                     .file_blocks = 131072,
                     .write_test = ".kelvanor-hidden-write-test",
                     .search_path = setup.search_path,
                     .browser_label = "evaluateur holdout du candidat Ollama",
                     .limit = kHoldoutLimit,
                     .expected_submission_digest = expected_submission_digest,
                     .viewports = {},
                     .visit =
                         [&](DevtoolsBrowser& browser, std::size_t i) {
                             return visit_viewport(browser, kViewports[i], suite.hidden_seeds);
                         },
                     .wording = kHoldoutEnd};
    // Keeps the table's order because visit uses the index into this list on kViewports: index 1
    // must be android-portrait, 390 by 844, in both.
    for (const HoldoutViewport& viewport : kViewports) {
        run.viewports.emplace_back(viewport.label);
    }
    const EndedRun ended = TRY(run_evaluator_browser(run));
    // Must precede the proof: run_evaluator_browser can succeed with a failed game in its end, and
    // build_holdout_proof writes succeeded as true regardless.
    TRY(judge_holdout_end(ended.end));
    const ordered_json proof =
        build_holdout_proof({ended.browser_origin, ended.duration_ms, attestation_digest}, suite,
                            expected_submission_digest);
    // The check reads a plain json copy, while the ordered original is returned with its members
    // in the order they were built.
    TRY(evaluator_step(
        check_holdout_proof_against_vault(json(proof), expected_submission_digest, suite)));
    return proof;
}

} // namespace

Judged<ordered_json> run_hidden_holdout_evaluator(const std::filesystem::path& run_folder,
                                                  std::string_view expected_submission_digest,
                                                  const HiddenSuiteRunInputs& suite,
                                                  const HoldoutSetup& setup) {
    return judged_with_control_run(
        run_folder, expected_submission_digest,
        [&](const std::filesystem::path& folder, std::string_view digest) {
            // Uses the callback's folder and digest, not the outer ones, so a control run puts the
            // reference game through the same steps with the same seeds. Using run_folder here
            // would judge the candidate twice.
            return evaluate_holdout(folder, digest, suite, setup);
        });
}

} // namespace kelvanor
