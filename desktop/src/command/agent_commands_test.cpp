/*
 * Sends `inspect_agent_runtime` good and bad requests through the command table while a fake
 * Hermes program logs how often it is started. The fixture registers the commands, points the
 * environment at the fake and builds the context; the one test then compares each reply with the
 * growth of that log. Refused requests must leave the log as it was, and accepted ones must report
 * as many commands as were counted.
 */
#include "command/agent_commands.hpp"
#include "command/dispatch_and_wait_test.hpp"

#include "fakes/fake_hermes.hpp"
#include "platform/main_loop.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

// The stand-in program is found as "hermes" on PATH, as the real one would
// be; the variables are restored afterwards.
class AgentCommands : public ::testing::Test {
  protected:
    AgentCommands() {
        mark_main_thread();
        EXPECT_TRUE(register_agent_commands(table).has_value());
        context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{dir.app_data(), nullptr, nullptr}});
        env.prepend_path(test::FakeHermes::program_dir().string());
        for (const auto& [key, value] : fake.environment()) {
            env.set(key, value);
        }
    }
    // Members are destroyed in reverse order, so the table and context go first, and env puts the
    // variables back while the fake and the directory still exist.
    test::TempAppDir dir;
    test::FakeHermes fake;
    test::ScopedEnvironment env;
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

TEST_F(AgentCommands, TheRequestIsDecodedBeforeAnyHermesCommandRuns) {
    const std::string refused = "invalid args `request` for command `inspect_agent_runtime`: ";
    struct Case {
        json args;
        std::string error; // empty: a report
        // An array is read by position, so `[true]` sets the first field, the network consent. It
        // is the one case that expects it; an empty object and an empty array both leave consent
        // off.
        bool consent = false;
    };
    const std::vector<Case> cases{
        {{{"request", json::object()}}, ""},
        {{{"request", {{"allow_network_security_check", nullptr}}}},
         refused + "invalid type: null, expected a boolean"},
        {{{"request", "true"}},
         refused + "invalid type: string \"true\", expected struct AgentRuntimeDoctorRequest"},
        {{{"request", json::array()}}, ""},
        {{{"request", json::array({true})}}, "", true},
        {{{"request", json::array({true, false})}},
         refused + "invalid length 2, expected fewer elements in array"},
        {{{"request", json::array({1})}},
         refused + "invalid type: integer `1`, expected a boolean"},
        {json::object(), refused + "command inspect_agent_runtime missing required key request"},
    };
    // The fake's log grows over the whole loop, so each case is measured against the total before
    // it. The three accepted cases take this from 0 to 11, 22 and then 34.
    std::size_t calls_so_far = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const auto reply = test::dispatch_and_wait(table, context, "inspect_agent_runtime", c.args);
        const std::size_t calls = fake.calls().size();
        if (!c.error.empty()) {
            ASSERT_FALSE(reply.has_value());
            EXPECT_EQ(reply.error(), c.error);
            EXPECT_EQ(calls, calls_so_far) << "a refused request started a command";
            continue;
        }
        ASSERT_TRUE(reply.has_value()) << reply.error();
        const json report = json::parse(*reply);
        EXPECT_EQ(report["status"], "ready");
        EXPECT_EQ(report["evidence"]["network_request_made"], c.consent);
        EXPECT_EQ(report["security"]["status"],
                  c.consent ? "clear" : "not_run_network_consent_required");
        // The WSL probe starts nothing on Linux but is counted.
        EXPECT_EQ(report["evidence"]["commands_executed"], calls - calls_so_far + 1);
        // Without consent 12 commands are reported, 11 of them seen by the fake. Consent adds
        // exactly one, giving 13 reported and 12 seen.
        EXPECT_EQ(report["evidence"]["commands_executed"], c.consent ? 13 : 12);
        calls_so_far = calls;
    }
}

} // namespace
} // namespace kelvanor
