// The runtime probe against this machine's real bubblewrap and Chromium,
// behind an isolation result the isolation probe itself produced here.
#include "tolvenar/tolvenar_runtime_probe.hpp"

#include "run_road/run_kinds.hpp"
#include "support/live_processes.hpp"
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/isolation_probe.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const json& isolation_result() {
    static const json document = [] {
        test::TempAppDir dir;
        RunSlot slot;
        RunningRuns runs;
        auto probed = run_isolation_probe({std::string(kIsolationProbeRequestSchema), true},
                                          dir.app_data(), slot, runs, {});
        return probed ? *probed : json(nullptr);
    }();
    return document;
}

ProbeTolvenarRuntimeRequest request(json isolation = isolation_result()) {
    return {std::string(kRuntimeProbeRequestSchema), std::move(isolation)};
}

// A PATH made of stand-ins (each name a script with the given body) and
// links to the real tools the scripts need; `bwrap` only when listed.
std::string stand_in_path(const fs::path& folder,
                          const std::vector<std::pair<std::string, std::string>>& stand_ins,
                          bool real_bwrap) {
    fs::create_directories(folder);
    for (const auto& [name, body] : stand_ins) {
        test::write_text_file(folder / name, "#!/bin/sh\n" + body + "\n");
        fs::permissions(folder / name, fs::perms(0755));
    }
    std::vector<std::string> tools = {"cat", "readlink", "dirname", "basename", "printf"};
    if (real_bwrap) {
        tools.push_back("bwrap");
    }
    for (const std::string& tool : tools) {
        if (!fs::exists(folder / tool)) {
            fs::create_symlink("/usr/bin/" + tool, folder / tool);
        }
    }
    return folder.string();
}

class SandboxRuntimeProbe : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(isolation_result().is_null()) << "isolation probe failed";
    }
    test::TempAppDir dir_;
    RunSlot slot_;
    RunningRuns runs_;
    fs::path probe_root() const { return dir_.app_data() / kRuntimeProbeRun.root_name; }
    // The names under the probes' root, a run folder an earlier session
    // left included.
    std::vector<std::string> left_in_root() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(probe_root()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

TEST_F(SandboxRuntimeProbe, ChromiumIsReadyFromTheSystemInstallation) {
    KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium");
    // A folder an interrupted probe left behind is not this probe's: it
    // clears it as it takes the slot, then works in a fresh one.
    test::write_text_file(probe_root() / "tvr-left" / "evaluation" / "old.dom", "x");
    auto result = run_tolvenar_runtime_probe(request(), dir_.app_data(), slot_, runs_, {});
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["readiness"]["runtime_ready"], true);
    EXPECT_EQ((*result)["requirements"]["chromium"]["origin"], "system");
    EXPECT_GT((*result)["requirements"]["chromium"]["duration_ms"].get<std::uint64_t>(), 0U);
    EXPECT_EQ((*result)["selected_backend"], "linux-bwrap-native");
    EXPECT_EQ((*result)["isolation_ref"]["integrity_digest"],
              isolation_result()["integrity"]["digest"]);
    EXPECT_EQ(result->begin().key(), "schema");
    EXPECT_TRUE(validate_runtime_probe_result(json::parse(result->dump())).has_value());
    EXPECT_EQ(left_in_root(), std::vector<std::string>{});
}

TEST_F(SandboxRuntimeProbe, ABrokenOrMissingBubblewrapNamesItsBlockerAndTheGuidance) {
    // The probe looks for the browser before it tries bubblewrap.
    KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> stand_ins;
        bool real_bwrap;
        const char* blocker;
        json command;
    };
    const Case cases[] = {
        {"bwrap exits 1, npx present",
         {{"bwrap", "exit 1"}, {"npx", "exit 0"}},
         false,
         "chromium_launch_canary_failed",
         "npx --yes playwright install --with-deps chromium"},
        {"no bwrap, Python Playwright present",
         {{"python3", "exit 0"}},
         false,
         "bubblewrap_missing",
         "python3 -m playwright install --with-deps chromium"},
        {"no bwrap, no tools", {}, false, "bubblewrap_missing", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path =
            stand_in_path(dir_.root() / ("bin" + std::to_string(n++)), c.stand_ins, c.real_bwrap);
        auto result =
            run_tolvenar_runtime_probe(request(), dir_.app_data(), slot_, runs_, {path, nullptr});
        ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
        EXPECT_EQ((*result)["readiness"]["blockers"], json::array({c.blocker})) << c.name;
        EXPECT_EQ((*result)["guidance"]["command"], c.command) << c.name;
        EXPECT_EQ((*result)["guidance"]["mode"], c.command.is_null() ? "manual" : "copy_command")
            << c.name;
        EXPECT_TRUE(left_in_root().empty()) << c.name;
    }
}

// The window's close stops a running probe through the program's one
// registry of runs: the canary and the tooling script that runs beside it
// on a thread of its own, both hanging, end at once (the tooling's own 8 s
// limit is longer than the bound), and the probe leaves neither its folder
// nor its slot.
TEST_F(SandboxRuntimeProbe, ClosingTheWindowStopsARunningProbe) {
    // Without a browser the probe ends before its canary starts.
    KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium");
    const std::string sleeper = test::unique_sleep();
    const std::string hang = "PATH=/usr/bin:/bin; exec " + sleeper;
    const std::string path =
        stand_in_path(dir_.root() / "bin", {{"bwrap", hang}, {"python3", hang}}, false);
    auto answer = std::async(std::launch::async, [&] {
        return run_tolvenar_runtime_probe(request(), dir_.app_data(), slot_, runs_,
                                          {path, nullptr});
    });
    ASSERT_TRUE(test::live_processes_reach(sleeper, 2));
    EXPECT_EQ(runs_.running(), 1u);
    EXPECT_TRUE(runs_.stop_all(6s));
    const auto result = answer.get();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ((*result)["readiness"]["runtime_ready"], false);
    EXPECT_EQ(test::live_processes(sleeper), 0u);
    EXPECT_TRUE(left_in_root().empty());
    EXPECT_FALSE(slot_.held());
}

TEST_F(SandboxRuntimeProbe, RefusalsBeforeTheCanaryChangeNothing) {
    json tampered = isolation_result();
    tampered["host_environment"] = "windows";
    const fs::path elsewhere = dir_.root() / "elsewhere";
    test::write_text_file(elsewhere / "keep.txt", "keep");

    EXPECT_EQ(run_tolvenar_runtime_probe({"kelvanor.other", isolation_result()}, dir_.app_data(),
                                         slot_, runs_, {})
                  .error(),
              "Contrat du préflight Chromium invalide.");
    EXPECT_FALSE(run_tolvenar_runtime_probe(request(tampered), dir_.app_data(), slot_, runs_, {})
                     .has_value());
    {
        const auto running = RunSlotHold::claim(slot_, "");
        EXPECT_EQ(run_tolvenar_runtime_probe(request(), dir_.app_data(), slot_, runs_, {}).error(),
                  "Un préflight Chromium est déjà en cours.");
    }
    EXPECT_FALSE(fs::exists(dir_.app_data()));

    fs::create_directories(dir_.app_data());
    fs::create_directory_symlink(elsewhere, probe_root());
    EXPECT_EQ(run_tolvenar_runtime_probe(request(), dir_.app_data(), slot_, runs_, {}).error(),
              "Le dossier du préflight Chromium n'est pas fiable.");
    EXPECT_EQ(fs::symlink_status(probe_root()).type(), fs::file_type::symlink);
    EXPECT_EQ(test::read_text_file(elsewhere / "keep.txt"), "keep");
}

} // namespace
} // namespace kelvanor
