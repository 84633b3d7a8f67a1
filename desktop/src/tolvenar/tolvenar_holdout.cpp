/*
 * Judges a submission in a sandboxed browser against the private seeds of the hidden suite and, if
 * it passes, returns a proof. The run goes through a fresh folder, one browser shared by three
 * viewport visits, and a final judgement that weighs what the visits found against how the process
 * ended. The proof is built only after that judgement and is checked against the suite before it
 * is returned. A failure whose culprit is unproven leads to a second evaluation on a control
 * folder, which helps settle whose fault it was.
 */
#include "tolvenar/tolvenar_holdout.hpp"

#include "core/canonical_json.hpp"
#include "core/console_text.hpp"
#include "core/random_id.hpp"
#include "core/scope_guard.hpp"
#include "core/sha256.hpp"
#include "platform/folder_tree.hpp"
#include "platform/state_file.hpp"
#include "run_road/sandbox_profile.hpp"
#include "tolvenar/tolvenar_board_drawing.hpp"
#include "tolvenar/tolvenar_browser_game.hpp"
#include "tolvenar/tolvenar_browser_late_check.hpp"
#include "tolvenar/tolvenar_browser_launch.hpp"
#include "tolvenar/tolvenar_control_run.hpp"
#include "tolvenar/tolvenar_devtools.hpp"
#include "tolvenar/tolvenar_holdout_checks.hpp"
#include "tolvenar/tolvenar_holdout_proof.hpp"
#include "tolvenar/tolvenar_markers.hpp"
#include "tolvenar/tolvenar_refusal_words.hpp"
#include "tolvenar/tolvenar_viewports_at_once.hpp"

#include <algorithm>
#include <array>
#include <chrono>

namespace kelvanor {

namespace {

// One budget for the whole browser run, not for each viewport: the deadline is counted from before
// the sandbox command is built.
constexpr auto kHoldoutLimit = std::chrono::seconds(55);

struct HoldoutViewport {
    const char* label;
    int width;
    int height;
    // How many checks run_holdout_checks must report for this viewport. Another number is a
    // failure even if each check that ran has passed, so this table must change together with the
    // checks.
    int expected_count;
};
constexpr std::array<HoldoutViewport, 3> kViewports = {{
    {"desktop", 1440, 900, 4},
    {"android-portrait", 390, 844, 1},
    {"android-landscape", 844, 390, 1},
}};

// The folder the sandbox shows at /evaluation: fresh, empty and read-only,
// as the visible gate's.
constexpr std::string_view kBrowserView = "hidden-evaluation/browser";

bool hex64_any_case(std::string_view text) {
    return is_sha256_hex(std::string(text)).has_value();
}

// The refusal with the evaluator's own words for it.
std::unexpected<JudgeFailure> refused(JudgeFailure failure, std::string text) {
    failure.text = std::move(text);
    return std::unexpected(std::move(failure));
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
    // A failed check of the game gives two words, such as checks_failed_desktop followed by the
    // check's own code. A page error, or a failure that is not the game's, gives one, its code
    // with the viewport as suffix.
    if (failure.culprit != Culprit::game || failure.code == JudgeCode::page_error) {
        return {word + suffix};
    }
    return {"checks_failed" + suffix, word};
}

} // namespace

std::string holdout_viewport_refusal(const JudgeFailure& failure, std::string_view viewport) {
    const std::vector<std::string> words = viewport_refusal_words(failure, viewport);
    return words.size() == 1 ? words[0] : words[0] + " " + words[1];
}

// Decides from the collected facts alone, and the order of the tests is the rule. The evaluator's
// own faults come first, since a finding from a broken sandbox proves nothing about the game. Then
// come the failure a visit found, a bad end of the process and last the write test.
Judged<void> judge_holdout_end(const HoldoutEnd& end) {
    // Output that cannot be decoded counts as empty text here, so no script refusal is found in
    // it.
    const std::string script_text = decode_process_output(end.stderr_bytes).value_or("");
    const auto own_words = [&] {
        return worded_refusal(kHoldoutRefusal, quoted_output(end.stderr_bytes), end.timed_out);
    };
    // The failure found, quoted with its viewport.
    const auto found_words = [&](bool timed_out) {
        // Reads end.failure without a test, so it may be called only where a failure is known to
        // exist.
        RefusalQuote quote{std::nullopt, viewport_refusal_words(*end.failure, end.viewport)};
        // The prefix goes on the first word only, as in hidden_error=checks_failed_desktop.
        quote.words.front().insert(0, "hidden_error=");
        return worded_refusal(kHoldoutRefusal, quote, timed_out);
    };
    // What the sandbox's own script refused, and a report that does not
    // name this run's submission, are the evaluator's.
    if (script_text.find("hidden_error=") != std::string::npos) {
        return refused({JudgeCode::sandbox_refused, Culprit::evaluator, {}}, own_words());
    }
    if (!end.submission_reported) {
        return refused({JudgeCode::sandbox_markers_missing, Culprit::evaluator, {}}, own_words());
    }
    // A check the game failed stands whatever the browser did after it.
    if (end.failure && end.failure->culprit == Culprit::game) {
        // False even if the run timed out: the failed check is the reason, and the wording must
        // not blame the time limit.
        return refused(*end.failure, found_words(false));
    }
    if (end.failure) {
        return refused(*end.failure, found_words(end.timed_out));
    }
    if (end.timed_out || end.exit_code != 0) {
        // Nothing was found, yet the browser ended badly, which either side may have caused. The
        // culprit unproven is what makes run_hidden_holdout_evaluator start a control run.
        return refused({JudgeCode::browser_exit_failed, Culprit::unproven, {}}, own_words());
    }
    // The file exists only if a write into the submission's workspace succeeded, so the mount was
    // not read-only.
    if (end.write_test_left) {
        return refused({JudgeCode::submission_writable, Culprit::evaluator, {}}, own_words());
    }
    return {};
}

namespace {

// One viewport's private checks, the count that viewport's, the drawing
// followed, then the look half an hour later.
Judged<void> visit_viewport(DevtoolsBrowser& browser, const HoldoutViewport& v,
                            const std::vector<std::uint64_t>& seeds) {
    const BrowserViewport viewport{v.label, v.width, v.height};
    DevtoolsPage page =
        TRY(browser.open_page({.url = std::string(kEvaluatedPageUrl), .viewport = viewport}));
    BrowserGame game = TRY(BrowserGame::attach(page));
    const int count = TRY(run_holdout_checks(game, viewport, seeds));
    if (count != v.expected_count) {
        return judge_failure(JudgeCode::check_count);
    }
    // The holdout sends no input: the API draws what the board must show.
    TRY(run_drawing_check(page, game, seeds[0], [&](const GamePath& path) -> Judged<void> {
        TRY(game.answer(game.apply_path(path.color, cells_value(path.cells)),
                        JudgeCode::api_threw));
        return {};
    }));
    // Comes last because it looks at the page after the earlier checks have run. It has its own
    // codes, so a board or API that disappears later is told apart from one that was missing at
    // the start.
    TRY(run_late_check(page, game, viewport,
                       {.board = JudgeCode::late_hidden_board_missing,
                        .api = JudgeCode::late_hidden_api_missing}));
    return page.close();
}

Judged<ordered_json> evaluate_holdout(const std::filesystem::path& run_folder,
                                      std::string_view expected_submission_digest,
                                      const HiddenSuiteRunInputs& suite,
                                      const HoldoutSetup& setup) {
    // Refuses unusable material before anything is created on disk, so this return has nothing to
    // clean up.
    if (expected_submission_digest.size() != 64 || !hex64_any_case(expected_submission_digest) ||
        !hex64_any_case(suite.suite_digest) || !hex64_any_case(suite.receipt_digest) ||
        suite.hidden_seeds.size() < 3 || suite.private_checks_total != 5) {
        return judge_failure(JudgeCode::holdout_material_invalid,
                             "Materiel holdout Tolvenar invalide.");
    }
    const auto folder = run_folder / "hidden-evaluation";
    // Anything at the name, a link included, is left alone: the run owns a
    // fresh folder or none.
    const auto existing = tree_entry_kind(folder);
    // A name that cannot be examined is treated like one that is taken.
    if (!existing || *existing) {
        return judge_failure(JudgeCode::holdout_folder_not_fresh,
                             "Le dossier holdout Tolvenar doit etre neuf.");
    }
    // The guard that removes the folder is set only after this step, so a refusal here does not
    // delete a folder this run did not create.
    TRY(evaluator_step("Creation du holdout Tolvenar impossible: ",
                       create_private_folder(folder, ExistingFolder::refuse)));
    // Removed on every return once it exists.
    const ScopeGuard removal([&] { (void)remove_tree(folder); });

    // The attestation token never leaves this process: the proof carries its
    // digest, for a run the program itself judged.
    const std::string attestation_digest = sha256_hex(random_hex_token());
    TRY(evaluator_step("Creation du holdout Tolvenar impossible: ",
                       create_private_folder(run_folder / kBrowserView, ExistingFolder::refuse)));

    const auto started = std::chrono::steady_clock::now();
    auto sandbox = browser_sandbox_command(
        run_folder / "workspace", run_folder / kBrowserView, SandboxBind::Access::read_only,
        evaluator_inner_script("hidden_error", 131072, ".kelvanor-hidden-write-test"),
        setup.search_path);
    // A sandbox that cannot be built is the evaluator's fault, so it is reported at once, with the
    // missing tool in its words and no control run.
    if (!sandbox) {
        const JudgeCode code = sandbox_unavailable_judge_code(sandbox.error());
        return refused({code, Culprit::evaluator, {}},
                       worded_refusal(kHoldoutRefusal, {.missing_tool = code, .words = {}}, false));
    }
    // Only the command is moved out; sandbox->origin is still needed for the proof. The browser is
    // declared after the folder's guard, so it is destroyed before the folder is removed.
    auto browser = TRY(DevtoolsBrowser::start(std::move(sandbox->command),
                                              "evaluateur holdout du candidat Ollama",
                                              started + kHoldoutLimit));
    // The visits share one browser and its deadline. Each result keeps the index of its viewport,
    // which the lookup of the label below depends on.
    const auto visits = visit_viewports_at_once(kViewports.size(), [&](std::size_t i) {
        return visit_viewport(browser, kViewports[i], suite.hidden_seeds);
    });
    std::optional<JudgeFailure> failure;
    std::string_view failed_viewport;
    // Several visits may fail, but one failure is reported. The same index selects the error and
    // the viewport label; with no failure the label stays empty.
    if (const auto telling = telling_failure(visits)) {
        failure = visits[*telling].error();
        failed_viewport = kViewports[*telling].label;
    }
    // Called even when a visit has failed, because the judgement also needs the error output, the
    // exit code and the reported submission.
    const BrowserRunOutput out = TRY(browser.finish());
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);

    // The script names the submission it found before the browser starts.
    const MarkerMap reported =
        parse_tolvenar_marker_lines(decode_process_output(out.stdout_bytes).value_or(""));
    // Looked up after the browser has finished. The name must match the one given to
    // evaluator_inner_script above.
    const auto write_test =
        tree_entry_kind(run_folder / "workspace" / ".kelvanor-hidden-write-test");
    TRY(judge_holdout_end({.failure = failure,
                           .viewport = std::string(failed_viewport),
                           .stderr_bytes = out.stderr_bytes,
                           .timed_out = out.timed_out,
                           .exit_code = out.exit_code,
                           .submission_reported = marker_value(reported, "submission_digest") ==
                                                  expected_submission_digest,
                           .write_test_left = write_test && *write_test}));
    const ordered_json proof = build_holdout_proof(
        {sandbox->origin, static_cast<std::uint64_t>(duration.count()), attestation_digest}, suite,
        expected_submission_digest);
    // The check takes plain json, so the proof is parsed again from its text, while the ordered
    // form is what the caller gets.
    TRY(evaluator_step(check_holdout_proof_against_vault(json::parse(proof.dump()),
                                                         expected_submission_digest, suite)));
    return proof;
}

} // namespace

Judged<ordered_json> run_hidden_holdout_evaluator(const std::filesystem::path& run_folder,
                                                  std::string_view expected_submission_digest,
                                                  const HiddenSuiteRunInputs& suite,
                                                  const HoldoutSetup& setup) {
    auto verdict = evaluate_holdout(run_folder, expected_submission_digest, suite, setup);
    // A pass, or a failure with a known culprit, is final. Only an unproven one is worth the time
    // of a second run.
    if (verdict || verdict.error().culprit != Culprit::unproven) {
        return verdict;
    }
    return std::unexpected(settle_by_control_run(
        std::move(verdict).error(), run_folder,
        [&](const std::filesystem::path& control, std::string_view digest) {
            // Calls evaluate_holdout and not this function, so an unproven control run cannot
            // start another. The control has its own folder and digest but the same suite and
            // setup, and only whether it passed is used.
            return evaluate_holdout(control, digest, suite, setup).has_value();
        }));
}

} // namespace kelvanor
