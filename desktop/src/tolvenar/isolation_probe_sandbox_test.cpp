// The isolation probe against the real bubblewrap of this machine, run as
// whichever account runs the tests (CI runs these as root and as nobody).
#include "tolvenar/isolation_probe.hpp"

#include "platform/folder_tree.hpp"
#include "platform/loopback_socket.hpp"
#include "platform/process.hpp"
#include "run_road/run_kinds.hpp"
#include "run_road/sandbox_profile.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_markers.hpp"
#include "tolvenar/evaluators/tolvenar_static_gate.hpp"
#include "tolvenar/isolation_probe_result.hpp"
#include "tolvenar/tolvenar_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const ProbeTolvenarIsolationRequest kRequest{std::string(kIsolationProbeRequestSchema), true};

// A folder holding one executable `bwrap` stand-in, put first on PATH.
std::string path_with_stand_in(const fs::path& folder, const std::string& script) {
    fs::create_directories(folder);
    test::write_text_file(folder / "bwrap", script);
    fs::permissions(folder / "bwrap", fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    return folder.string() + ":" + (path ? path : "/usr/bin:/bin");
}

TEST(IsolationProbeBwrap, TheCanaryHoldsInRealBubblewrap) {
    test::TempAppDir dir;
    RunSlot slot;
    RunningRuns runs;
    const auto document = run_isolation_probe(kRequest, dir.app_data(), slot, runs, {});
    ASSERT_TRUE(document) << document.error();
    EXPECT_EQ(require_linux_bwrap_native_backend(*document).value_or(""), "linux-bwrap-native");
    const json& candidate = (*document)["candidates"][0];
    EXPECT_EQ((*document)["candidates"].size(), 1u);
    EXPECT_EQ((*document)["host_environment"], "linux");
    EXPECT_EQ(candidate["label"], "Bubblewrap Linux");
    EXPECT_EQ(candidate["environment"], "linux_native");
    EXPECT_TRUE(candidate["version"].get<std::string>().starts_with("bubblewrap "));
    EXPECT_TRUE(candidate["reason_code"].is_null());
    for (const auto& [key, held] : candidate["capabilities"].items())
        EXPECT_EQ(held, true) << key;
    EXPECT_EQ((*document)["readiness"]["blockers"].size(), 3u);
    EXPECT_TRUE(fs::is_empty(dir.app_data() / kIsolationProbeRun.root_name));
}

TEST(IsolationProbeBwrap, StandInsThatBreakTheSandboxAreNamed) {
    struct Case {
        const char* name;
        const char* stand_in; // nullptr: no bwrap anywhere on PATH
        std::chrono::milliseconds limit;
        const char* reason;
    };
    const Case cases[] = {
        // Keeps every option but shares the host's network namespace.
        {"network shared",
         "#!/bin/sh\nfor a; do shift\n  if [ \"$a\" = -- ]; then set -- \"$@\" --share-net --\n"
         "  else set -- \"$@\" \"$a\"; fi\ndone\nexec /usr/bin/bwrap \"$@\"\n",
         12000ms, "isolation_canary_failed"},
        {"prints nothing", "#!/bin/sh\nexit 1\n", 12000ms, "bubblewrap_canary_failed"},
        {"never ends", "#!/bin/sh\nexec sleep 30\n", 400ms, "probe_timed_out"},
        {"not installed", nullptr, 12000ms, "bubblewrap_not_installed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempAppDir dir;
        RunSlot slot;
        RunningRuns runs;
        IsolationProbeSetup setup;
        setup.limit = c.limit;
        setup.search_path = c.stand_in ? path_with_stand_in(dir.root() / "bin", c.stand_in)
                                       : (dir.root() / "empty").string();
        const auto document = run_isolation_probe(kRequest, dir.app_data(), slot, runs, setup);
        ASSERT_TRUE(document) << document.error();
        const json& candidate = (*document)["candidates"][0];
        EXPECT_EQ(candidate["reason_code"], c.reason);
        EXPECT_FALSE(candidate["canary_passed"].get<bool>());
        EXPECT_TRUE((*document)["selected_backend"].is_null());
        EXPECT_EQ((*document)["readiness"]["blockers"][0],
                  "verified_isolation_backend_unavailable");
        EXPECT_EQ(require_linux_bwrap_native_backend(*document).error(),
                  "Aucun backend Tolvenar verifie n'est disponible.");
    }
}

// bubblewrap's options up to the "--" that ends them.
std::vector<std::string> options_of(const ProcessCommand& command) {
    return {command.args.begin(), std::find(command.args.begin(), command.args.end(), "--")};
}

// What the canary proves is what the runs get: the worker's options are the
// canary's, word for word, on the same workspace, and the gates that read a
// submission share theirs. A profile that differs in one bind shows.
TEST(IsolationProbeBwrap, TheCanaryAndTheRunsStartFromTheSameVector) {
    test::TempAppDir dir;
    const fs::path run = dir.root() / "run";
    const auto canary = isolation_canary_command(run / "workspace");
    const auto worker = reference_pilot_worker_command(run);
    ASSERT_TRUE(canary && worker);
    EXPECT_EQ(options_of(*canary), options_of(*worker));
    EXPECT_EQ(canary->program, worker->program);
    const auto gate = candidate_static_gate_command(run);
    const auto evaluator = reference_pilot_evaluator_command(run);
    ASSERT_TRUE(gate && evaluator);
    EXPECT_EQ(options_of(*gate), options_of(*evaluator));
    EXPECT_NE(options_of(*gate), options_of(*worker));
    const auto writable = std::find(canary->args.begin(), canary->args.end(), "--bind");
    ASSERT_NE(writable, canary->args.end());
    EXPECT_EQ(*(writable + 1), (run / "workspace").string());
    EXPECT_EQ(*(writable + 2), "/workspace");
    for (const auto* command : {&*canary, &*worker, &*gate, &*evaluator}) {
        EXPECT_EQ(command->kill_scope, ProcessCommand::KillScope::descendants);
        EXPECT_EQ(command->environment, ProcessCommand::Environment::cleared);
    }
}

// What the canary claims, shown by a payload run under the very same
// options: the loopback listener of this test cannot be reached, files of the
// home and application-data folders cannot be read, and only the workspace
// takes a write that the host sees.
TEST(IsolationProbeBwrap, TheProfileKeepsItsPayloadIn) {
    test::TempAppDir dir;
    const fs::path workspace = dir.root() / "workspace";
    fs::create_directories(workspace);
    test::write_text_file(dir.root() / "home" / "secret.txt", "home secret");
    test::write_text_file(dir.app_data() / "vault.json", "vault secret");
    auto listener = listen_on_loopback();
    ASSERT_TRUE(listener);

    const std::string payload = R"sh(
if /usr/bin/bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null; then echo loopback=reached
else echo loopback=refused; fi
if cat "$2" 2>/dev/null; then echo home=read; else echo home=hidden; fi
if cat "$3" 2>/dev/null; then echo app_data=read; else echo app_data=hidden; fi
if echo x 2>/dev/null > /usr/planted.txt; then echo usr=written; else echo usr=refused; fi
if echo x 2>/dev/null > "$2.copy"; then echo home_write=done; else echo home_write=refused; fi
printf inside > /workspace/written.txt && echo workspace=written
)sh";
    auto command = sandbox_command(workspace_profile(workspace), payload, std::nullopt,
                                   {std::to_string(listener->port),
                                    (dir.root() / "home" / "secret.txt").string(),
                                    (dir.app_data() / "vault.json").string()});
    ASSERT_TRUE(command);
    const auto output = run_process_with_timeout(*command, 12s, "payload");
    ASSERT_TRUE(output) << output.error();
    ASSERT_EQ(output->exit_code, 0) << output->stderr_bytes;
    const auto found = parse_tolvenar_marker_lines(output->stdout_bytes);
    EXPECT_EQ(found.at("loopback"), "refused");
    EXPECT_EQ(found.at("home"), "hidden");
    EXPECT_EQ(found.at("app_data"), "hidden");
    EXPECT_EQ(found.at("usr"), "refused");
    EXPECT_EQ(found.at("home_write"), "refused");
    EXPECT_EQ(found.at("workspace"), "written");
    EXPECT_EQ(test::read_text_file(workspace / "written.txt"), "inside");
    EXPECT_FALSE(fs::exists(dir.root() / "home" / "secret.txt.copy"));
    EXPECT_EQ(output->stdout_bytes.find("secret"), std::string::npos);
}

} // namespace
} // namespace kelvanor
