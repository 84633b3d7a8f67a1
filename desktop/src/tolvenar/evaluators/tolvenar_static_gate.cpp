#include "tolvenar/evaluators/tolvenar_static_gate.hpp"

#include "core/console_text.hpp"
#include "platform/file_io.hpp"
#include "platform/process.hpp"
#include "run_road/sandbox_profile.hpp"
#include "tolvenar/evaluators/tolvenar_markers.hpp"
#include "tolvenar/evaluators/tolvenar_static_rules.hpp"
#include "tolvenar/tolvenar_submission.hpp"

#include <chrono>

namespace kelvanor {
namespace {

// One shell word holding `text` as it is.
std::string shell_word(std::string_view text) {
    std::string word = "'";
    for (char c : text) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

// `text` matched literally inside a sed or grep pattern: `special` names the
// characters the dialect gives a meaning to.
std::string literal_pattern(std::string_view text, std::string_view special) {
    std::string pattern;
    for (char c : text) {
        if (special.find(c) != std::string_view::npos) {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

constexpr std::string_view kSedSpecial = "\\.[]*^$#";
constexpr std::string_view kEreSpecial = "\\.[](){}*+?|^$";

// The forbidden forms as one extended expression, for grep -Ei.
std::string forbidden_pattern() {
    std::string pattern;
    for (const ForbiddenToken& token : kForbiddenTokens) {
        if (!pattern.empty()) {
            pattern += '|';
        }
        pattern += literal_pattern(token.text, kEreSpecial);
        if (token.call) {
            pattern += "[[:space:]]*\\(";
        }
    }
    return pattern;
}

// The sed arguments that empty each quoted namespace identifier, in the
// order the parser on the host empties them.
std::string namespace_expressions() {
    std::string arguments;
    for (std::string_view identifier : kNamespaceIdentifiers) {
        for (char quote : kIdentifierQuotes) {
            const std::string q(1, quote);
            arguments += " -e " + shell_word("s#" + q + literal_pattern(identifier, kSedSpecial) +
                                             q + "#" + q + q + "#g");
        }
    }
    return arguments;
}

// What runs inside the evaluation profile, made from the same tables as the
// parser on the host. Each test ends the script with status 1 itself instead
// of leaving the status to whichever tool failed, so callers that read the
// status see 1, 91 or 92 and nothing else from the inside. The forbidden
// forms are searched in copies under the sandbox's /tmp with the namespace
// identifiers emptied, each file read as one record (-z) so that a line
// break cannot split a call from its parenthesis.
std::string gate_inner() {
    std::string script =
        "files=$(find /submission -mindepth 1 -maxdepth 1 -type f -printf x | wc -c) || exit 1\n"
        "entries=$(find /submission -mindepth 1 -maxdepth 1 -printf x | wc -c) || exit 1\n"
        "[ \"$files\" -eq 4 ] && [ \"$entries\" -eq 4 ] || exit 1\n"
        "at_least() {\n"
        "  size=$(wc -c < \"/submission/$1\") || exit 1\n"
        "  [ \"$size\" -ge \"$2\" ] || exit 1\n"
        "}\n";
    for (const SubmissionFileRule& rule : kSubmissionFileRules) {
        script += "at_least " + std::string(rule.file) + " " + std::to_string(rule.smallest) + "\n";
    }
    script += "need() {\n"
              "  grep -qF -e \"$2\" \"/submission/$1\" || exit 1\n"
              "}\n";
    for (std::string_view marker : kPageMarkers) {
        script += "need index.html " + shell_word(marker) + "\n";
    }
    for (std::string_view marker : kScriptMarkers) {
        script += "need game.js " + shell_word(marker) + "\n";
    }
    std::string scanned;
    script += "for name in";
    for (const SubmissionFileRule& rule : kSubmissionFileRules) {
        script += " " + std::string(rule.file);
        scanned += " /tmp/scan-" + std::string(rule.file);
    }
    script += "; do\n"
              "  sed" +
              namespace_expressions() +
              " \"/submission/$name\" > \"/tmp/scan-$name\" || exit 1\n"
              "done\n"
              "found=0\n"
              "grep -Eiqz -e " +
              shell_word(forbidden_pattern()) + scanned +
              " || found=$?\n"
              "[ \"$found\" -ne 0 ] || exit 91\n"
              "[ \"$found\" -eq 1 ] || exit 1\n";
    script +=
        R"GATE(if (printf forbidden > /submission/.kelvanor-evaluator-write-test) 2>/dev/null; then exit 92; fi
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
    return script;
}

constexpr auto kGateLimit = std::chrono::seconds(12);

} // namespace

std::optional<ProcessCommand>
candidate_static_gate_command(const std::filesystem::path& run_folder) {
    auto command =
        sandbox_command(evaluation_profile(run_folder / "workspace", run_folder / "evaluation"),
                        hidden_host_script(gate_inner()));
    return command ? std::optional(std::move(*command)) : std::nullopt;
}

Result<std::uint64_t> run_candidate_static_gate(const std::filesystem::path& run_folder,
                                                const std::filesystem::path& workspace_folder,
                                                std::string_view expected_submission_digest) {
    return run_tolvenar_static_gate(run_folder, workspace_folder, expected_submission_digest,
                                    "evaluateur statique du candidat Ollama",
                                    "L'evaluateur statique a refuse la soumission Ollama.");
}

Result<std::uint64_t> run_tolvenar_static_gate(const std::filesystem::path& run_folder,
                                               const std::filesystem::path& workspace_folder,
                                               std::string_view expected_submission_digest,
                                               std::string_view label, std::string_view refusal) {
    const auto started = std::chrono::steady_clock::now();
    std::optional<ProcessCommand> command = candidate_static_gate_command(run_folder);
    if (!command) {
        return fail(std::string(refusal));
    }
    const ProcessOutput output =
        TRY(run_process_with_timeout(std::move(*command), kGateLimit, label));
    const auto duration_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - started)
                                       .count());

    const MarkerMap markers =
        parse_tolvenar_marker_lines(decode_process_output(output.stdout_bytes).value_or(""));
    // The sandbox's own write test must have left nothing the host can see.
    const auto probe = inspect_path(workspace_folder / ".kelvanor-evaluator-write-test");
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
