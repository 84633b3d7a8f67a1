/*
 * Runs a fixed shell check over a submission inside the evaluation sandbox and accepts it only on
 * matching evidence. The script counts entries, checks sizes and required strings, searches for
 * network and embedding constructs, tries a write, then hashes the four files in a fixed order. It
 * prints its marker lines last, so they appear only when every test passed. The host then compares
 * those markers with its own expectations. The statuses 1, 91 and 92 all end in the same refusal
 * text; they differ only for a caller that runs the command itself.
 */
#include "tolvenar/tolvenar_static_gate.hpp"

#include "core/console_text.hpp"
#include "platform/file_io.hpp"
#include "platform/process.hpp"
#include "run_road/sandbox_profile.hpp"
#include "tolvenar/tolvenar_markers.hpp"

#include <chrono>

namespace kelvanor {
namespace {

// What runs inside the evaluation profile. Each test ends the script with status 1 itself instead
// of leaving the status to whichever tool failed, so callers that read the status see 1, 91 or 92
// and nothing else from the inside.
constexpr std::string_view kGateInner =
    R"GATE(files=$(find /submission -mindepth 1 -maxdepth 1 -type f -printf x | wc -c) || exit 1
entries=$(find /submission -mindepth 1 -maxdepth 1 -printf x | wc -c) || exit 1
[ "$files" -eq 4 ] && [ "$entries" -eq 4 ] || exit 1
at_least() {
  size=$(wc -c < "/submission/$1") || exit 1
  [ "$size" -ge "$2" ] || exit 1
}
at_least index.html 400
at_least styles.css 500
at_least game.js 1200
need() {
  grep -qF -e "$2" "/submission/$1" || exit 1
}
need index.html "data-tolvenar=\"vodavo-dizu-v1\""
need index.html "data-status=\"candidate\""
need index.html "id=\"gameRoot\""
need index.html "id=\"vodavoDizuBoard\""
need index.html "id=\"newGameBtn\""
need index.html "id=\"resetBtn\""
need index.html "id=\"gameStatus\""
need index.html "data-state="
need game.js "__VODAVO_DIZU_CANDIDATE__"
need game.js "__VODAVO_DIZU_VISIBLE_API__"
need game.js "vodavo-dizu-visible-snapshot.v1"
need game.js "newGame"
need game.js "snapshot"
need game.js "applyPath"
need game.js "reset"
need game.js "implementation_started"
need index.html "styles.css"
need index.html "game.js"
found=0
grep -Eiq -e "https?://|@import|url[[:space:]]*\(|fetch[[:space:]]*\(|XMLHttpRequest|WebSocket|EventSource|sendBeacon|<iframe|<object|<embed|<base|<form" /submission/game.js /submission/index.html /submission/styles.css || found=$?
[ "$found" -ne 0 ] || exit 91
[ "$found" -eq 1 ] || exit 1
if (printf forbidden > /submission/.kelvanor-evaluator-write-test) 2>/dev/null; then exit 92; fi
if [ -e /submission/.kelvanor-evaluator-write-test ]; then exit 1; fi
for name in .kelvanor-run-contract.json game.js index.html styles.css; do
  sum=$(sha256sum < "/submission/$name") || exit 1
  printf "%s:%s\n" "$name" "${sum%% *}"
done > /tmp/submission.lines || exit 1
digest=$(sha256sum < /tmp/submission.lines) || exit 1
printf "%s\n" "${digest%% *}" > /evaluation/submission.sha256 || exit 1
digest=$(cat /evaluation/submission.sha256) || exit 1
printf "%s\n" "evaluator_marker=tolvenar-ollama-static-evaluator-ok" "submission_digest=$digest" "files_total=4" "checks_passed=7" "readonly_verified=true"
)GATE";

// Bounds the whole run of the sandboxed script, not each of its tests.
constexpr auto kGateLimit = std::chrono::seconds(12);

} // namespace

// Expects `workspace` and `evaluation` under the run folder. The script reads the first at
// /submission and writes submission.sha256 into the second. An empty result means that no sandbox
// command could be built, with the reason dropped.
std::optional<ProcessCommand>
candidate_static_gate_command(const std::filesystem::path& run_folder) {
    auto command =
        sandbox_command(evaluation_profile(run_folder / "workspace", run_folder / "evaluation"),
                        hidden_host_script(kGateInner));
    return command ? std::optional(std::move(*command)) : std::nullopt;
}

// Runs the shared gate with the Ollama label and refusal text; the checks themselves are the same
// for other callers.
Result<std::uint64_t> run_candidate_static_gate(const std::filesystem::path& run_folder,
                                                const std::filesystem::path& workspace_folder,
                                                std::string_view expected_submission_digest) {
    return run_tolvenar_static_gate(run_folder, workspace_folder, expected_submission_digest,
                                    "evaluateur statique du candidat Ollama",
                                    "L'evaluateur statique a refuse la soumission Ollama.");
}

// The sandbox mounts run_folder / "workspace", while workspace_folder serves only the host's look
// for a leftover file, so both must name the same folder. The result is the elapsed time in
// milliseconds.
Result<std::uint64_t> run_tolvenar_static_gate(const std::filesystem::path& run_folder,
                                               const std::filesystem::path& workspace_folder,
                                               std::string_view expected_submission_digest,
                                               std::string_view label, std::string_view refusal) {
    // Taken before the command is built, so the duration covers preparation as well as the run.
    // The steady clock keeps it free of wall clock changes.
    const auto started = std::chrono::steady_clock::now();
    std::optional<ProcessCommand> command = candidate_static_gate_command(run_folder);
    if (!command) {
        return fail(std::string(refusal));
    }
    // An error from the process runner is passed on with its own message and not replaced by
    // `refusal`. A timeout reported in the output is refused further down.
    const ProcessOutput output =
        TRY(run_process_with_timeout(std::move(*command), kGateLimit, label));
    const auto duration_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count());

    // Output that cannot be decoded is read as empty text, which leaves no marker to match and so
    // ends in the refusal.
    const MarkerMap markers =
        parse_tolvenar_marker_lines(decode_process_output(output.stdout_bytes).value_or(""));
    // The sandbox's own write test must have left nothing the host can see.
    const auto probe = inspect_path(workspace_folder / ".kelvanor-evaluator-write-test");
    // Exit status 0 alone is not enough. The counts "4" and "7" are literals in the script's last
    // line, so a change there must be made here too. The digest is compared as text and sha256sum
    // prints lowercase hex, so the expected one must be lowercase.
    const bool accepted =
        !output.timed_out && output.exit_code == 0 &&
        marker_value(markers, "evaluator_marker") == "tolvenar-ollama-static-evaluator-ok" &&
        marker_value(markers, "submission_digest") == expected_submission_digest &&
        marker_value(markers, "files_total") == "4" &&
        marker_value(markers, "checks_passed") == "7" &&
        marker_value(markers, "readonly_verified") == "true" &&
        !(probe && probe->kind != PathKind::absent);
    if (!accepted) {
        return fail(std::string(refusal));
    }
    return duration_ms;
}

} // namespace kelvanor
