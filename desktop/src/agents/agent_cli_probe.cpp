/*
 * Finds out which agent tools answer by running their version commands and turns each tool and
 * place into a capability candidate. probe_agent_clis makes one job per table row and place and
 * gives each its own thread. Each thread walks the row's program names through the launcher and
 * takes a version from the output of the first one that exits 0. The threads share the constant
 * table and the launcher, so a launcher must bear concurrent calls. Candidates are gathered and
 * sorted only after every thread has been joined.
 */
#include "agents/agent_cli_probe.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"

#include <algorithm>
#include <thread>
#include <utility>

namespace kelvanor {

// Built once on first use and kept until the program ends, so jobs can hold plain pointers to its
// rows. Each row needs at least one program name, because the first one is reported when none
// answers. A name that is_allowed_agent_program does not know is skipped by the probe, so a new
// one must be added in both places.
const std::array<AgentCliRow, 4>& agent_cli_table() {
    static const std::array<AgentCliRow, 4> table{{
        {"codex-cli",
         "openai",
         "Codex CLI",
         {"codex"},
         {"analysis", "audit", "code", "planning", "repository_edit", "tests"}},
        {"claude-code",
         "anthropic",
         "Claude Code",
         {"claude"},
         {"analysis", "audit", "code", "planning", "repository_edit", "research", "tests",
          "writing"}},
        {"hermes-agent",
         "nous-research",
         "Hermes Agent",
         {"hermes", "hermes-agent"},
         {"analysis", "local_tools", "orchestration", "planning", "writing"}},
        {"kimi-code",
         "moonshot-ai",
         "Kimi Code",
         {"kimi"},
         {"analysis", "audit", "code", "orchestration", "planning", "repository_edit", "research",
          "tests", "writing"}},
    }};
    return table;
}

// Compares the exact name, letter case included: "codex" passes, "Codex" or "codex --help" does
// not.
bool is_allowed_agent_program(std::string_view name) {
    static constexpr std::array<std::string_view, 5> allowed{"codex", "claude", "hermes",
                                                             "hermes-agent", "kimi"};
    return std::find(allowed.begin(), allowed.end(), name) != allowed.end();
}

std::string_view agent_cli_environment(AgentCliPlace place) {
    return place == AgentCliPlace::wsl ? "wsl_default" : "linux_native";
}

std::string_view agent_cli_place_word(AgentCliPlace place) {
    return place == AgentCliPlace::wsl ? "WSL" : "Linux";
}

// Does not check the name itself, and the WSL form pastes it unquoted into a shell script, so
// callers must pass it through is_allowed_agent_program first. In that script a missing program
// makes "command -v" fail, and the non-zero exit reads as not found.
ProcessCommand agent_cli_command_line(AgentCliPlace place, std::string_view program) {
    ProcessCommand command;
    const std::string name(program);
    if (place == AgentCliPlace::wsl) {
        command.program = "wsl.exe";
        command.args = {"-e", "sh", "-lc",
                        "command -v " + name + " >/dev/null 2>&1 && " + name + " --version"};
    } else {
        command.program = name;
        command.args = {"--version"};
    }
    return command;
}

Result<ProcessOutput> launch_agent_cli_on_linux(AgentCliPlace place, ProcessCommand command,
                                                std::chrono::seconds limit,
                                                std::string_view label) {
    if (place == AgentCliPlace::wsl) {
        // The probe treats this failure like any program that could not start, so a WSL job on
        // Linux still yields a candidate, marked unavailable with status "not_found".
        return fail("Impossible de lancer " + std::string(label) +
                    ": WSL non applicable sous Linux");
    }
    return run_process_with_timeout(std::move(command), limit, label);
}

namespace {

bool is_version_byte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' ||
           c == '-' || c == '.' || c == '_';
}

// Trims the ends only: "(v2.1.0)," becomes "v2.1.0", and "()" becomes empty. The result is a view
// into the caller's text.
std::string_view strip_brackets(std::string_view piece) {
    constexpr std::string_view strip = "(),;[]";
    while (!piece.empty() && strip.find(piece.front()) != std::string_view::npos)
        piece.remove_prefix(1);
    while (!piece.empty() && strip.find(piece.back()) != std::string_view::npos)
        piece.remove_suffix(1);
    return piece;
}

} // namespace

std::optional<std::string> agent_cli_version_token(std::string_view joined) {
    // For "codex-cli 0.46.0" the first piece has only allowed bytes but no digit, so the second is
    // returned. A piece such as "tool/1.2" is passed over whole, because of the slash. The length
    // is measured after trimming, so brackets do not count towards the 64 bytes.
    for (const auto raw : split_white_space(joined)) {
        const auto piece = strip_brackets(raw);
        if (piece.empty() || piece.size() > 64)
            continue;
        if (!std::all_of(piece.begin(), piece.end(), is_version_byte))
            continue;
        if (std::any_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::string(piece);
    }
    return std::nullopt;
}

// Always returns a candidate, even when nothing answered. The limit applies to each name
// separately: with 5 seconds, the Hermes row and its two names can take about 10.
CapabilityCandidate probe_agent_cli(const AgentCliRow& row, AgentCliPlace place,
                                    std::chrono::seconds limit, const AgentCliLauncher& launch) {
    std::optional<std::string_view> found;
    std::optional<std::string> version;
    bool timed_out = false;
    for (const auto name : row.programs) {
        if (!is_allowed_agent_program(name))
            continue;
        auto output = launch(place, agent_cli_command_line(place, name), limit, row.label);
        if (!output)
            continue;
        if (output->timed_out) {
            // Remembered, but the next name still gets its turn. If "hermes" times out and
            // "hermes-agent" then exits 0, the status is success; "timeout" is reported only when
            // no name succeeds.
            timed_out = true;
            continue;
        }
        if (output->exit_code != 0)
            continue;
        // Set before the version is looked for, so a tool that exits 0 without a recognisable
        // version is available with no version.
        found = name;
        // Output that cannot be decoded counts as empty. The blank keeps the last word of stdout
        // from running into the first of stderr, and a version on stdout wins because it comes
        // first.
        const std::string joined = decode_process_output(output->stdout_bytes).value_or("") + " " +
                                   decode_process_output(output->stderr_bytes).value_or("");
        version = agent_cli_version_token(joined);
        break;
    }

    const std::string environment(agent_cli_environment(place));
    CapabilityCandidate c;
    c.id = std::string(row.id) + ":" + environment;
    c.provider = row.provider;
    c.label = std::string(row.label) + " \u00b7 " + std::string(agent_cli_place_word(place));
    c.kind = "official_cli";
    c.environment = environment;
    c.available = found.has_value();
    c.version = std::move(version);
    // Falls back to the row's first name when nothing answered, so this field alone does not show
    // that the program exists; available does.
    c.executable = std::string(found.value_or(row.programs.front()));
    c.capabilities.assign(row.capabilities.begin(), row.capabilities.end());
    c.access_mode = "vendor_cli";
    c.cost_mode = "subscription_or_vendor_quota_unknown";
    // Fixed values: the probe looks at neither sign-in nor quota, so they are the same whether or
    // not the tool was found.
    c.auth = json{{"owner", "vendor_cli"},
                  {"status", "not_inspected"},
                  {"credentials_read_by_kelvanor", false},
                  {"quota_verified", false}};
    c.evidence = json{
        {"kind", "bounded_version_command"},
        {"status", found ? "version_command_succeeded" : (timed_out ? "timeout" : "not_found")},
        {"timeout_ms", static_cast<std::uint64_t>(
                           std::chrono::duration_cast<std::chrono::milliseconds>(limit).count())},
        {"network_request_by_kelvanor", false},
        {"credential_files_read_by_kelvanor", false},
        {"command_path_returned", false}};
    return c;
}

Result<std::vector<CapabilityCandidate>>
probe_agent_clis(bool include_wsl, std::chrono::seconds limit, const AgentCliLauncher& launch) {
    struct Job {
        const AgentCliRow* row;
        AgentCliPlace place;
        std::optional<CapabilityCandidate> candidate;
    };
    std::vector<Job> jobs;
    for (const auto& row : agent_cli_table()) {
        jobs.push_back({&row, AgentCliPlace::native, std::nullopt});
        if (include_wsl)
            jobs.push_back({&row, AgentCliPlace::wsl, std::nullopt});
    }

    // Each thread writes only its own job; the vector is never resized while
    // they run.
    std::vector<std::thread> threads;
    // Reserved before any thread runs, so adding threads never has to grow the vector.
    threads.reserve(jobs.size());
    bool started = true;
    for (auto& job : jobs) {
        try {
            // The job and the launcher are captured by reference, which holds because every thread
            // is joined before this function returns.
            threads.emplace_back([&job, limit, &launch]() {
                // An exception leaving a thread's function would end the whole program, so it has
                // to be caught inside.
                try {
                    job.candidate = probe_agent_cli(*job.row, job.place, limit, launch);
                } catch (...) {
                    // That job contributes no candidate.
                }
            });
        } catch (...) {
            // No further jobs are started, but those already running must still be joined below.
            started = false;
            break;
        }
    }
    // Must come before any return: destroying a joinable thread terminates the program, and the
    // threads still write into jobs. Joining also makes their results readable here without a
    // lock.
    for (auto& thread : threads)
        thread.join();
    if (!started)
        return fail("Detection Capability Router interrompue.");

    std::vector<CapabilityCandidate> candidates;
    for (auto& job : jobs) {
        if (job.candidate)
            candidates.push_back(std::move(*job.candidate));
    }
    // The reply follows the ids, not the table: "claude-code:linux_native" comes before
    // "claude-code:wsl_default", and both before "codex-cli:linux_native".
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.id < b.id; });
    return candidates;
}

} // namespace kelvanor
