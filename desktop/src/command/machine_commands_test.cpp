/*
 * Runs the scan and the compatibility check through a real command table, against a made-up
 * machine and a fake service. The fixture points the probe at a temporary folder holding small
 * `/proc` files and points the check at the fake service's address, so the expected values don't
 * depend on the host. A separate test reads the service address from the environment.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/machine_commands.hpp"

#include "fakes/fake_maker_service.hpp"
#include "machine/machine_scan.hpp"
#include "platform/main_loop.hpp"
#include "support/temp_app_dir.hpp"

#include <chrono>
#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// The page's road: dispatch by name, the body off the main thread, the
// answer back on the main loop this test thread runs.
class MachineCommandRoad : public ::testing::Test {
  protected:
    MachineCommandRoad() {
        mark_main_thread();
        MachineCommandSettings settings;
        // Both functions capture `this` and run only when a command does, so they may be set
        // before the files below are written, but the fixture must outlive every call.
        settings.probe_env = [this] {
            ProbeEnv env;
            env.root = dir.root() / "root";
            env.search_path = (dir.root() / "bin").string();
            return env;
        };
        settings.service = [this] {
            CompatibilityService service;
            service.base_url = maker.base_url();
            service.total_timeout = 10s;
            return service;
        };
        EXPECT_TRUE(register_machine_commands(table, settings).has_value());
        // An empty context is enough, since neither command reads the app handle.
        context = std::make_shared<CommandContext>();
        test::write_text_file(dir.root() / "root/proc/cpuinfo",
                              "processor : 0\nmodel name : CPU\n");
        // 8388608 kB divided by 1024 twice is 8, the `ram_gb` the scan test expects.
        test::write_text_file(dir.root() / "root/proc/meminfo", "MemTotal: 8388608 kB\n");
        // The search path names this empty folder alone, so a lookup through it finds none of the
        // host's tools.
        std::filesystem::create_directories(dir.root() / "bin");
    }

    Result<std::string> call(const std::string& name, json args) {
        return test::dispatch_and_wait(table, context, name, std::move(args));
    }

    test::TempAppDir dir;
    test::FakeMakerService maker;
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

TEST_F(MachineCommandRoad, ScanIgnoresItsArgumentsAndAnswersTheRecord) {
    // An empty object, an object with wrong types and a bare null must all give the same scan, as
    // the command doesn't read its arguments.
    for (json args : {json::object(), json{{"scan", 3}, {"x", "y"}}, json(nullptr)}) {
        auto answer = call("scan_machine", args);
        ASSERT_TRUE(answer) << answer.error();
        auto scan = machine_scan_from_json_text(*answer);
        ASSERT_TRUE(scan) << scan.error();
        EXPECT_EQ(scan->cpu_name, "CPU");
        EXPECT_EQ(scan->ram_gb, 8u);
        EXPECT_EQ(scan->source, kDesktopScanSource);
    }
}

TEST_F(MachineCommandRoad, CompatibilityPassesTheVerdictThrough) {
    maker.script("/api/compatibility/check", {200, R"({"tier":"ok"})"});
    auto scanned = call("scan_machine", json::object());
    ASSERT_TRUE(scanned);
    // The scan's own answer is sent back as the argument, which also shows that the serialized
    // record decodes again.
    auto verdict = call("check_compatibility", json{{"scan", json::parse(*scanned)}});
    ASSERT_TRUE(verdict) << verdict.error();
    // Compared as parsed JSON, so spacing and key order don't matter.
    EXPECT_EQ(json::parse(*verdict), json::parse(R"({"tier":"ok"})"));
    // Exactly one request: the check is neither repeated nor answered without asking the service.
    ASSERT_EQ(maker.requests().size(), 1u);
}

TEST_F(MachineCommandRoad, ABadScanNeverReachesTheNetwork) {
    auto as_string = call("check_compatibility", json{{"scan", "not a scan"}});
    ASSERT_FALSE(as_string);
    // The whole text is compared, so a change to the decoder's wording breaks this test.
    EXPECT_EQ(as_string.error(),
              "invalid args `scan` for command `check_compatibility`: invalid type: string "
              "\"not a scan\", expected struct MachineScan");
    auto missing = call("check_compatibility", json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "invalid args `scan` for command `check_compatibility`: command "
                               "check_compatibility missing required key scan");
    // Checked after both failed calls, so neither the wrong type nor the missing key caused a
    // request.
    EXPECT_TRUE(maker.requests().empty());
}

TEST(MachineCommandSettings, ServiceAddressFromTheEnvironment) {
    // Cleared first, because a value inherited from the shell would hide the default.
    unsetenv("KELVANOR_SERVICE_URL");
    EXPECT_EQ(MachineCommandSettings::compatibility_service_from_environment().base_url,
              "https://kelvanor.example");
    setenv("KELVANOR_SERVICE_URL", "http://127.0.0.1:9", 1);
    EXPECT_EQ(MachineCommandSettings::compatibility_service_from_environment().base_url,
              "http://127.0.0.1:9");
    // The environment is shared by the process, so the test address must not stay set for tests
    // that run later.
    unsetenv("KELVANOR_SERVICE_URL");
}

} // namespace
} // namespace kelvanor
