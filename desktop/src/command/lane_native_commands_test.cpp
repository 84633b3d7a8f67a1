// The page's road for the user's decisions on lane requests: the three
// native commands through the dispatcher, with scripted dialogs, a temporary
// application-data folder holding the real evidence ledger, the fake Ollama
// tool and server, and a lane whose clock the test holds.
#include "command/dispatch_and_wait_test.hpp"
#include "command/lane_commands.hpp"

#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_ledger.hpp"
#include "evidence/local_action_receipt.hpp"
#include "lane/lane_fixtures_test.hpp"
#include "ollama/active_installs.hpp"
#include "platform/main_loop.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PreparedRequest;

json approval(const PreparedRequest& prepared) {
    return {{"schema", "kelvanor.local_action_approval.v1"},
            {"request_id", prepared.id},
            {"plan_sha256", prepared.plan_sha256}};
}

json rejection(const PreparedRequest& prepared, json reason = "human_rejected") {
    return {{"schema", "kelvanor.local_action_rejection.v1"},
            {"request_id", prepared.id},
            {"plan_sha256", prepared.plan_sha256},
            {"reason", std::move(reason)}};
}

json execution(const PreparedRequest& prepared) {
    return {{"schema", "kelvanor.local_action_execution_confirmation.v1"},
            {"request_id", prepared.id},
            {"plan_sha256", prepared.plan_sha256}};
}

class LaneNativeRoad : public ::testing::Test {
  protected:
    LaneNativeRoad() {
        mark_main_thread();
        LaneCommandSettings settings;
        settings.lane = lane;
        EXPECT_TRUE(register_lane_commands(table, settings).has_value());
        auto states = std::make_shared<ManagedStates>();
        states->manage(installs);
        context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{folder.app_data(), dialogs, nullptr}, states});
    }
    void SetUp() override { ASSERT_TRUE(lane->install(test::lane_session()).has_value()); }
    ~LaneNativeRoad() override { (void)lane->clear(); }

    Result<json> call(const std::string& name, json request) {
        last_text = TRY(
            test::dispatch_and_wait(table, context, name, {{"request", std::move(request)}}, 60s));
        return json::parse(last_text);
    }
    json ledger_entries() {
        auto ledger = get_evidence_ledger(context->app);
        EXPECT_TRUE(ledger.has_value()) << (ledger ? "" : ledger.error());
        return ledger ? (*ledger)["entries"] : json::array();
    }
    std::string state_of(const std::string& id) {
        return std::string(request_state_name(test::request_copy(*lane, id).state));
    }

    test::TempAppDir folder;
    std::shared_ptr<std::atomic<std::uint64_t>> clock =
        std::make_shared<std::atomic<std::uint64_t>>(test::kLaneStart);
    std::shared_ptr<ActionLaneState> lane =
        std::make_shared<ActionLaneState>([clock = clock] { return clock->load(); });
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    std::shared_ptr<ActiveInstalls> installs = std::make_shared<ActiveInstalls>();
    CommandTable table;
    std::shared_ptr<CommandContext> context;
    std::string last_text;
};

TEST_F(LaneNativeRoad, ApprovalAndRejectionAskTheUserOffTheMainThread) {
    const PreparedRequest bench = test::prepare_benchmark(*lane);

    dialogs->will_confirm(false);
    EXPECT_EQ(call("request_native_local_action_approval", approval(bench)).error(),
              "Autorisation annulee dans la boite de dialogue systeme.");
    EXPECT_EQ(state_of(bench.id), "awaiting_human");

    dialogs->will_confirm(true);
    auto approved =
        call("request_native_local_action_approval",
             json::array({"kelvanor.local_action_approval.v1", bench.id, bench.plan_sha256}));
    ASSERT_TRUE(approved.has_value()) << approved.error();
    EXPECT_TRUE(last_text.starts_with(R"({"schema":"kelvanor.local_action_request.v0",)"))
        << "the view keeps its declared order";
    EXPECT_EQ((*approved)["state"], "approved");
    ASSERT_EQ(dialogs->confirms().size(), 2u);
    EXPECT_EQ(dialogs->confirms()[1].title, "Autorisation systeme Kelvanor");
    for (const auto& thread : dialogs->asking_threads())
        EXPECT_NE(thread, std::this_thread::get_id());

    // Declined: still approved, nothing in the ledger.
    dialogs->will_confirm(false);
    EXPECT_EQ(call("request_native_local_action_rejection", rejection(bench)).error(),
              "Refus annule dans la boite de dialogue systeme.");
    EXPECT_EQ(state_of(bench.id), "approved");
    EXPECT_EQ(ledger_entries().size(), 0u);

    dialogs->will_confirm(true);
    auto rejected = call("request_native_local_action_rejection", rejection(bench, nullptr));
    ASSERT_TRUE(rejected.has_value()) << rejected.error();
    EXPECT_EQ((*rejected)["schema"], "kelvanor.local_action_rejection_result.v0");
    EXPECT_EQ((*rejected)["request"]["state"], "rejected");
    EXPECT_EQ((*rejected)["request"]["result"]["reason"], "human_rejected");
    EXPECT_EQ((*rejected)["ledger"],
              (json{{"appended", true}, {"duplicate", false}, {"error", nullptr}}));
    EXPECT_FALSE(rejected->contains("receipt"));
    EXPECT_EQ(dialogs->confirms().back().title, "Refus systeme Kelvanor");

    const json entries = ledger_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["event_type"], "local_action_decision_recorded");
}

TEST_F(LaneNativeRoad, RefusalsComeBeforeAnyDialog) {
    const PreparedRequest bench = test::prepare_benchmark(*lane);
    const std::string prefix = "invalid args `request` for command ";
    struct Row {
        std::string command;
        json request;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"request_native_local_action_approval", json{{"schema", "x"}},
         prefix + "`request_native_local_action_approval`: missing field `request_id`"},
        {"request_native_local_action_rejection", json::array({"a", "b", "c"}),
         prefix + "`request_native_local_action_rejection`: invalid length 3, expected struct "
                  "RejectLocalActionRequest with 4 elements"},
        {"request_native_local_action_execution", json::array({"a", "b"}),
         prefix + "`request_native_local_action_execution`: invalid length 2, expected struct "
                  "ExecuteLocalActionRequest with 3 elements"},
        {"request_native_local_action_approval", approval({bench.id, bench.plan_sha256.substr(1)}),
         "Empreinte de plan invalide."},
        {"request_native_local_action_execution", execution(bench),
         "Demande non executable dans l'etat awaiting_human."},
        {"request_native_local_action_execution",
         json{{"schema", "kelvanor.local_action_approval.v1"},
              {"request_id", bench.id},
              {"plan_sha256", bench.plan_sha256}},
         "Schema de confirmation d'execution invalide."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(call(row.command, row.request).error(), row.error) << row.request.dump();
    EXPECT_TRUE(dialogs->confirms().empty());

    // A wrong schema still shows the dialog; the step refuses after it.
    dialogs->will_confirm(true);
    json wrong = approval(bench);
    wrong["schema"] = "kelvanor.local_action_approval.v2";
    EXPECT_EQ(call("request_native_local_action_approval", wrong).error(),
              "Confirmation systeme d'autorisation requise.");
    EXPECT_EQ(dialogs->confirms().size(), 1u);
    EXPECT_EQ(state_of(bench.id), "awaiting_human");

    // A dialog that cannot be shown changes nothing either.
    dialogs->will_fail({DialogFailure::no_window, ""});
    EXPECT_EQ(call("request_native_local_action_rejection", rejection(bench)).error(),
              "Fenetre native Kelvanor indisponible.");
    EXPECT_EQ(state_of(bench.id), "awaiting_human");
    EXPECT_EQ(ledger_entries().size(), 0u);
}

TEST_F(LaneNativeRoad, AnUnwritableLedgerLeavesTheRejectionStanding) {
    const PreparedRequest bench = test::prepare_benchmark(*lane);
    fs::create_directories(folder.app_data() / std::string(kEvidenceLedgerFileName));
    dialogs->will_confirm(true);
    auto rejected = call("request_native_local_action_rejection", rejection(bench));
    ASSERT_TRUE(rejected.has_value()) << rejected.error();
    EXPECT_EQ(
        (*rejected)["ledger"],
        (json{{"appended", false}, {"duplicate", false}, {"error", "receipt_persistence_failed"}}));
    EXPECT_EQ((*rejected)["request"]["state"], "rejected");
    EXPECT_EQ(state_of(bench.id), "rejected");
}

} // namespace
} // namespace kelvanor
