#include "tolvenar/tolvenar_holdout.hpp"

#include "core/canonical_json.hpp"
#include "core/console_text.hpp"
#include "core/constant_time.hpp"
#include "core/folder_tree.hpp"
#include "core/random_id.hpp"
#include "core/sha256.hpp"
#include "core/state_file.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_devtools.hpp"
#include "tolvenar/tolvenar_holdout_proof.hpp"
#include "tolvenar/tolvenar_holdout_scripts.hpp"
#include "tolvenar/tolvenar_markers.hpp"
#include "tolvenar/tolvenar_sandbox_script.hpp"
#include "tolvenar/tolvenar_wsl_command.hpp"

#include <algorithm>
#include <array>
#include <chrono>

namespace kelvanor {

namespace {

constexpr auto kHoldoutLimit = std::chrono::seconds(55);
constexpr auto kViewportBudget = std::chrono::milliseconds(12'000);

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

// The inner script copies the submission, computes its digest, and keeps
// the browser running on its debugging pipe until the driver closes it; it
// never dumps the DOM and never grants file pages access to other files.
std::string holdout_script() {
    const std::string inner =
        "set -eu\n"
        "ulimit -f 131072\n"
        "ulimit -n 256\n"
        "ulimit -t 45\n"
        "test ! -e /etc/passwd\n"
        "test ! -e /home\n"
        "test ! -e /mnt\n"
        "test ! -e /root\n"
        "count=0\n"
        "for entry in /submission/* /submission/.[!.]* /submission/..?*; do\n"
        "  if [ ! -e \"$entry\" ] && [ ! -L \"$entry\" ]; then continue; fi\n"
        "  if [ -L \"$entry\" ] || [ ! -f \"$entry\" ]; then\n"
        "    echo hidden_error=submission_entry_refused >&2; exit 1\n"
        "  fi\n"
        "  count=$((count + 1))\n"
        "done\n"
        "if [ \"$count\" -ne 4 ]; then echo hidden_error=submission_file_count >&2; exit 1; fi\n"
        "mkdir /evaluation/browser\n"
        "cp /submission/index.html /submission/styles.css /submission/game.js "
        "/evaluation/browser/\n"
        "for name in .kelvanor-run-contract.json game.js index.html styles.css; do\n"
        "  sum=$(sha256sum \"/submission/$name\")\n"
        "  printf '%s:%s\\n' \"$name\" \"${sum%% *}\"\n"
        "done >/tmp/submission.lines\n"
        "sum=$(sha256sum /tmp/submission.lines)\n"
        "printf '%s\\n' \"${sum%% *}\" >/evaluation/submission.sha256\n"
        "if ! \"$BROWSER_EXEC\" " +
        std::string(kCommonBrowserSwitches) +
        " --renderer-process-limit=2 --disk-cache-size=1048576 --media-cache-size=1048576 "
        "--js-flags=--max-old-space-size=256 --user-data-dir=/tmp/hidden-profile "
        "--force-device-scale-factor=1 --remote-debugging-pipe about:blank "
        "2>/tmp/browser.log; then\n"
        "  echo hidden_error=browser_failed >&2; exit 93\n"
        "fi\n"
        "if (printf forbidden >/submission/.kelvanor-hidden-write-test) 2>/dev/null; then exit 92; "
        "fi\n"
        "test ! -e /submission/.kelvanor-hidden-write-test";
    return tolvenar_sandbox_script({
        .error_key = "hidden_error",
        .evaluation_folder = "hidden-evaluation",
        .submission = true,
        .inner = inner,
        .after = "sum=$(cat hidden-evaluation/submission.sha256)\n"
                 "echo hidden_marker=tolvenar-hidden-browser-evaluator-ok\n"
                 "echo browser_family=chromium\n"
                 "echo \"browser_origin=$origin\"\n"
                 "echo \"submission_digest=$sum\"\n"
                 "echo viewports_total=3\n"
                 "echo \"hidden_seeds_total=$(cat hidden-evaluation/hidden-seeds-total)\"\n"
                 "echo private_checks_total=5\n"
                 "echo readonly_verified=true\n",
    });
}

bool hex64_any_case(std::string_view text) {
    return is_sha256_hex(std::string(text)).has_value();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Removes the holdout folder on every return once it exists.
class FolderRemoval {
  public:
    explicit FolderRemoval(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~FolderRemoval() { (void)remove_tree(folder_); }
    FolderRemoval(const FolderRemoval&) = delete;
    FolderRemoval& operator=(const FolderRemoval&) = delete;

  private:
    std::filesystem::path folder_;
};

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

std::string holdout_viewport_refusal(const Result<PageVisit>& visit, std::string_view viewport,
                                     std::string_view nonce, std::string_view attestation) {
    const auto* v = std::find_if(kViewports.begin(), kViewports.end(),
                                 [&](const HoldoutViewport& h) { return h.label == viewport; });
    const std::string suffix = "_" + std::string(viewport);
    if (v == kViewports.end()) {
        return "viewport_unknown" + suffix;
    }
    if (!visit) {
        return visit.error() + suffix;
    }
    if (!visit->page_errors.empty()) {
        return "page_error" + suffix;
    }
    const std::string expected = std::string(nonce) + ":ok:" + std::to_string(v->expected_count) +
                                 ":" + std::string(attestation);
    if (!constant_time_equal(visit->report, expected)) {
        return "checks_failed" + suffix;
    }
    return "";
}

std::string fill_holdout_controller(std::string_view nonce, std::string_view attestation,
                                    std::string_view seeds_json, std::string_view binding) {
    std::string controller(kHoldoutControllerTemplate);
    replace_all(controller, "__TOLVENAR_NONCE__", nonce);
    replace_all(controller, "__TOLVENAR_ATTESTATION__", attestation);
    replace_all(controller, "__TOLVENAR_VISIBLE_CONTRACT__", kVisibleGameplayContractText);
    replace_all(controller, "__TOLVENAR_HIDDEN_SEEDS__", seeds_json);
    replace_all(controller, "__TOLVENAR_BINDING__", binding);
    return controller;
}

Result<ordered_json> run_hidden_holdout_evaluator(const std::filesystem::path& run_folder,
                                                  std::string_view expected_submission_digest,
                                                  const HiddenSuiteRunInputs& suite,
                                                  const HoldoutSetup& setup) {
    if (expected_submission_digest.size() != 64 || !hex64_any_case(expected_submission_digest) ||
        !hex64_any_case(suite.suite_digest) || !hex64_any_case(suite.receipt_digest) ||
        suite.hidden_seeds.size() < 3 || suite.private_checks_total != 5) {
        return fail("Materiel holdout Tolvenar invalide.");
    }
    const auto folder = run_folder / "hidden-evaluation";
    // Anything at the name, a link included, is left alone: the run owns a
    // fresh folder or none.
    const auto existing = tree_entry_kind(folder);
    if (!existing || *existing) {
        return fail("Le dossier holdout Tolvenar doit etre neuf.");
    }
    if (auto made = create_private_folder(folder, ExistingFolder::refuse); !made) {
        return fail("Creation du holdout Tolvenar impossible: " + made.error().message());
    }
    const FolderRemoval removal(folder);

    const std::string nonce = random_hex_token();
    const std::string attestation = random_hex_token();
    const std::string attestation_digest = sha256_hex(attestation);
    const std::string seeds = json(suite.hidden_seeds).dump();
    // A fresh name per run: a page cannot know where the report goes.
    const std::string binding = "tv" + random_hex_token();
    const std::string init_script = std::string(kHoldoutPrelude) + "\n" +
                                    fill_holdout_controller(nonce, attestation, seeds, binding);
    if (auto written = write_exclusive_file(folder / "hidden-seeds-total",
                                            std::to_string(suite.hidden_seeds.size()));
        !written) {
        return fail("Ecriture du holdout Tolvenar impossible: " + written.error().message());
    }

    const auto started = std::chrono::steady_clock::now();
    ProcessCommand command = TRY(build_wsl_sh_command(run_folder, holdout_script()));
    if (setup.search_path) {
        command.env_set["PATH"] = *setup.search_path;
    }
    auto browser = TRY(DevtoolsBrowser::start(
        std::move(command), "evaluateur holdout du candidat Ollama", started + kHoldoutLimit));
    std::string refusal; // the first viewport's failure code
    for (const HoldoutViewport& v : kViewports) {
        PageVisitRequest request;
        request.url =
            std::string("file:///evaluation/browser/index.html?tv_hidden_viewport=") + v.label;
        request.viewport = {v.label, v.width, v.height, false};
        request.init_script = init_script;
        request.binding_name = binding;
        request.budget = kViewportBudget;
        auto visit = browser.visit(request);
        refusal = holdout_viewport_refusal(visit, v.label, nonce, attestation);
        if (refusal.empty() && visit->dom) {
            // For the reader of the run folder; it decides nothing.
            (void)write_exclusive_file(folder / (std::string(v.label) + ".dom"), *visit->dom);
        }
        if (!refusal.empty()) {
            break;
        }
    }
    const BrowserRunOutput out = TRY(browser.finish());
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);

    if (out.timed_out || out.exit_code != 0) {
        return fail(hidden_evaluator_error(out.stderr_bytes, out.timed_out));
    }
    const MarkerMap markers =
        parse_tolvenar_marker_lines(decode_process_output(out.stdout_bytes).value_or(""));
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
    if (!markers_hold) {
        return fail(hidden_evaluator_error(out.stderr_bytes, false));
    }
    if (!refusal.empty()) {
        return fail(hidden_evaluator_error("hidden_error=" + refusal, false));
    }
    const auto write_test =
        tree_entry_kind(run_folder / "workspace" / ".kelvanor-hidden-write-test");
    if (write_test && *write_test) {
        return fail(hidden_evaluator_error(out.stderr_bytes, false));
    }
    const ordered_json proof = build_holdout_proof(
        {std::string(origin), static_cast<std::uint64_t>(duration.count()), attestation_digest},
        suite, expected_submission_digest);
    TRY(check_holdout_proof_against_vault(json::parse(proof.dump()), expected_submission_digest,
                                          suite));
    return proof;
}

} // namespace kelvanor
