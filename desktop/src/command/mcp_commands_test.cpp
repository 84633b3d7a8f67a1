/*
 * Drives the bridge commands through the dispatcher, with scripted consent answers and a clock the
 * tests move by hand, and checks the replies, the dialog texts and real HTTP answers from the
 * opened port. The fixture's start builds a request and sends it through call, and get_models then
 * probes the address and token that the start returned. Fixture members are shared by the calls of
 * a test, so a bridge started by one call is still there for the next.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/mcp_commands.hpp"

#include "mcp/bridge_fixtures_test.hpp"
#include "platform/http/http_client.hpp"
#include "platform/main_loop.hpp"
#include "support/scripted_dialogs.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;

// The page's road: the start runs off the main thread and its answer comes
// back on the main loop this test thread runs.
class BridgeCommandRoad : public ::testing::Test {
  protected:
    BridgeCommandRoad() {
        mark_main_thread();
        // The slot must be in the composition before registration, because the rows copy the
        // shared pointer at that moment and would not see a later assignment.
        composition.bridge = slot;
        EXPECT_TRUE(register_mcp_commands(table, composition).has_value());
        context = std::make_shared<CommandContext>(CommandContext{AppHandle{{}, dialogs, nullptr}});
    }
    // Ends a bridge that the test left running. The result is dropped because there may be nothing
    // left to stop.
    ~BridgeCommandRoad() override { (void)slot->stop(); }

    Result<json> call(const std::string& name, json args = json::object()) {
        // The raw reply is kept because parsing into json sorts the members by name, and some
        // tests check their order. On an error TRY returns first, so last_text still holds the
        // previous reply.
        last_text = TRY(test::dispatch_and_wait(table, context, name, std::move(args), 30s));
        return json::parse(last_text);
    }
    // A null lifetime is sent as an explicit null, not left out, and gives the default of 900
    // seconds.
    Result<json> start(json ttl = nullptr) {
        return call("start_local_capability_bridge",
                    {{"request", {{"payload", test::bridge_snapshot()}, {"ttl_seconds", ttl}}}});
    }
    // Returns the HTTP status, or -1 when no response came at all. That keeps a closed port apart
    // from a server that answers with a refusal.
    static long get_models(const json& reply) {
        HttpRequest request;
        request.url = reply["base_url"].get<std::string>() + "/v1/models";
        request.headers = {{"Authorization", "Bearer " + reply["token"].get<std::string>()}};
        auto response = http_send(request);
        return response ? response->status : -1;
    }

    // Shared with the bridge's clock: a bridge server thread may still read
    // the clock after the test's fixture is gone.
    std::shared_ptr<std::atomic<std::uint64_t>> clock =
        std::make_shared<std::atomic<std::uint64_t>>(1'700'000'000'000);
    // Lets a test move time with a plain addition, in milliseconds; the bridge reads the same
    // counter through the slot's clock function.
    std::atomic<std::uint64_t>& now = *clock;
    std::shared_ptr<CapabilityBridgeSlot> slot =
        std::make_shared<CapabilityBridgeSlot>([clock = clock] { return clock->load(); });
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    Composition composition;
    CommandTable table;
    std::shared_ptr<CommandContext> context;
    std::string last_text;
};

TEST_F(BridgeCommandRoad, ConsentTextsFollowTheLifetimeRule) {
    // Each row pairs a requested lifetime in seconds with the minutes shown. Null becomes 900
    // seconds, so 15; 0 and 59 are raised to one minute; 61 rounds up to 2; and 1000000 is held at
    // the 1800-second ceiling, so 30.
    const std::vector<std::pair<json, std::string>> rows = {
        {nullptr, "15"}, {0, "1"}, {59, "1"}, {60, "1"}, {61, "2"}, {1800, "30"}, {1000000, "30"},
    };
    for (const auto& [ttl, minutes] : rows) {
        // Declining still records the dialog text but opens no bridge, so the rows don't affect
        // each other. The refusal comes back as an error, not as an empty reply.
        dialogs->will_confirm(false);
        EXPECT_FALSE(start(ttl).has_value());
    }
    const auto shown = dialogs->confirms();
    ASSERT_EQ(shown.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(shown[i].message.starts_with("Ouvrir pendant " + rows[i].second +
                                                 " minutes un serveur MCP temporaire sur "
                                                 "127.0.0.1 ?\n\n8 outils de lecture"))
            << shown[i].message;
    EXPECT_EQ(shown[0].title, "Ouvrir le serveur MCP local");
    EXPECT_EQ(shown[0].confirm_label, "Ouvrir en lecture seule");
    EXPECT_EQ(shown[0].cancel_label, "Annuler");
    EXPECT_TRUE(shown[0].message.ends_with(
        "\n\nAucun port ne sera ouvert avant votre confirmation dans cette boîte de dialogue "
        "système."));
    for (const auto& thread : dialogs->asking_threads())
        EXPECT_NE(thread, std::this_thread::get_id()) << "the dialog never blocks the main thread";
}

TEST_F(BridgeCommandRoad, RefusalsChangeNothingAndARunningBridgeSurvivesThem) {
    // This bridge stays up during the refusals below, so the end of the test can show that none of
    // them touched it.
    dialogs->will_confirm(true);
    auto first = start(900);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(get_models(*first), 200);

    const std::string prefix =
        "invalid args `request` for command `start_local_capability_bridge`: ";
    struct Row {
        json args;
        std::string error;
    };
    json bad_snapshot = test::bridge_snapshot();
    bad_snapshot["read_only"] = false;
    // The first three rows fail while the arguments are decoded and carry the prefix. The last one
    // decodes well, even without a lifetime, and is refused by the snapshot's contract check with
    // a text of its own.
    const std::vector<Row> rows = {
        {{{"request", {{"payload", test::bridge_snapshot()}, {"ttl_seconds", -5}}}},
         prefix + "invalid value: integer `-5`, expected u64"},
        {{{"request", {{"payload", test::bridge_snapshot()}, {"ttl_seconds", 900.5}}}},
         prefix + "invalid type: floating point `900.5`, expected u64"},
        {{{"request", {{"ttl_seconds", 900}}}}, prefix + "missing field `payload`"},
        {{{"request", {{"payload", bad_snapshot}}}},
         "Contrat local invalide: /read_only doit valoir true."},
    };
    for (const auto& row : rows) {
        auto refused = call("start_local_capability_bridge", row.args);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), row.error);
    }
    // The one dialog counted here belongs to the first, accepted start.
    EXPECT_EQ(dialogs->confirms().size(), 1u) << "no dialog for a refused request";

    // From here the requests are valid, so each reaches the dialog and fails there: declined,
    // interrupted, then without a window.
    dialogs->will_confirm(false);
    EXPECT_EQ(start().error(),
              "local_capability_bridge_cancelled_by_user: serveur MCP local non ouvert");
    dialogs->will_fail({DialogFailure::interrupted, "fenetre fermee"});
    EXPECT_EQ(start().error(), "Dialogue système Kelvanor interrompu : fenetre fermee");
    dialogs->will_fail({DialogFailure::no_window, {}});
    EXPECT_EQ(start().error(), "Fenêtre native Kelvanor indisponible.");

    EXPECT_EQ(get_models(*first), 200) << "the first bridge still serves its old token";
    auto status = call("get_local_capability_bridge_status");
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ((*status)["base_url"], (*first)["base_url"]);
}

TEST_F(BridgeCommandRoad, StartStatusRestartAndStopInDeclaredOrder) {
    dialogs->will_confirm(true);
    auto first = start();
    ASSERT_TRUE(first.has_value()) << first.error();
    const std::string port = (*first)["base_url"].get<std::string>().substr(17);
    const std::string token = (*first)["token"];
    // The whole text is compared, which fixes the order of the members as well as their values.
    // Port and token change on each run and are spliced in. The expiry is the clock's
    // 1700000000000 plus 900 seconds, 900000 ms.
    EXPECT_EQ(last_text,
              R"({"schema":"kelvanor.local_capability_bridge.v1","contract_version":"2026-07-27",)"
              R"("running":true,"base_url":"http://127.0.0.1:)" +
                  port + R"(","mcp_url":"http://127.0.0.1:)" + port +
                  R"(/mcp","mcp_protocol_version":"2025-11-25","mcp_server_version":"0.1.2",)"
                  R"("mcp_tools":["kelvanor_get_tarvelo_status","kelvanor_get_machine_profile",)"
                  R"("kelvanor_get_hardware_doctor","kelvanor_list_installed_models",)"
                  R"("kelvanor_get_model_recommendation","kelvanor_get_benchmark_proofs",)"
                  R"("kelvanor_get_capability_passport","kelvanor_get_drelmont_handoff"],)"
                  R"("token":")" +
                  token +
                  R"(","expires_at_ms":1700000900000,"ttl_seconds":900,"bind":"127.0.0.1",)"
                  R"("read_only":true,"token_persisted":false,"endpoints":["/mcp","/v1/health",)"
                  R"("/v1/capabilities","/v1/passport","/v1/models","/v1/drelmont"],)"
                  R"("allowed_origins":["http://localhost:<port>","http://127.0.0.1:<port>"]})");
    EXPECT_EQ(token.size(), 64u);

    auto status = call("get_local_capability_bridge_status");
    ASSERT_TRUE(status.has_value());
    // The closing quote in the search matters: it matches a member named token but not
    // token_exposed, which the status does contain.
    EXPECT_EQ(last_text.find("token\""), std::string::npos);
    EXPECT_TRUE(last_text.ends_with(
        R"("expires_at_ms":1700000900000,"bind":"127.0.0.1","read_only":true,"token_exposed":false})"));

    dialogs->will_confirm(true);
    auto second = start(60);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_NE((*second)["base_url"], (*first)["base_url"]);
    EXPECT_NE((*second)["token"], (*first)["token"]);
    EXPECT_EQ(get_models(*second), 200);
    // The replaced bridge closes its port once its thread sees the flag.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (get_models(*first) != -1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(get_models(*first), -1);

    // Stopping blanks the address and zeroes the expiry, and a second stop with nothing running
    // still succeeds.
    auto stopped = call("stop_local_capability_bridge");
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ((*stopped)["running"], false);
    EXPECT_EQ((*stopped)["base_url"], "");
    EXPECT_EQ((*stopped)["expires_at_ms"], 0);
    EXPECT_TRUE(call("stop_local_capability_bridge").has_value()) << "stop with no bridge";
}

TEST_F(BridgeCommandRoad, StatusAfterExpiryRetiresTheBridge) {
    dialogs->will_confirm(true);
    auto started = start(61);
    ASSERT_TRUE(started.has_value()) << started.error();
    // The lifetime is kept to the second; rounding up to whole minutes affects the dialog text
    // alone.
    EXPECT_EQ((*started)["ttl_seconds"], 61);
    EXPECT_EQ((*call("get_local_capability_bridge_status"))["running"], true);
    // The clock lands exactly on the expiry time, so this also fixes the boundary: a bridge is
    // expired once the clock equals its expiry, not one tick later.
    now += 61'000;
    // The second pass checks that asking again after the bridge was retired gives the same stopped
    // answer.
    for (int i = 0; i < 2; ++i) {
        auto status = call("get_local_capability_bridge_status");
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ((*status)["running"], false);
        EXPECT_EQ((*status)["mcp_url"], "");
        EXPECT_EQ((*status)["expires_at_ms"], 0);
    }
}

} // namespace
} // namespace kelvanor
