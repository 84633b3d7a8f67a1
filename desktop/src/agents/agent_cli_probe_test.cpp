#include "agents/agent_cli_probe.hpp"

#include "fakes/fake_agent_clis.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

using std::chrono::seconds;

// Runs the native form through the real process runner, the stand-in CLIs
// first on the child's PATH, and nothing else on it: "hermes" is absent.
AgentCliLauncher fake_launcher(const test::FakeAgentClis& fakes,
                               const std::map<std::string, std::string>& modes = {}) {
    // The map is captured by value in the lambda, so the launcher stays usable after this function
    // returns. PATH is set after environment() so that it replaces whatever PATH that map may
    // carry.
    auto env = fakes.environment(modes);
    env["PATH"] = test::FakeAgentClis::program_dir().string() + ":/usr/bin:/bin";
    return [env](AgentCliPlace place, ProcessCommand command, seconds limit,
                 std::string_view label) -> Result<ProcessOutput> {
        if (place == AgentCliPlace::wsl)
            return launch_agent_cli_on_linux(place, std::move(command), limit, label);
        command.env_set = env;
        return run_process_with_timeout(std::move(command), limit, label);
    };
}

// The reference points into the list, so the list must outlive it. A missing id throws, which ends
// the test with the id in the message instead of reading past the end.
const CapabilityCandidate& by_id(const std::vector<CapabilityCandidate>& list,
                                 const std::string& id) {
    for (const auto& c : list) {
        if (c.id == id)
            return c;
    }
    throw std::runtime_error("no candidate " + id);
}

TEST(AgentCliVersionToken, TakesTheFirstPieceWithADigitAndNoOtherCharacters) {
    // This holds 63 letters, one short of its name. Adding "1" makes a 64-character piece, which
    // is accepted, and adding "12" makes 65, which is refused.
    const std::string sixty_four(63, 'a');
    // A piece with a foreign character is passed over whole, not cut down: "path/1.0" does not
    // yield "1.0". Surrounding punctuation is trimmed first, so "v1.2," gives "v1.2" and
    // "([v3.0];)" gives "v3.0". A piece without a digit, such as "codex-cli", is skipped and the
    // search goes on.
    const struct {
        std::string joined;
        std::optional<std::string> version;
    } cases[] = {
        {"codex-cli 0.144.1", "0.144.1"},
        {"2.1.206 (Claude Code)", "2.1.206"},
        {"Hermes Agent v1.2,", "v1.2"},
        {"built 2026-07-12T10:00", std::nullopt},
        {"([v3.0];) ", "v3.0"},
        {"path/1.0 C:\\x\\2 ok", std::nullopt},
        {"v\u00a01.0", "1.0"}, // a no-break space separates too
        {sixty_four + "1", sixty_four + "1"},
        {sixty_four + "12", std::nullopt},
        {" ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(agent_cli_version_token(c.joined), c.version) << c.joined;
    }
}

TEST(AgentCliCommandLine, NativeRunsTheNameAloneAndWslKeepsTheLoginShellScript) {
    const auto native = agent_cli_command_line(AgentCliPlace::native, "hermes-agent");
    EXPECT_EQ(native.program, "hermes-agent");
    EXPECT_EQ(native.args, (std::vector<std::string>{"--version"}));

    const auto wsl = agent_cli_command_line(AgentCliPlace::wsl, "kimi");
    EXPECT_EQ(wsl.program, "wsl.exe");
    // The script asks command -v before it runs the name, so an absent program ends with a failing
    // status and no output, and the && keeps the version command from starting.
    EXPECT_EQ(wsl.args,
              (std::vector<std::string>{"-e", "sh", "-lc",
                                        "command -v kimi >/dev/null 2>&1 && kimi --version"}));
}

TEST(AgentCliProbe, FindsTheStandInsAndKeepsOnlyWhatTheCandidateSays) {
    test::FakeAgentClis fakes;
    // With false, the four rows are probed in the native place alone. With true, as in the next
    // test, each row gives a second candidate for WSL, eight in all.
    const auto list = probe_agent_clis(false, seconds(4), fake_launcher(fakes));
    ASSERT_TRUE(list.has_value()) << list.error();
    ASSERT_EQ(list->size(), 4U);
    std::vector<std::string> ids;
    for (const auto& c : *list)
        ids.push_back(c.id);
    // The order of the candidates is part of the contract, whereas the calls further down are
    // sorted before comparison, so the order in which programs start is left free.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"claude-code:linux_native", "codex-cli:linux_native",
                                        "hermes-agent:linux_native", "kimi-code:linux_native"}));

    const auto& claude = by_id(*list, "claude-code:linux_native");
    EXPECT_TRUE(claude.available);
    EXPECT_EQ(claude.version, "2.1.206"); // read from standard error alone
    EXPECT_EQ(claude.label, "Claude Code \u00b7 Linux");
    EXPECT_EQ(claude.environment, "linux_native");

    const auto& hermes = by_id(*list, "hermes-agent:linux_native");
    EXPECT_TRUE(hermes.available);
    // The row lists "hermes" before "hermes-agent". The candidate names the program that answered,
    // not the first one tried.
    EXPECT_EQ(hermes.executable, "hermes-agent");
    EXPECT_EQ(hermes.version, "v1.2");

    const auto& codex = by_id(*list, "codex-cli:linux_native");
    EXPECT_EQ(codex.version, "0.144.1");
    // Comparing the whole object means that an extra member fails the test as surely as a changed
    // one. The limit of 4 seconds appears here as 4000 milliseconds.
    EXPECT_EQ(codex.evidence, (json{{"kind", "bounded_version_command"},
                                    {"status", "version_command_succeeded"},
                                    {"timeout_ms", 4000u},
                                    {"network_request_by_kelvanor", false},
                                    {"credential_files_read_by_kelvanor", false},
                                    {"command_path_returned", false}}));
    EXPECT_EQ(codex.auth, (json{{"owner", "vendor_cli"},
                                {"status", "not_inspected"},
                                {"credentials_read_by_kelvanor", false},
                                {"quota_verified", false}}));

    // Only "--version" was ever passed, once per program that exists; the
    // missing "hermes" was tried first and never reached the log.
    auto calls = fakes.calls();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"claude --version", "codex --version",
                                               "hermes-agent --version", "kimi --version"}));
}

TEST(AgentCliProbe, FaultsGiveTheirEvidenceStatus) {
    test::FakeAgentClis fakes;
    // The limit leaves a loaded machine time to start the answering
    // stand-ins; the sleeping one still outlasts it by far.
    const auto list = probe_agent_clis(
        true, seconds(8),
        fake_launcher(fakes, {{"codex", "fail"}, {"claude", "sleep"}, {"kimi", "grandchild"}}));
    ASSERT_TRUE(list.has_value()) << list.error();
    ASSERT_EQ(list->size(), 8U);
    const struct {
        std::string id;
        bool available;
        std::string status;
    } cases[] = {
        {"codex-cli:linux_native", false, "not_found"},
        {"claude-code:linux_native", false, "timeout"},
        // The stand-in ends at once; its background child holding the pipe
        // is killed with its group instead of holding the probe.
        {"kimi-code:linux_native", true, "version_command_succeeded"},
        {"hermes-agent:linux_native", true, "version_command_succeeded"},
        // WSL does not exist here: every WSL job starts nothing.
        {"codex-cli:wsl_default", false, "not_found"},
        {"claude-code:wsl_default", false, "not_found"},
        {"hermes-agent:wsl_default", false, "not_found"},
        {"kimi-code:wsl_default", false, "not_found"},
    };
    for (const auto& c : cases) {
        const auto& candidate = by_id(*list, c.id);
        EXPECT_EQ(candidate.available, c.available) << c.id;
        EXPECT_EQ(candidate.evidence["status"], c.status) << c.id;
        // The limit is reported on each row, even where nothing could be started: 8 seconds reads
        // as 8000.
        EXPECT_EQ(candidate.evidence["timeout_ms"], 8000u) << c.id;
        // A version comes with an answer, so an unavailable candidate must carry none.
        if (!c.available) {
            EXPECT_EQ(candidate.version, std::nullopt) << c.id;
        }
    }
    EXPECT_EQ(by_id(*list, "kimi-code:linux_native").version, "1.4.0");
    // Unanswered, the candidate names the row's first program.
    EXPECT_EQ(by_id(*list, "hermes-agent:wsl_default").executable, "hermes");
    EXPECT_EQ(by_id(*list, "hermes-agent:wsl_default").label, "Hermes Agent \u00b7 WSL");
}

TEST(AgentCliProbe, ATimeoutOfTheFirstNameStaysWhenTheSecondIsAbsentAndYieldsToAnAnswer) {
    const AgentCliRow row{
        "hermes-agent", "nous-research", "Hermes Agent", {"hermes", "hermes-agent"}, {"planning"}};
    // Both rounds time out on the first name and differ only in what the second one does, so the
    // status depends on the second name alone.
    for (const bool second_answers : {false, true}) {
        std::vector<std::string> tried;
        const AgentCliLauncher launch = [&](AgentCliPlace, ProcessCommand command, seconds,
                                            std::string_view label) -> Result<ProcessOutput> {
            // The name is noted before the outcome is chosen, so failed attempts count as tried
            // too.
            tried.push_back(command.program);
            EXPECT_EQ(label, "Hermes Agent");
            if (command.program == "hermes")
                return ProcessOutput{"", "", 1, true};
            // An absent program is an error result, not an output with a failing exit code. It
            // must not overwrite the timeout already seen.
            if (!second_answers)
                return fail("Impossible de lancer Hermes Agent: No such file or directory");
            return ProcessOutput{"hermes-agent 0.9", "", 0, false};
        };
        const auto c = probe_agent_cli(row, AgentCliPlace::native, seconds(8), launch);
        // A timeout does not end the search: the second name is tried in both rounds.
        EXPECT_EQ(tried, (std::vector<std::string>{"hermes", "hermes-agent"}));
        EXPECT_EQ(c.evidence["status"], second_answers ? "version_command_succeeded" : "timeout");
        EXPECT_EQ(c.evidence["timeout_ms"], 8000u);
        // Without an answer the executable falls back to the row's first name, and with one it is
        // the name that answered.
        EXPECT_EQ(c.executable, second_answers ? "hermes-agent" : "hermes");
    }
}

TEST(AgentCliProbe, NamesOutsideTheAllowedListAreNeverRun) {
    const AgentCliRow row{"odd", "x", "Odd", {"rm", "kimi"}, {}};
    std::vector<std::string> tried;
    // This launcher records names and starts nothing. Keep it that way, because the row names
    // "rm", which must not reach a real process if the allowed list ever changes.
    const AgentCliLauncher launch = [&](AgentCliPlace, ProcessCommand command, seconds,
                                        std::string_view) -> Result<ProcessOutput> {
        tried.push_back(command.program);
        return ProcessOutput{"", "", 1, false};
    };
    probe_agent_cli(row, AgentCliPlace::native, seconds(2), launch);
    // The refused name is skipped without ending the row, so "kimi" after it is still tried.
    EXPECT_EQ(tried, (std::vector<std::string>{"kimi"}));
}

TEST(AgentCliProbe, AJobThatThrowsGivesNoCandidateAndTheOthersStay) {
    // One job throws while the others get a plain failing exit, which separates a broken job from
    // a program that does not answer.
    const AgentCliLauncher launch = [](AgentCliPlace, ProcessCommand command, seconds,
                                       std::string_view) -> Result<ProcessOutput> {
        if (command.program == "claude")
            throw std::runtime_error("boom");
        return ProcessOutput{"", "", 1, false};
    };
    const auto list = probe_agent_clis(false, seconds(2), launch);
    ASSERT_TRUE(list.has_value());
    // Four rows less the one that threw leaves three. Programs that merely failed still give a
    // candidate. Claude would have come first, so codex now leads the list.
    ASSERT_EQ(list->size(), 3U);
    EXPECT_EQ(list->front().id, "codex-cli:linux_native");
}

// The WSL form's exact argument list, run by a login shell whose HOME's
// .profile puts the stand-ins on PATH, as a distribution's would.
TEST(AgentCliProbe, TheWslScriptResolvesTheNameInALoginShell) {
    test::FakeAgentClis fakes;
    // The process id keeps test processes running at the same time out of each other's home
    // directory.
    const auto home = std::filesystem::temp_directory_path() /
                      ("kelvanor-wsl-home-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    {
        // The inner scope closes the stream, and so flushes the file, before any shell reads it.
        std::ofstream profile(home / ".profile");
        profile << "PATH=\"" << test::FakeAgentClis::program_dir().string() << ":$PATH\"\n";
    }
    std::mutex mutex;
    std::vector<std::vector<std::string>> lines;
    const auto env = fakes.environment();
    const AgentCliLauncher launch = [&](AgentCliPlace place, ProcessCommand command, seconds limit,
                                        std::string_view label) -> Result<ProcessOutput> {
        // Native jobs are answered at once with a failing exit and are not recorded, so the
        // recorded lines hold WSL commands alone.
        if (place == AgentCliPlace::native)
            return ProcessOutput{"", "", 127, false};
        {
            // The lock lets several jobs call the launcher at once. It is released before the
            // child runs, so a slow child does not hold up the others.
            std::lock_guard lock(mutex);
            std::vector<std::string> line{command.program};
            line.insert(line.end(), command.args.begin(), command.args.end());
            lines.push_back(line);
        }
        // What wsl.exe -e would start inside the distribution.
        EXPECT_EQ(command.program, "wsl.exe");
        ProcessCommand inside;
        // The arguments are "-e", "sh", "-lc" and the script. Index 1 becomes the program, and
        // "-lc" with the script become its arguments, as if wsl.exe had taken "-e" for itself.
        inside.program = command.args.at(1);
        inside.args.assign(command.args.begin() + 2, command.args.end());
        inside.env_set = env;
        // HOME decides which .profile the login shell reads. Without it, the shell would not pick
        // up the file written above.
        inside.env_set["HOME"] = home.string();
        return run_process_with_timeout(std::move(inside), limit, label);
    };
    const auto list = probe_agent_clis(true, seconds(4), launch);
    // The shells need .profile while the probe runs, so the directory goes only after it. Removing
    // it before the assertions means a fatal failure leaves nothing behind.
    std::filesystem::remove_all(home);
    ASSERT_TRUE(list.has_value());
    // Three rows answer at their first name and the hermes row needs two, so 3 + 2 = 5.
    EXPECT_EQ(lines.size(), 5U); // hermes, then hermes-agent
    EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                          std::vector<std::string>{
                              "wsl.exe", "-e", "sh", "-lc",
                              "command -v codex >/dev/null 2>&1 && codex --version"}) !=
                lines.end());
    const auto& hermes = by_id(*list, "hermes-agent:wsl_default");
    EXPECT_TRUE(hermes.available);
    EXPECT_EQ(hermes.executable, "hermes-agent");
    EXPECT_EQ(by_id(*list, "claude-code:wsl_default").version, "2.1.206");
    EXPECT_FALSE(by_id(*list, "claude-code:linux_native").available);
}

} // namespace
} // namespace kelvanor
