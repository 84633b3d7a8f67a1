/*
 * Takes a compiled work plan through the capability router and on to the ledger, using fake agent
 * CLIs that log each start. The fixture registers the workstack and agent commands in one table,
 * because the router's input is made by `compile_work_card` and its output is appended afterwards.
 * One test follows a good proposal to the ledger and then alters it, one sends requests that must
 * be refused before a probe, and one checks the policy catalog's text and seal.
 */
#include "command/agent_commands.hpp"
#include "command/ledger_append_road_test.hpp"
#include "command/workstack_commands.hpp"
#include "core/canonical_json.hpp"
#include "fakes/fake_agent_clis.hpp"
#include "platform/main_loop.hpp"
#include "support/page_round_trip.hpp"
#include "support/required_tools.hpp"
#include "support/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kelvanor {
namespace {

// The stand-in agent CLIs come first on PATH, as installed ones would be.
class AgentRoutingCommands : public ::testing::Test {
  protected:
    AgentRoutingCommands() {
        mark_main_thread();
        EXPECT_TRUE(register_workstack_commands(road.table).has_value());
        EXPECT_TRUE(register_agent_commands(road.table).has_value());
        env.prepend_path(test::FakeAgentClis::program_dir().string());
        for (const auto& [key, value] : fakes.environment())
            env.set(key, value);
    }
    Result<json> call(const std::string& name, json args) {
        return road.call(name, std::move(args));
    }
    // Compiles a card that is ready for an agent, with nothing missing from its contract, into a
    // new plan on each call. Tests can therefore alter the returned value without affecting one
    // another.
    json compiled_plan() {
        const json card = json::parse(R"({
          "source_key": "planka:card-ready-1", "name": "Construire le jeu v1",
          "work_state": "ready_for_agent",
          "contract": {"missing": [], "context_present": true, "acceptance_checks_total": 3,
                       "permission_boundaries": ["safe_to_execute"]}})");
        const auto result =
            call("compile_work_card", {{"request",
                                        {{"schema", "kelvanor.workstack_compile_request.v1"},
                                         {"card", card},
                                         {"priority", "privacy"}}}});
        EXPECT_TRUE(result.has_value()) << result.error();
        // EXPECT_TRUE does not stop the helper, so a failed compile returns a null plan here
        // instead of reading a value that is not there.
        return result ? (*result)["plan"] : json();
    }

    // The road owns the table and context that the fixture uses, and it is told which event type
    // its appends are made under.
    test::LedgerAppendRoad road{"capability_routing_proposed"};
    test::FakeAgentClis fakes;
    test::ScopedEnvironment env;
};

TEST_F(AgentRoutingCommands, ARoutedPlanSurvivesThePageAndIsAppendedATamperedOneIsNot) {
    const json plan = compiled_plan();
    const auto routed =
        call("route_workstack_capabilities",
             {{"request",
               {{"schema", "kelvanor.capability_router_request.v1"},
                {"workstack", plan},
                {"objective_kind", "code"},
                {"installed_models",
                 {{{"model_ref", "qwen3:8b"}, {"runtime", "ollama"}, {"size_gb", 12}}}},
                {"include_wsl", true},
                {"timeout_seconds", 4}}}});
    ASSERT_TRUE(routed.has_value()) << routed.error();
    std::vector<std::string> ids;
    for (const auto& c : (*routed)["candidates"])
        ids.push_back(c["id"]);
    // Four CLI agents, each in a native and a WSL form, plus the one local model make nine
    // candidates. The comparison is of the whole list, so a change of order fails as well as a
    // missing entry.
    EXPECT_EQ(ids,
              (std::vector<std::string>{"claude-code:linux_native", "claude-code:wsl_default",
                                        "codex-cli:linux_native", "codex-cli:wsl_default",
                                        "hermes-agent:linux_native", "hermes-agent:wsl_default",
                                        "kimi-code:linux_native", "kimi-code:wsl_default",
                                        "local-model:ollama_native:qwen3:8b"}));
    EXPECT_EQ((*routed)["routing"]["status"], "proposal_complete");
    // Index 8 is the local model, the last of the nine ids above. Comparing the dumped text shows
    // that the size stayed an integer: a float would print as 12.0.
    EXPECT_EQ((*routed)["candidates"][8]["evidence"]["size_gb"].dump(), "12");
    auto calls = fakes.calls();
    // A line with one space that ends in ` --version` has a program and that single argument, so a
    // probe that passed anything more would fail here.
    EXPECT_TRUE(std::all_of(calls.begin(), calls.end(), [](const std::string& line) {
        return line.ends_with(" --version") && std::count(line.begin(), line.end(), ' ') == 1;
    })) << calls.size();
    // Eight CLI candidates are listed but four starts are logged: the WSL entries add nothing to
    // the log on this machine.
    EXPECT_EQ(calls.size(), 4U);

    const auto back = test::through_the_page(*routed);
    // Only the exact text about node being absent skips the test. Any other error of the round
    // trip falls through to the assertion below and fails it.
    KELVANOR_SKIP_WITHOUT(back || back.error() != "node is not available", "node");
    ASSERT_TRUE(back.has_value()) << back.error();
    const auto appended = road.append(*back);
    ASSERT_TRUE(appended.has_value()) << appended.error();
    EXPECT_EQ((*appended)["appended"], true);

    // The copy comes from the result that was just accepted, with `code` changed to `audit` and
    // the old digest left in place. The refusal can then only be about the seal no longer matching
    // the content.
    json tampered = *back;
    tampered["objective_kind"] = "audit";
    const auto refused = road.append(tampered);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Empreinte Capability Router incoherente.");
}

TEST_F(AgentRoutingCommands, ABadRequestOrPlanStartsNoProbe) {
    json executable = compiled_plan();
    executable["execution_enabled"] = true;
    const std::string refused =
        "invalid args `request` for command `route_workstack_capabilities`: ";
    // The first three refusals come from the command's body and the last two from the decoder,
    // which is why only those two carry the `refused` prefix. A trailing space in the schema name
    // is enough to be turned away, and so is 4.0 where an integer is expected.
    const struct {
        json request;
        std::string error;
    } cases[] = {
        {{{"schema", "kelvanor.capability_router_request.v1"}, {"workstack", executable}},
         "Le Capability Router refuse un Workstack executable."},
        {{{"schema", "kelvanor.capability_router_request.v1 "}, {"workstack", compiled_plan()}},
         "Contrat Capability Router invalide."},
        {{{"schema", "kelvanor.capability_router_request.v1"}, {"workstack", nullptr}},
         "Contrat Workstack invalide."},
        {{{"schema", "kelvanor.capability_router_request.v1"},
          {"workstack", compiled_plan()},
          {"timeout_seconds", 4.0}},
         refused + "invalid type: floating point `4.0`, expected u64"},
        {json::array(
             {"kelvanor.capability_router_request.v1", compiled_plan(), nullptr, nullptr, nullptr}),
         refused + "invalid length 5, expected struct RouteWorkstackCapabilitiesRequest with 6 "
                   "elements"},
    };
    for (const auto& c : cases) {
        const auto reply = call("route_workstack_capabilities", {{"request", c.request}});
        ASSERT_FALSE(reply.has_value());
        EXPECT_EQ(reply.error(), c.error);
    }
    // Checked once after all the cases, since the log is never reset. Compiling the plans above
    // must not have started an agent CLI either.
    EXPECT_TRUE(fakes.calls().empty()) << "a refused request started a probe";
}

TEST_F(AgentRoutingCommands, ThePolicyCatalogAnswersInDeclaredOrderWithItsSeal) {
    const auto reply = test::dispatch_and_wait(road.table, road.context,
                                               "get_agent_adapter_policy_catalog", json::object());
    ASSERT_TRUE(reply.has_value()) << reply.error();
    // Finding the text at position 0 is a prefix test. It is made on the raw reply because parsing
    // into `json` sorts the keys and would hide the declared order.
    EXPECT_EQ(
        reply->rfind(
            R"({"schema":"kelvanor.agent_adapter_policy_catalog.v1","contract_version":"2026-07-24","generated_at_ms":)",
            0),
        0U);
    const json catalog = json::parse(*reply);
    // The digest is worked out again over everything except the `integrity` member, which holds
    // the digest and so cannot be part of what it covers.
    EXPECT_EQ(canonical_digest_without(catalog, {"integrity"}), catalog["integrity"]["digest"]);
    EXPECT_EQ(catalog["policies"].size(), 4U);
}

} // namespace
} // namespace kelvanor
