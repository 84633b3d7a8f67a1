// The whole Codex pilot with the stand-in Codex CLI, real bubblewrap for the
// static gate and real Chromium for the browser evaluator.
#include "workstack_arena/codex_pilot_run.hpp"

#include "core/json_pointer_lookup.hpp"
#include "core/sha256.hpp"
#include "run_road/running_runs.hpp"
#include "run_road/sandbox_profile.hpp"
#include "support/fixture_path.hpp"
#include "support/live_processes.hpp"
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_browser.hpp"
#include "tolvenar/evaluators/tolvenar_browser_preflight.hpp"
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"
#include "tolvenar/evaluators/tolvenar_static_gate.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"
#include "workstack_arena/workstack_arena_chain_test_fixture.hpp"
#include "workstack_arena/workstack_arena_receipt.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The user's login before a run: an earlier login of the account the
// stand-in refreshes, so that its report comes back.
const std::string kUserLogin =
    R"({"OPENAI_API_KEY":null,"last_refresh":"2026-01-01T00:00:00Z","tokens":{"access_token":"",)"
    R"("account_id":"acct-stand-in","id_token":"","refresh_token":"first"}})";

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    return text.replace(text.find(from), from.size(), to);
}

class CodexPilot : public ::testing::Test {
  protected:
    void SetUp() override {
        KELVANOR_SKIP_WITHOUT(test::sandbox_browser() && find_program("bwrap"),
                              "Chromium or bubblewrap");
        chain_ = test::chain();
        // Installed in a folder of its own with what it is told to do beside
        // it: the agent's sandbox shows it its installation, and of its
        // configuration folder only a copy.
        fs::create_directories(installed() / "game");
        fs::create_directories(home());
        test::write_text_file(home() / "auth.json", kUserLogin);
        fs::copy_file(test::fixture_path("workstack_arena", "codex"), installed() / "codex");
        // The reference game as Codex would leave it.
        std::ofstream(installed() / "game" / "index.html")
            << replaced(std::string(kReferenceFiles[0].text), "data-status=\"reference\"",
                        "data-status=\"candidate\"");
        std::ofstream(installed() / "game" / "styles.css") << kReferenceFiles[1].text;
        std::ofstream(installed() / "game" / "game.js") << kReferenceFiles[2].text;
        // A launcher on the search path links into that package, as npm installs one.
        const fs::path launcher = temp_.root() / "codex-launcher";
        fs::create_directories(launcher);
        fs::create_symlink(installed() / "codex", launcher / "codex");
        ::setenv("PATH", (launcher.string() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("CODEX_HOME", home().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("CODEX_HOME"); }

    fs::path home() const { return temp_.root() / "codex-home"; }
    fs::path installed() const { return temp_.root() / "codex-install" / "bin"; }
    // What the last run wrote as its login: its log and the prompt it read.
    json reported() const {
        const json login =
            parse_json_strict(test::read_text_file(home() / "auth.json")).value_or(json());
        const json* tokens = find_json_pointer(login, "/tokens");
        return tokens == nullptr ? json()
                                 : json{{"log", tokens->value("access_token", "")},
                                        {"prompt", tokens->value("id_token", "")}};
    }
    fs::path run_root() const { return temp_.root() / "data" / "workstack-arena-codex-runs-v1"; }
    void mode(const std::string& name) { std::ofstream(installed() / "mode") << name; }

    // The starter workspace of the verified batch, as the checkout copies it.
    CodexPilotEdges edges() {
        CodexPilotEdges e;
        e.checkout = [this](const fs::path& workspace) -> Result<PilotWorkspaceCheckout> {
            fs::create_directories(workspace);
            test::fill_workspace(workspace, {std::string(kStarterFiles[0].text),
                                             std::string(kStarterFiles[1].text),
                                             std::string(kStarterFiles[2].text)});
            const json& experiment = chain_.tolvenar["experiment"];
            return PilotWorkspaceCheckout{test::kBatchId, experiment["integrity"]["digest"],
                                          experiment["protocol_digest"], "codex-solo", 0};
        };
        e.preflight = [](const fs::path& run) -> Result<void> {
            TRY(run_tolvenar_browser_preflight(run));
            return {};
        };
        e.run_codex = [this](const fs::path& workspace, std::string_view environment,
                             std::uint64_t seconds, std::string prompt) -> Result<CodexRunOutcome> {
            if (codex_deadline_) {
                ProcessCommand command =
                    TRY(build_codex_command(workspace, environment, seconds, own_environment()));
                return wait_codex_with_budget(std::move(command), std::move(prompt),
                                              *codex_deadline_);
            }
            CodexSandboxHost host = codex_sandbox_host();
            host.bridge = KELVANOR_AGENT_BRIDGE;
            return run_codex_natively(workspace, environment, seconds, std::move(prompt), host);
        };
        e.static_gate = [](const fs::path& run, const fs::path& workspace,
                           std::string_view digest) {
            return run_tolvenar_static_gate(run, workspace, digest,
                                            "evaluateur statique Workstack Arena",
                                            "L'evaluateur statique a refuse la soumission Codex.");
        };
        e.browser = [](const fs::path& run, std::string_view digest) {
            return told(kVisibleEvaluatorName, run_tolvenar_visible_browser_evaluator(run, digest));
        };
        return e;
    }

    Result<json> pilot(const RunWorkstackArenaCodexPilotRequest& request) {
        fs::create_directories(temp_.root() / "data");
        const WorkstackArenaServices services{temp_.root() / "data",
                                              &slot_,
                                              &runs_,
                                              edges(),
                                              [] { return std::uint64_t{1767225600000}; },
                                              [this](std::span<std::uint8_t> bytes) {
                                                  std::fill(bytes.begin(), bytes.end(), ++draws_);
                                              }};
        return run_workstack_arena_pilot(request, services);
    }

    void expect_nothing_left() {
        EXPECT_FALSE(slot_.held());
        EXPECT_TRUE(fs::is_empty(run_root()));
    }

    test::TempAppDir temp_;
    test::Chain chain_;
    RunSlot slot_;
    RunningRuns runs_;
    std::uint8_t draws_ = 0;
    std::optional<std::chrono::milliseconds> codex_deadline_;
};

TEST_F(CodexPilot, APassingGameGivesASealedReceiptThatTheValidatorAccepts) {
    mode("pass");
    const auto receipt = pilot(test::request_of(chain_));
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    EXPECT_EQ(validate_workstack_arena_run_result(*receipt), Result<void>{});
    EXPECT_EQ((*receipt)["candidate"]["id"], test::kCodexId);
    EXPECT_EQ((*receipt)["execution"]["prompt_sha256"], sha256_hex(codex_pilot_prompt()));
    EXPECT_EQ((*receipt)["browser_evaluator"]["checks_passed"], 39);
    EXPECT_EQ((*receipt)["batch_ref"]["public_seed_sha256"], sha256_hex("0"));
    EXPECT_EQ((*receipt)["agent_sandbox"],
              (json{{"backend", "bubblewrap"},
                    {"network", "vendor_only"},
                    {"egress", {{"allowed", 0}, {"refused", 0}}},
                    {"bounds",
                     {{"workspace_bytes", kAgentWorkspaceBytes},
                      {"config_bytes", kAgentConfigBytes},
                      {"memory_bytes_per_process", kAgentMemoryBytes},
                      {"processes", running_as_root() ? json(nullptr) : json(kAgentProcesses)}}},
                    {"credentials", "same_account_refresh_kept"}}));
    // Codex read exactly the fixed prompt, in its sandbox with a copy of its
    // configuration; only the login it wrote came back. No path or output
    // is in the receipt.
    EXPECT_EQ(reported()["prompt"], codex_pilot_prompt());
    EXPECT_NE(reported()["log"].get<std::string>().find("\nenv: CODEX_HOME=/agent-config\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(home() / "prompt"));
    EXPECT_FALSE(fs::exists(home() / "log"));
    EXPECT_EQ(receipt->dump().find(temp_.root().string()), std::string::npos);
    expect_nothing_left();
    // A second pilot gets a new run id.
    const auto again = pilot(test::request_of(chain_));
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_NE((*again)["run_id"], (*receipt)["run_id"]);
}

TEST_F(CodexPilot, EachWayCodexCanFailHasItsOwnAnswerAndLeavesNothing) {
    struct Case {
        const char* mode;
        const char* expected; // the whole text, or its start before the system's reason
        bool prefix = false;
        std::optional<std::chrono::milliseconds> deadline = std::nullopt;
    };
    const Case cases[] = {
        {"flood-over-budget", "Codex CLI a depasse le budget de sortie."},
        {"sleep-ignoring-term", "Codex CLI a atteint le budget temps.", false, 1500ms},
        {"exit-124", "Codex CLI a atteint le budget temps."},
        {"login-at-end", "Codex CLI a refuse le run. Verifie sa connexion dans le terminal."},
        {"auth-at-start", "Codex CLI n'a pas termine le pilote. Verifie le CLI puis relance."},
        {"contract-byte", "Codex a modifie le contrat Tolvenar; soumission refusee."},
        {"quiet", "Codex n'a rien ecrit: index.html, styles.css et game.js sont restes ceux du "
                  "starter."},
        {"contract-delete", "Contrat de run Codex final illisible: ", true},
        {"contract-link", "Contrat de run Codex final illisible: ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        mode(c.mode);
        codex_deadline_ = c.deadline;
        const auto receipt = pilot(test::request_of(chain_));
        ASSERT_FALSE(receipt.has_value());
        if (c.prefix) {
            EXPECT_TRUE(receipt.error().starts_with(c.expected)) << receipt.error();
        } else {
            EXPECT_EQ(receipt.error(), c.expected);
        }
        expect_nothing_left();
    }
}

// The agent runs outside the sandbox, as the user: whatever it leaves
// behind, in its group or not, is gone when the pilot answers, whether the
// agent finished, failed or hung past its deadline. The child that stays
// in the group is the plain control of each hostile leaver.
TEST_F(CodexPilot, NothingTheAgentStartedOutlivesThePilotsAnswer) {
    struct Case {
        const char* mode;
        const char* refusal; // nullptr: the pilot passes
        std::optional<std::chrono::milliseconds> deadline = std::nullopt;
    };
    const char* kFailed = "Codex CLI n'a pas termine le pilote. Verifie le CLI puis relance.";
    const char* kLate = "Codex CLI a atteint le budget temps.";
    const Case cases[] = {
        {"leave-double-end", nullptr},       {"leave-child-fail", kFailed},
        {"leave-daemon-fail", kFailed},      {"leave-double-fail", kFailed},
        {"leave-storm-fail", kFailed},       {"leave-child-hang", kLate, 1500ms},
        {"leave-storm-hang", kLate, 1500ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string sleeper = test::unique_sleep();
        std::ofstream(installed() / "sleeper") << sleeper;
        mode(c.mode);
        codex_deadline_ = c.deadline;
        const auto receipt = pilot(test::request_of(chain_));
        EXPECT_EQ(test::live_processes(sleeper), 0u);
        if (c.refusal) {
            ASSERT_FALSE(receipt.has_value());
            EXPECT_EQ(receipt.error(), c.refusal);
        } else {
            EXPECT_TRUE(receipt.has_value()) << receipt.error();
        }
        expect_nothing_left();
    }
}

// The window's close stops every running run through the program's one
// registry of them: a pilot whose agent hangs with a daemon beside it
// answers, and leaves neither, nor its folder, nor its slot.
TEST_F(CodexPilot, ClosingTheWindowEndsARunningPilot) {
    const std::string sleeper = test::unique_sleep();
    std::ofstream(installed() / "sleeper") << sleeper;
    mode("leave-daemon-hang");
    auto answer = std::async(std::launch::async, [&] { return pilot(test::request_of(chain_)); });
    // The daemon and the agent, which hangs as one more sleeper.
    EXPECT_TRUE(test::live_processes_reach(sleeper, 2));
    const auto closing = std::chrono::steady_clock::now();
    EXPECT_TRUE(runs_.stop_all(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 10s);
    const auto receipt = answer.get();
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), "Codex CLI n'a pas termine le pilote. Verifie le CLI puis relance.");
    EXPECT_EQ(test::live_processes(sleeper), 0u);
    expect_nothing_left();
}

TEST_F(CodexPilot, AContractRewrittenIdenticallyStillPasses) {
    mode("contract-same");
    const auto receipt = pilot(test::request_of(chain_));
    ASSERT_TRUE(receipt.has_value()) << receipt.error();
    expect_nothing_left();
}

// A machine without bubblewrap when Codex is to start (the gates found it
// before): the pilot refuses in French, naming the package and make deps,
// and Codex never starts (it would have written its login), nor runs bare.
TEST_F(CodexPilot, WithoutBubblewrapCodexIsRefusedAndNeverRunsBare) {
    const fs::path launcher = temp_.root() / "codex-launcher";
    CodexPilotEdges e = edges();
    auto gates = std::move(e.run_codex);
    e.run_codex = [&](const fs::path& workspace, std::string_view environment,
                      std::uint64_t seconds, std::string prompt) {
        // The launcher's folder alone: the stand-in is there, no bwrap is.
        ::setenv("PATH", launcher.c_str(), 1);
        auto outcome = gates(workspace, environment, seconds, std::move(prompt));
        ::setenv("PATH", (launcher.string() + ":/usr/bin:/bin").c_str(), 1);
        return outcome;
    };
    mode("pass");
    fs::create_directories(temp_.root() / "data");
    const WorkstackArenaServices services{
        temp_.root() / "data",
        &slot_,
        &runs_,
        std::move(e),
        [] { return std::uint64_t{1767225600000}; },
        [](std::span<std::uint8_t> bytes) { std::fill(bytes.begin(), bytes.end(), 1); }};
    const auto receipt = run_workstack_arena_pilot(test::request_of(chain_), services);
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), "Codex CLI ne peut pas tourner dans son sandbox: le paquet "
                               "bubblewrap (bwrap) manque. Installe-le avec make deps puis "
                               "relance.");
    EXPECT_EQ(test::read_text_file(home() / "auth.json"), kUserLogin);
    expect_nothing_left();
}

TEST_F(CodexPilot, AWindowsFormStartsNoCodex) {
    chain_ = test::chain([](CapabilityCandidate& c) {
        c.id = "codex-cli:wsl_default";
        c.environment = "wsl_default";
    });
    auto request = test::request_of(chain_);
    request.candidate_id = "codex-cli:wsl_default";
    request.consent = test::consent_for("codex-cli:wsl_default");
    mode("pass");
    const auto receipt = pilot(request);
    ASSERT_FALSE(receipt.has_value());
    EXPECT_EQ(receipt.error(), "Environnement Codex Windows non pris en charge.");
    EXPECT_EQ(test::read_text_file(home() / "auth.json"), kUserLogin);
    expect_nothing_left();
}

TEST_F(CodexPilot, ASecondRequestWhileOneRunsIsRefusedAndTheSlotComesBack) {
    std::mutex mutex;
    std::condition_variable changed;
    bool codex_started = false;
    bool release = false;
    fs::create_directories(temp_.root() / "data");
    CodexPilotEdges held = edges();
    held.run_codex = [&](const fs::path&, std::string_view, std::uint64_t,
                         std::string) -> Result<CodexRunOutcome> {
        std::unique_lock lock(mutex);
        codex_started = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return fail("Codex CLI n'a pas termine le pilote. Verifie le CLI puis relance.");
    };
    const WorkstackArenaServices services{
        temp_.root() / "data",
        &slot_,
        &runs_,
        held,
        [] { return std::uint64_t{1}; },
        [](std::span<std::uint8_t> bytes) { std::fill(bytes.begin(), bytes.end(), 7); }};
    const auto request = test::request_of(chain_);
    auto first = std::async(std::launch::async,
                            [&] { return run_workstack_arena_pilot(request, services); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return codex_started; }));
    }
    EXPECT_EQ(run_workstack_arena_pilot(request, services).error(),
              "Un pilote Workstack Arena est deja en cours.");
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    EXPECT_FALSE(first.get().has_value());
    expect_nothing_left();
}

} // namespace
} // namespace kelvanor
