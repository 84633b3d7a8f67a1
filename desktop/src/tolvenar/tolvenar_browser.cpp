#include "tolvenar/tolvenar_browser.hpp"

#include "core/console_text.hpp"
#include "core/constant_time.hpp"
#include "core/descriptor_io.hpp"
#include "core/plain_text.hpp"
#include "core/random_id.hpp"
#include "platform/file_io.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_browser_evidence.hpp"
#include "tolvenar/tolvenar_devtools.hpp"
#include "tolvenar/tolvenar_markers.hpp"
#include "tolvenar/tolvenar_sandbox_script.hpp"
#include "tolvenar/tolvenar_wsl_command.hpp"

#include <chrono>

namespace kelvanor {
namespace {

constexpr std::string_view kLabel = "L'evaluateur navigateur Tolvenar";
constexpr auto kRunLimit = std::chrono::seconds(55);
constexpr auto kViewportBudget = std::chrono::milliseconds(12000);

// Inside the sandbox, before the browser: the limits, the isolation and
// topology checks, the copy the browser loads (the submission itself is
// never served), the digest and the read-only proof. Then the browser
// replaces the shell and speaks the protocol on descriptors 3 and 4. Every
// refusal names its own code; the browser's log stays in /tmp.
constexpr std::string_view kInnerScript = R"INNER(set -eu
ulimit -f 16384
ulimit -n 256
ulimit -t 45
for absent in /etc/passwd /home /mnt; do
  if [ -e "$absent" ]; then echo "browser_error=sandbox_not_isolated" >&2; exit 1; fi
done
files=$(find /submission -mindepth 1 -maxdepth 1 -type f -printf x | wc -c)
entries=$(find /submission -mindepth 1 -maxdepth 1 -printf x | wc -c)
if [ "$files" -ne 4 ] || [ "$entries" -ne 4 ]; then
  echo "browser_error=submission_topology" >&2; exit 1
fi
mkdir /evaluation/browser
cp /submission/index.html /submission/styles.css /submission/game.js /evaluation/browser/
for name in .kelvanor-run-contract.json game.js index.html styles.css; do
  sum=$(sha256sum < "/submission/$name")
  printf "%s:%s\n" "$name" "${sum%% *}"
done > /tmp/submission.lines
digest=$(sha256sum < /tmp/submission.lines)
printf "%s\n" "${digest%% *}" > /evaluation/browser-submission.sha256
if (printf forbidden > /submission/.kelvanor-browser-write-test) 2>/dev/null; then
  echo "browser_error=submission_writable" >&2; exit 92
fi
if [ -e /submission/.kelvanor-browser-write-test ]; then exit 1; fi
exec "$BROWSER_EXEC" --headless --no-sandbox --disable-gpu --disable-dev-shm-usage \
  --disable-background-networking --disable-component-update --disable-default-apps \
  --disable-domain-reliability --disable-extensions --disable-sync --metrics-recording-only \
  --no-first-run --no-default-browser-check --renderer-process-limit=2 \
  --js-flags=--max-old-space-size=256 --user-data-dir=/tmp/browser-profile \
  --window-size=1440,900 --force-device-scale-factor=1 --run-all-compositor-stages-before-draw \
  --remote-debugging-pipe about:blank 2>/tmp/browser.log)INNER";

constexpr std::string_view kAfterScript =
    R"AFTER(echo "browser_marker=tolvenar-visible-browser-evaluator-ok"
echo "browser_family=chromium"
echo "browser_origin=$origin"
echo "submission_digest=$(cat evaluation/browser-submission.sha256)"
echo "viewports_total=3"
echo "seeds_total=3"
echo "input_modes_total=3"
echo "checks_per_viewport=13"
echo "screenshots_total=3"
echo "readonly_verified=true"
)AFTER";

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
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

std::string refusal(std::string_view codes, bool timed_out) {
    return browser_failure_message(kLabel, codes, timed_out);
}

IoResult<void> write_evaluation_file(const std::filesystem::path& path, std::string_view bytes) {
    auto fd = open_regular_file(path, FileAccess::write_fresh);
    if (!fd) {
        return fail_io(fd.error());
    }
    return write_all(*fd, bytes);
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point started) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - started)
                                          .count());
}

} // namespace

std::string fill_gameplay_controller(std::string_view nonce, std::string_view binding_name) {
    std::string text(kGameplayControllerTemplate);
    replace_all(text, "__TOLVENAR_NONCE__", nonce);
    replace_all(text, "__TOLVENAR_BINDING__", binding_name);
    replace_all(text, "__TOLVENAR_VISIBLE_CONTRACT__", kVisibleGameplayContractText);
    return text;
}

std::string gameplay_init_script(std::string_view nonce, std::string_view binding_name) {
    return std::string(kPageErrorPreludeText) + "\n" +
           fill_gameplay_controller(nonce, binding_name);
}

Result<nlohmann::json>
run_tolvenar_visible_browser_evaluator(const std::filesystem::path& run_folder,
                                       std::string_view expected_submission_digest) {
    // The nonce and the binding name live only in this process and in the
    // script the browser evaluates: nothing inside the sandbox holds them.
    const std::string nonce = random_id("", 16);
    const std::string binding = random_id("tolvenarReport_", 16);
    const std::string init_script = gameplay_init_script(nonce, binding);
    const std::string expected_report = nonce + ":ok:13";
    const std::filesystem::path evaluation = run_folder / "evaluation";

    const auto started = std::chrono::steady_clock::now();
    const std::string script = tolvenar_sandbox_script({.error_key = "browser_error",
                                                        .evaluation_folder = "evaluation",
                                                        .submission = true,
                                                        .inner = kInnerScript,
                                                        .after = kAfterScript});
    ProcessCommand command = TRY(build_wsl_sh_command(run_folder, script));
    DevtoolsBrowser browser = TRY(DevtoolsBrowser::start(
        std::move(command), "evaluateur navigateur du candidat Ollama", started + kRunLimit));

    std::string failure_code;
    for (const GameplayViewport& viewport : kGameplayViewports) {
        const std::string label(viewport.label);
        auto visit =
            browser.visit({.url = "file:///evaluation/browser/index.html?tv_viewport=" + label,
                           .viewport = {.label = label,
                                        .width = static_cast<int>(viewport.width),
                                        .height = static_cast<int>(viewport.height)},
                           .init_script = init_script,
                           .binding_name = binding,
                           .budget = kViewportBudget,
                           .screenshot = true});
        if (!visit) {
            failure_code = visit.error();
            break;
        }
        // Written for the reader of the run folder; they decide nothing.
        if (visit->dom) {
            (void)write_evaluation_file(evaluation / (label + ".dom"), *visit->dom);
        }
        auto written = write_evaluation_file(evaluation / (label + ".png"), visit->screenshot_png);
        if (!written) {
            return fail("Ecriture de la preuve navigateur impossible: " +
                        written.error().message());
        }
        if (!constant_time_equal(visit->report, expected_report)) {
            failure_code = "gameplay_checks_failed";
            break;
        }
        if (!visit->page_errors.empty()) {
            failure_code = "page_error";
            break;
        }
    }
    const BrowserRunOutput output = TRY(browser.finish());
    const std::uint64_t duration_ms = elapsed_ms(started);

    std::string codes = script_codes(output.stderr_bytes);
    if (!failure_code.empty()) {
        codes += "browser_error=" + failure_code + "\n";
        return fail(refusal(codes, output.timed_out || failure_code == "browser_timeout"));
    }
    const MarkerMap markers =
        parse_tolvenar_marker_lines(decode_process_output(output.stdout_bytes).value_or(""));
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
        marker_value(markers, "checks_per_viewport") == "13" &&
        marker_value(markers, "screenshots_total") == "3" &&
        marker_value(markers, "readonly_verified") == "true" &&
        !(write_test && write_test->kind != PathKind::absent);
    if (!accepted) {
        return fail(refusal(codes, output.timed_out));
    }

    std::array<BrowserScreenshot, 3> screenshots;
    for (std::size_t i = 0; i < kGameplayViewports.size(); ++i) {
        const GameplayViewport& viewport = kGameplayViewports[i];
        screenshots[i] =
            TRY(check_browser_screenshot(evaluation / (std::string(viewport.label) + ".png"),
                                         viewport.label, viewport.width, viewport.height));
    }
    nlohmann::json evidence =
        build_browser_evidence(marker_value(markers, "browser_origin"), duration_ms, screenshots,
                               expected_submission_digest);
    TRY(validate_tolvenar_browser_evidence(evidence, expected_submission_digest));
    return evidence;
}

} // namespace kelvanor
