/*
 * Writes a fixed HTML page into the run's evaluation folder, has the sandboxed browser dump that
 * page's DOM beside it, and turns the outcome into a JSON object or a worded refusal. The verdict
 * is taken in two steps: the shell script checks the dump inside the sandbox and echoes its marker
 * lines last, then the host checks the timeout, the exit code and those markers. The page has to
 * be on disk before the sandbox starts, because the script opens it through /evaluation.
 */
#include "tolvenar/evaluators/tolvenar_browser_preflight.hpp"

#include "core/console_text.hpp"
#include "platform/descriptor_io.hpp"
#include "platform/file_io.hpp"
#include "platform/process.hpp"
#include "run_road/sandbox_profile.hpp"
#include "tolvenar/driver/tolvenar_browser_launch.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "tolvenar/evaluators/tolvenar_markers.hpp"
#include "tolvenar/evaluators/tolvenar_refusal_words.hpp"

#include <chrono>

namespace kelvanor {

namespace {

// The body attribute is the exact text the script greps for in the dump, so the page and the
// script must change together.
constexpr std::string_view kPreflightPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tolvenar browser "
    "preflight</title></head><body data-tolvenar-browser-preflight=\"ready\">Tolvenar browser "
    "preflight</body></html>";

// Runs in the browser profile, its evaluation folder writable: the page is
// our own, and the browser writes its DOM beside it.
std::string preflight_inner() {
    // Under set -e the first failing step ends the script with a nonzero status, so the two echo
    // lines are reached only when the path tests, the browser, the size limit and the grep all
    // succeeded. A dump of 65536 bytes passes and one of 65537 stops the script before the grep.
    // The browser's own log goes to the sandbox's /tmp, so it is not part of the stderr that a
    // refusal quotes.
    return "set -eu\n"
           "test ! -e /etc/passwd\n"
           "test ! -e /home\n"
           "test ! -e /mnt\n"
           "\"$BROWSER_EXEC\" " +
           std::string(kSandboxBrowserSwitches) +
           " --user-data-dir=/tmp/browser-preflight --virtual-time-budget=1500 --dump-dom "
           "file:///evaluation/browser-preflight.html >/evaluation/browser-preflight.dom "
           "2>/tmp/browser-preflight.log\n"
           "size=$(wc -c </evaluation/browser-preflight.dom)\n"
           "test \"$size\" -le 65536\n"
           "grep -F -q 'data-tolvenar-browser-preflight=\"ready\"' "
           "/evaluation/browser-preflight.dom\n"
           "echo browser_marker=tolvenar-visible-browser-preflight-ok\n"
           "echo browser_family=chromium\n";
}

// Created or replaced, never through a link at the name.
IoResult<void> write_page(const std::filesystem::path& path, std::string_view bytes) {
    const UniqueFd fd = TRY(open_regular_file(path, FileAccess::write_fresh));
    return write_all(fd, bytes);
}

} // namespace

Result<json> run_tolvenar_browser_preflight(const std::filesystem::path& run_folder,
                                            std::optional<std::string> search_path) {
    TRY_SAYING("Ecriture de la preuve navigateur impossible: ",
               write_page(run_folder / "evaluation" / "browser-preflight.html", kPreflightPage));
    // Started before the command is built, so duration_ms covers the sandbox setup and the whole
    // script, not Chromium alone.
    const auto started = std::chrono::steady_clock::now();
    auto sandbox =
        browser_sandbox_command(std::nullopt, run_folder / "evaluation",
                                SandboxBind::Access::writable, preflight_inner(), search_path);
    // Nothing has run at this point, so the refusal carries a missing-tool code, no quoted words
    // and a time limit that was kept.
    if (!sandbox) {
        return fail(worded_refusal(
            kPreflightRefusal,
            {.missing_tool = sandbox_unavailable_judge_code(sandbox.error()), .words = {}},
            TimeLimit::kept));
    }
    // Only the command is moved out of the sandbox object; its origin stays valid and is read
    // below for the success object.
    const ProcessOutput out = TRY(run_process_with_timeout(
        std::move(sandbox->command), std::chrono::seconds(18), "preflight du navigateur Tolvenar"));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    // Output that cannot be decoded is read as empty text, which holds no markers, so it ends in
    // the same refusal as a failed script.
    const MarkerMap markers =
        parse_tolvenar_marker_lines(decode_process_output(out.stdout_bytes).value_or(""));
    const auto marker = [&](std::string_view key) { return marker_value(markers, key); };
    const std::string& origin = sandbox->origin;
    // Exit code 0 is not enough: a run that ends normally without both markers is refused too.
    if (out.timed_out || out.exit_code != 0 ||
        marker("browser_marker") != "tolvenar-visible-browser-preflight-ok" ||
        marker("browser_family") != "chromium") {
        return fail(worded_refusal(kPreflightRefusal, quoted_output(out.stderr_bytes),
                                   time_limit(out.timed_out)));
    }
    return json{{"browser_family", "chromium"},
                {"browser_origin", origin},
                {"duration_ms", static_cast<std::uint64_t>(elapsed.count())},
                {"network_namespace_enforced", true}};
}

} // namespace kelvanor
