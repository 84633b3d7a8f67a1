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
#include "tolvenar/tolvenar_viewports_at_once.hpp"

#include <algorithm>
#include <array>
#include <chrono>

namespace kelvanor {

namespace {

constexpr auto kHoldoutLimit = std::chrono::seconds(55);

struct HoldoutViewport {
    const char* label;
    int width;
    int height;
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

// The lines the program adds after a sandbox that ended well, last, so
// that nothing the sandbox printed before them stands for them.
std::string after_lines(std::string_view origin, std::size_t hidden_seeds) {
    return "hidden_marker=tolvenar-hidden-browser-evaluator-ok\n"
           "browser_family=chromium\n"
           "browser_origin=" +
           std::string(origin) +
           "\n"
           "viewports_total=3\n"
           "hidden_seeds_total=" +
           std::to_string(hidden_seeds) +
           "\n"
           "private_checks_total=5\n"
           "readonly_verified=true\n";
}

bool hex64_any_case(std::string_view text) {
    return is_sha256_hex(std::string(text)).has_value();
}

JudgeFailure with_text(JudgeFailure failure, std::string text) {
    failure.text = std::move(text);
    return failure;
}

} // namespace

std::string random_hex_token() {
    return random_id("", 16);
}

std::string hidden_evaluator_error(std::string_view stderr_bytes, bool timed_out) {
    if (timed_out) {
        return "L'evaluateur holdout Tolvenar a depasse son timeout.";
    }
    const std::string text = decode_process_output(stderr_bytes).value_or("");
    if (text.find("chromium_runtime_missing") != std::string::npos) {
        return "Chromium headless manque dans Linux/WSL pour le holdout Tolvenar.";
    }
    if (text.find("bubblewrap_missing") != std::string::npos) {
        return "Bubblewrap manque dans Linux/WSL. Le holdout ne sera pas execute sans isolation.";
    }
    std::string words;
    for (std::string_view word : collect_output_words(text, 24)) {
        words += words.empty() ? "" : " ";
        words += word;
    }
    if (words.empty()) {
        return "L'evaluateur holdout Tolvenar a refuse la soumission.";
    }
    return "L'evaluateur holdout Tolvenar a refuse la soumission: " + words;
}

std::string holdout_viewport_refusal(const JudgeFailure& failure, std::string_view viewport) {
    const std::string suffix = "_" + std::string(viewport);
    if (failure.culprit != Culprit::game || failure.code == "page_error") {
        return failure.code + suffix;
    }
    return "checks_failed" + suffix + " " + failure.code;
}

std::optional<JudgeFailure> holdout_end_refusal(const HoldoutEnd& end) {
    const std::string script_text = decode_process_output(end.stderr_bytes).value_or("");
    const auto own_words = [&] { return hidden_evaluator_error(end.stderr_bytes, end.timed_out); };
    const auto found_words = [&] {
        return hidden_evaluator_error("hidden_error=" + end.refusal, end.timed_out);
    };
    // What the sandbox's own script refused, and markers that do not name
    // this run's submission, are the evaluator's.
    if (script_text.find("hidden_error=") != std::string::npos) {
        return with_text({"sandbox_refused", Culprit::evaluator, {}}, own_words());
    }
    if (!end.markers_hold) {
        return with_text({"sandbox_markers_missing", Culprit::evaluator, {}}, own_words());
    }
    // A check the game failed stands whatever the browser did after it.
    if (end.failure && end.failure->culprit == Culprit::game) {
        return with_text(*end.failure,
                         hidden_evaluator_error("hidden_error=" + end.refusal, false));
    }
    if (end.failure) {
        return with_text(*end.failure, found_words());
    }
    if (end.timed_out || end.exit_code != 0) {
        return with_text({"browser_exit_failed", Culprit::unproven, {}}, own_words());
    }
    if (end.write_test_left) {
        return with_text({"submission_writable", Culprit::evaluator, {}}, own_words());
    }
    return std::nullopt;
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
        return game_failure("check_count");
    }
    // The holdout sends no input: the API draws what the board must show.
    TRY(run_drawing_check(page, game, seeds[0], [&](const GamePath& path) -> Judged<void> {
        TRY(game.answer(game.apply_path(path.color, cells_value(path.cells)), "api_threw"));
        return {};
    }));
    TRY(run_late_check(page, game, viewport,
                       {.board = "late_hidden_board_missing", .api = "late_hidden_api_missing"}));
    return page.close();
}

// The refusal worded as the user reads it.
std::unexpected<JudgeFailure> refused(JudgeFailure failure, std::string text) {
    failure.text = std::move(text);
    return std::unexpected(std::move(failure));
}

Judged<ordered_json> evaluate_holdout(const std::filesystem::path& run_folder,
                                      std::string_view expected_submission_digest,
                                      const HiddenSuiteRunInputs& suite,
                                      const HoldoutSetup& setup) {
    if (expected_submission_digest.size() != 64 || !hex64_any_case(expected_submission_digest) ||
        !hex64_any_case(suite.suite_digest) || !hex64_any_case(suite.receipt_digest) ||
        suite.hidden_seeds.size() < 3 || suite.private_checks_total != 5) {
        return evaluator_failure("holdout_material_invalid", "Materiel holdout Tolvenar invalide.");
    }
    const auto folder = run_folder / "hidden-evaluation";
    // Anything at the name, a link included, is left alone: the run owns a
    // fresh folder or none.
    const auto existing = tree_entry_kind(folder);
    if (!existing || *existing) {
        return evaluator_failure("holdout_folder_not_fresh",
                                 "Le dossier holdout Tolvenar doit etre neuf.");
    }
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
    if (!sandbox) {
        const std::string code(sandbox_unavailable_code(sandbox.error()));
        return refused({code, Culprit::evaluator, {}},
                       hidden_evaluator_error("hidden_error=" + code + "\n", false));
    }
    auto browser = TRY(DevtoolsBrowser::start(std::move(sandbox->command),
                                              "evaluateur holdout du candidat Ollama",
                                              started + kHoldoutLimit));
    const auto visits = visit_viewports_at_once(kViewports.size(), [&](std::size_t i) {
        return visit_viewport(browser, kViewports[i], suite.hidden_seeds);
    });
    std::optional<JudgeFailure> failure;
    std::string refusal;
    if (const auto telling = telling_failure(visits)) {
        failure = visits[*telling].error();
        refusal = holdout_viewport_refusal(*failure, kViewports[*telling].label);
    }
    const BrowserRunOutput out = TRY(browser.finish());
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);

    const MarkerMap markers =
        parse_tolvenar_marker_lines(decode_process_output(out.stdout_bytes).value_or("") +
                                    after_lines(sandbox->origin, suite.hidden_seeds.size()));
    const auto marker = [&](std::string_view key) { return marker_value(markers, key); };
    const std::string_view origin = marker("browser_origin");
    const bool markers_hold =
        marker("hidden_marker") == "tolvenar-hidden-browser-evaluator-ok" &&
        marker("browser_family") == "chromium" &&
        (origin == "system" || origin == "playwright_cache") &&
        marker("submission_digest") == expected_submission_digest &&
        marker("viewports_total") == "3" &&
        marker("hidden_seeds_total") == std::to_string(suite.hidden_seeds.size()) &&
        marker("private_checks_total") == "5" && marker("readonly_verified") == "true";
    const auto write_test =
        tree_entry_kind(run_folder / "workspace" / ".kelvanor-hidden-write-test");
    if (auto refusal_found = holdout_end_refusal({.failure = failure,
                                                  .refusal = refusal,
                                                  .stderr_bytes = out.stderr_bytes,
                                                  .timed_out = out.timed_out,
                                                  .exit_code = out.exit_code,
                                                  .markers_hold = markers_hold,
                                                  .write_test_left = write_test && *write_test})) {
        return std::unexpected(std::move(*refusal_found));
    }
    const ordered_json proof = build_holdout_proof(
        {std::string(origin), static_cast<std::uint64_t>(duration.count()), attestation_digest},
        suite, expected_submission_digest);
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
    if (verdict || verdict.error().culprit != Culprit::unproven) {
        return verdict;
    }
    return std::unexpected(settle_by_control_run(
        std::move(verdict).error(), run_folder,
        [&](const std::filesystem::path& control, std::string_view digest) {
            return evaluate_holdout(control, digest, suite, setup).has_value();
        }));
}

} // namespace kelvanor
