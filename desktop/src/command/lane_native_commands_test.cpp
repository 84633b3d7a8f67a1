// The page's road for the user's decisions on lane requests: the three
// native commands through the dispatcher, with scripted dialogs, a temporary
// application-data folder holding the real evidence ledger, the fake Ollama
// tool and server, and a lane whose clock the test holds.
#include "command/dispatch_and_wait_test.hpp"
#include "command/lane_commands.hpp"
#include "command/ollama_commands.hpp"

#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_ledger.hpp"
#include "evidence/evidence_page_bridge_test.hpp"
#include "evidence/local_action_receipt.hpp"
#include "fakes/fake_ollama_server.hpp"
#include "lane/lane_fixtures_test.hpp"
#include "ollama/active_installs.hpp"
#include "ollama/ollama_test_fakes.hpp"
#include "platform/main_loop.hpp"
#include "platform/process.hpp"
#include "support/required_tools.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_app_dir.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::PreparedRequest;

// The decision names the plan's hash beside the request's id, so it applies to the plan that was
// prepared and not merely to an id.
json approval(const PreparedRequest& prepared) {
    return {{"schema", "kelvanor.local_action_approval.v1"},
            {"request_id", prepared.id},
            {"plan_sha256", prepared.plan_sha256}};
}

// The reason may also be null; the approval and rejection test shows that the command then records
// human_rejected.
json rejection(const PreparedRequest& prepared, json reason = "human_rejected") {
    return {{"schema", "kelvanor.local_action_rejection.v1"},
            {"request_id", prepared.id},
            {"plan_sha256", prepared.plan_sha256},
            {"reason", std::move(reason)}};
}

// Has the same fields as an approval and differs only by its schema, which is what keeps one from
// being accepted as the other.
json execution(const PreparedRequest& prepared) {
    return {{"schema", "kelvanor.local_action_execution_confirmation.v1"},
            {"request_id", prepared.id},
            {"plan_sha256", prepared.plan_sha256}};
}

// Installs a session straight into the lane, without the start command. The dialog list therefore
// begins empty, and the counts in the tests cover only the decisions they make.
class LaneNativeRoad : public ::testing::Test {
  protected:
    // Lane and installs are set before registration, and the test keeps both pointers to look at
    // the state that the commands change. The context's data folder is the temporary one, so the
    // ledger is written there.
    LaneNativeRoad() {
        mark_main_thread();
        composition.lane = lane;
        composition.installs = installs;
        EXPECT_TRUE(register_lane_commands(table, composition).has_value());
        context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{folder.app_data(), dialogs, nullptr}});
    }
    // Installing belongs in SetUp and not in the constructor: ASSERT_TRUE cannot be used in a
    // constructor, and a derived fixture can put its own session here instead of this one.
    void SetUp() override { ASSERT_TRUE(lane->install(test::lane_session()).has_value()); }
    ~LaneNativeRoad() override { (void)lane->clear(); }

    // Wraps the request under its argument name. The request may be an object or a positional
    // array; the raw reply is kept for checks on key order.
    Result<json> call(const std::string& name, json request) {
        last_text = TRY(
            test::dispatch_and_wait(table, context, name, {{"request", std::move(request)}}, 60s));
        return json::parse(last_text);
    }
    // Reads the ledger back through the composition's own ledger environment. If the read fails it
    // records a test failure and returns an empty array, so a count of 0 passes quietly only when
    // the read worked.
    json ledger_entries() {
        auto ledger = get_evidence_ledger(context->app, composition.ledger->env());
        EXPECT_TRUE(ledger.has_value()) << (ledger ? "" : ledger.error());
        return ledger ? (*ledger)["entries"] : json::array();
    }
    // Asks the lane and not the last reply, because a refused or cancelled command returns no view
    // of the request.
    std::string state_of(const std::string& id) {
        return std::string(request_state_name(test::request_copy(*lane, id).state));
    }

    // Declared first and so destroyed last among these members, after the context and lane that
    // work with its path.
    test::TempAppDir folder;
    std::shared_ptr<std::atomic<std::uint64_t>> clock =
        std::make_shared<std::atomic<std::uint64_t>>(test::kLaneStart);
    std::shared_ptr<ActionLaneState> lane =
        std::make_shared<ActionLaneState>([clock = clock] { return clock->load(); });
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    std::shared_ptr<ActiveInstalls> installs = std::make_shared<ActiveInstalls>();
    Composition composition;
    CommandTable table;
    std::shared_ptr<CommandContext> context;
    std::string last_text;
};

// Takes one request through both decisions, declining each dialog once before accepting it. A
// declined dialog must leave the state as it was, and an approved request can still be rejected.
TEST_F(LaneNativeRoad, ApprovalAndRejectionAskTheUserOffTheMainThread) {
    const PreparedRequest bench = test::prepare_benchmark(*lane);

    dialogs->will_confirm(false);
    EXPECT_EQ(call("request_native_local_action_approval", approval(bench)).error(),
              "Autorisation annulee dans la boite de dialogue systeme.");
    EXPECT_EQ(state_of(bench.id), "awaiting_human");

    dialogs->will_confirm(true);
    // The same request in positional form, with the values in the order schema, request id, plan
    // hash. It must be accepted like the object form.
    auto approved =
        call("request_native_local_action_approval",
             json::array({"kelvanor.local_action_approval.v1", bench.id, bench.plan_sha256}));
    ASSERT_TRUE(approved.has_value()) << approved.error();
    // Checked on the raw text, so that it holds for the order actually sent.
    EXPECT_TRUE(last_text.starts_with(R"({"schema":"kelvanor.local_action_request.v0",)"))
        << "the view keeps its declared order";
    EXPECT_EQ((*approved)["state"], "approved");
    ASSERT_EQ(dialogs->confirms().size(), 2u);
    // Index 1 is the accepted dialog; the declined one before it is index 0.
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
    // Sends null as the reason. The stored result below must still carry human_rejected.
    auto rejected = call("request_native_local_action_rejection", rejection(bench, nullptr));
    ASSERT_TRUE(rejected.has_value()) << rejected.error();
    EXPECT_EQ((*rejected)["schema"], "kelvanor.local_action_rejection_result.v0");
    EXPECT_EQ((*rejected)["request"]["state"], "rejected");
    EXPECT_EQ((*rejected)["request"]["result"]["reason"], "human_rejected");
    EXPECT_EQ((*rejected)["ledger"],
              (json{{"appended", true}, {"duplicate", false}, {"error", nullptr}}));
    // The reply tells whether the ledger took the decision but does not include the receipt
    // itself, unlike the reply to an execution.
    EXPECT_FALSE(rejected->contains("receipt"));
    EXPECT_EQ(dialogs->confirms().back().title, "Refus systeme Kelvanor");

    // Exactly one entry after four dialogs: neither the approval nor a declined dialog is
    // recorded, only the completed rejection.
    const json entries = ledger_entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["event_type"], "local_action_decision_recorded");
}

// A request that cannot succeed should not disturb the user, so shape, hash, state and the
// execution's schema are checked before the dialog. The approval's schema is the exception shown
// at the end.
TEST_F(LaneNativeRoad, RefusalsComeBeforeAnyDialog) {
    const PreparedRequest bench = test::prepare_benchmark(*lane);
    const std::string prefix = "invalid args `request` for command ";
    struct Row {
        std::string command;
        json request;
        std::string error;
    };
    // The bench request is still awaiting_human, which makes the order visible. In the first row a
    // wrong schema is passed over for the absent field. In the last row the schema is refused
    // although the state would be refused too, so execution checks the schema before the state.
    // The fourth row cuts one character off the hash.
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
    // Starts from a valid approval and changes only the schema, so the refusal can have no other
    // cause.
    json wrong = approval(bench);
    wrong["schema"] = "kelvanor.local_action_approval.v2";
    EXPECT_EQ(call("request_native_local_action_approval", wrong).error(),
              "Confirmation systeme d'autorisation requise.");
    // The count is 1 because none of the rows above opened a dialog.
    EXPECT_EQ(dialogs->confirms().size(), 1u);
    EXPECT_EQ(state_of(bench.id), "awaiting_human");

    // A dialog that cannot be shown changes nothing either.
    dialogs->will_fail({DialogFailure::no_window, ""});
    // No window is a failure of its own with its own text, not a refusal by the user, and the
    // request stays open for a later decision.
    EXPECT_EQ(call("request_native_local_action_rejection", rejection(bench)).error(),
              "Fenetre native Kelvanor indisponible.");
    EXPECT_EQ(state_of(bench.id), "awaiting_human");
    EXPECT_EQ(ledger_entries().size(), 0u);
}

// The decision and its record are separate steps: when the record fails, the rejection is reported
// as done, with the failure inside the ledger part of the reply.
TEST_F(LaneNativeRoad, AnUnwritableLedgerLeavesTheRejectionStanding) {
    const PreparedRequest bench = test::prepare_benchmark(*lane);
    // A directory under the ledger's file name makes the write fail for any user, even one whom
    // file permissions would not stop.
    fs::create_directories(folder.app_data() / std::string(kEvidenceLedgerFileName));
    dialogs->will_confirm(true);
    auto rejected = call("request_native_local_action_rejection", rejection(bench));
    ASSERT_TRUE(rejected.has_value()) << rejected.error();
    EXPECT_EQ(
        (*rejected)["ledger"],
        (json{{"appended", false}, {"duplicate", false}, {"error", "receipt_persistence_failed"}}));
    // Checked both in the reply and in the lane, so a rollback after the failed write would show
    // up.
    EXPECT_EQ((*rejected)["request"]["state"], "rejected");
    EXPECT_EQ(state_of(bench.id), "rejected");
}

// What an executed action reaches on this machine: the fake Ollama tool first
// on PATH (pull and list), the fake server for the measured exchange, a
// Downloads folder in the temporary tree, and the real evidence ledger.
class LaneExecutionRoad : public LaneNativeRoad {
  protected:
    // The base constructor has already registered the lane commands with default settings. Here
    // they are registered again in a new table, with settings that lead to the fakes.
    LaneExecutionRoad() {
        LaneCommandSettings settings;
        // Called anew for each use, so a test can make a chosen number of calls throw by setting
        // env_faults; each throw uses one up and later calls work again.
        settings.chat_env = [this] {
            if (env_faults > 0) {
                --env_faults;
                throw std::runtime_error("environnement Ollama illisible");
            }
            OllamaChatEnv env = OllamaChatEnv::from_process();
            env.base_url = server.base_url();
            return env;
        };
        // Fixes the disk side of the preflight at one mount point with 64 GiB free (64 << 30 =
        // 68,719,476,736 bytes), so an install does not depend on how full the test machine is.
        settings.preflight_probes = [] {
            PreflightProbes probes = PreflightProbes::from_system(ProbeEnv::from_process());
            probes.mount_points = [] { return std::vector<std::string>{"/"}; };
            probes.available_bytes = [](const std::string&) {
                return std::optional<std::uint64_t>(64ULL << 30);
            };
            return probes;
        };
        // A short interval between polls, so the pull tests do not spend their time waiting.
        settings.pull_timing.poll = 20ms;
        // Starts from an empty table, so the handlers that the base constructor registered with
        // default settings are gone.
        table = CommandTable();
        EXPECT_TRUE(register_lane_commands(table, composition, settings).has_value());
        // Needed for cancel_ollama_install, which the cancellation test sends. It works on the
        // same composition, and so on the same list of active installs, as the lane.
        EXPECT_TRUE(register_ollama_commands(table, composition).has_value());
        // The old value is copied into a string before setenv, because the pointer from getenv
        // need not stay valid after the variable changes.
        const char* old = std::getenv("XDG_DOWNLOAD_DIR");
        saved_downloads = old ? std::optional<std::string>(old) : std::nullopt;
        fs::create_directories(downloads());
        ::setenv("XDG_DOWNLOAD_DIR", downloads().c_str(), 1);
        // 84 tokens in 2 s: a whole 42.0 tokens per second.
        json reply = json::parse(test::FakeOllamaServer::full_reply("llama3:latest", "Parce que."));
        // Only the token count is replaced; the duration in the fake reply stays, and the speed
        // follows from the two.
        reply["eval_count"] = 84;
        server.set_chat({200, reply.dump()});
    }
    // Replaces the base's session with one whose allowed models match what the fake tool and
    // server can do.
    void SetUp() override { ASSERT_TRUE(lane->install(session()).has_value()); }
    // Each key joins the model name and the runtime with two colons and must agree with the
    // entry's own fields. Only llama3:latest carries true, and it is the model the benchmarks use;
    // the other two are the ones the tests install.
    static ActionLaneSession session() {
        ActionLaneSession session = test::lane_session();
        AllowedModels models;
        models["good:7b::native"] = {"good:7b", "native", false, 4.0, 4.8, 10.0, 60};
        models["slow:1b::native"] = {"slow:1b", "native", false, 1.0, 1.4, 5.0, 60};
        models["llama3:latest::native"] = {"llama3:latest", "native", true, 4.7, 5.6, 12.0, 60};
        session.allowed_models = std::make_shared<const AllowedModels>(std::move(models));
        return session;
    }
    // The environment belongs to the whole process, so later tests would inherit the temporary
    // folder. A variable that was not set is removed again, since an empty value is not the same
    // as none.
    ~LaneExecutionRoad() override {
        if (saved_downloads)
            ::setenv("XDG_DOWNLOAD_DIR", saved_downloads->c_str(), 1);
        else
            ::unsetenv("XDG_DOWNLOAD_DIR");
    }

    fs::path downloads() const { return folder.root() / "Downloads"; }
    // Prepares a request and has it approved through the real command. A failed approval is
    // recorded but does not stop the test, so the execution after it would fail as well.
    PreparedRequest approved(std::string_view tool, json arguments) {
        const PreparedRequest prepared = test::prepare(*lane, tool, arguments);
        dialogs->will_confirm(true);
        auto view = call("request_native_local_action_approval", approval(prepared));
        EXPECT_TRUE(view.has_value()) << (view ? "" : view.error());
        return prepared;
    }
    // Scripts a yes for the last dialog. Where the command refuses before its dialog, as for a
    // spent request, that answer is not asked for.
    Result<json> execute(const PreparedRequest& prepared) {
        dialogs->will_confirm(true);
        return call("request_native_local_action_execution", execution(prepared));
    }
    // A benchmark or an install closes its lane: the next one runs on a new lane.
    void reopen() {
        // Stops through the command, then installs the session directly and so needs no consent
        // dialog. Requests of the old lane do not carry over, so they must be prepared and
        // approved again afterwards.
        auto stopped =
            test::dispatch_and_parse(table, context, "stop_local_action_lane", json::object());
        ASSERT_TRUE(stopped.has_value()) << stopped.error();
        ASSERT_TRUE(lane->install(session()).has_value());
    }

    test::FakeOllamaPath tool;
    test::FakeOllamaServer server;
    // How many of the next reads of the chat environment will throw; 0 turns this off. It is
    // atomic because the commands do their work off the thread that sets it.
    std::atomic<int> env_faults{0};
    std::optional<std::string> saved_downloads;
};

// The order matters. The export leaves the lane open, so it runs first and the benchmark can
// follow on the same lane; the benchmark closes it, so the install needs reopen() before it.
TEST_F(LaneExecutionRoad, EachActionRunsBehindItsLastDialogAndLeavesAVerifiableReceipt) {
    const PreparedRequest report = approved("kelvanor_prepare_report_export", json::object());
    const PreparedRequest bench =
        approved("kelvanor_prepare_benchmark", {{"model", "llama3:latest"}});

    // Declined: still approved, its capability unspent.
    dialogs->will_confirm(false);
    // After this declined dialog the same request is executed successfully below, which shows that
    // declining did not use up the approval.
    EXPECT_EQ(call("request_native_local_action_execution", execution(bench)).error(),
              "Execution annulee dans la boite de dialogue systeme.");
    EXPECT_EQ(state_of(bench.id), "approved");
    EXPECT_EQ(dialogs->confirms().back().title, "Derniere confirmation systeme");

    // The checks common to the three actions. An ASSERT inside the lambda leaves only the lambda,
    // so the test goes on to the next action after a failure.
    const auto runs = [&](const PreparedRequest& prepared, const std::string& message) {
        auto done = execute(prepared);
        ASSERT_TRUE(done.has_value()) << done.error();
        EXPECT_EQ((*done)["schema"], "kelvanor.local_action_execution_result.v0");
        EXPECT_EQ((*done)["contract_version"], "2026-07-28-native-consent-v1");
        EXPECT_EQ((*done)["request_id"], prepared.id);
        EXPECT_EQ((*done)["plan_sha256"], prepared.plan_sha256);
        EXPECT_EQ((*done)["success"], true) << (*done)["message"];
        EXPECT_EQ((*done)["message"], message);
        EXPECT_EQ((*done)["request"]["state"], "completed");
        EXPECT_EQ((*done)["request"]["capability_consumed"], true);
        EXPECT_EQ((*done)["ledger"],
                  (json{{"appended", true}, {"duplicate", false}, {"error", nullptr}}));
        EXPECT_TRUE(validate_local_action_receipt((*done)["receipt"]));
        // The receipt must record the very result that the request shows, or the ledger and the
        // page would tell different stories.
        EXPECT_EQ((*done)["receipt"]["result"], (*done)["request"]["result"]);
        EXPECT_EQ(state_of(prepared.id), "completed");
        // Spent: a second execution is refused on its state.
        EXPECT_EQ(execute(prepared).error(), "Demande non executable dans l'etat completed.");
    };
    runs(report, "Rapport exporte par la Local Action Lane.");
    runs(bench, "Benchmark Local Action Lane termine.");
    // Copied out before reopen(), because the request disappears together with its lane.
    const json bench_result = test::request_copy(*lane, bench.id).result.value_or(nullptr);
    reopen();
    runs(approved("kelvanor_prepare_model_install", {{"model", "good:7b"}}),
         "Modele installe par la Local Action Lane.");
    // 84 tokens in 2 seconds from the fake reply. The model's text must not be in the stored
    // result, which the lane's client can read.
    EXPECT_EQ(bench_result["estimated_tokens_per_second"], 42.0);
    EXPECT_FALSE(bench_result.contains("output_text"));
    // A single exchange reached the server: neither the declined execution nor the repeated one
    // after completion sent anything.
    ASSERT_EQ(server.chat_bodies().size(), 1u);
    EXPECT_NE(server.chat_bodies()[0].find("Pourquoi la VRAM est importante pour un LLM local ?"),
              std::string::npos);
    EXPECT_EQ(test::read_text_file(downloads() / "Kelvanor" / "rapport.md"), test::kLaneReport);

    const json entries = ledger_entries();
    // One entry for each of the three completed executions; approvals and refused repeats add
    // none.
    ASSERT_EQ(entries.size(), 3u);
    for (const json& entry : entries)
        EXPECT_EQ(entry["event_type"], "local_action_execution_recorded");

    // The page's own check of the whole ledger agrees.
    test::EvidencePageBridge page;
    // The skip comes after the native checks, so those have already run on a machine without node.
    KELVANOR_SKIP_WITHOUT(page.available(), "node");
    const fs::path file = folder.root() / "ledger.json";
    test::write_text_file(file,
                          get_evidence_ledger(context->app, composition.ledger->env())->dump());
    // An empty message means that the page's verification found nothing to object to.
    EXPECT_EQ(json::parse(page.run("verify", file))["message"], "");
}

// The page's script needs both the node program and the source folder it lies in, so either one
// being absent turns the page checks off.
bool page_bridge_available() {
    return find_program("node") && std::getenv("KELVANOR_SOURCE_DIR");
}

// The page's reading of one execution answer, through the bridge script the
// page's tests keep.
std::optional<json> page_reading(const json& answer) {
    // Returns nullopt when the bridge cannot run. The answer is passed through a file in its own
    // temporary folder, which lives until the script has finished.
    const auto node = find_program("node");
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    if (!node || !root)
        return std::nullopt;
    test::TempAppDir folder;
    const fs::path file = folder.root() / "answer.json";
    test::write_text_file(file, answer.dump());
    ProcessCommand command;
    command.program = node->string();
    command.args = {(fs::path(root) / "tests/page/support/lane-benchmark-crosscheck.mjs").string(),
                    file.string()};
    auto output = run_process_with_timeout(command, std::chrono::seconds(60), "node");
    EXPECT_TRUE(output.has_value()) << (output ? "" : output.error());
    // EXPECT only records the failure, and ASSERT cannot be used in a function that returns a
    // value, so the return is written out before the output is read.
    if (!output)
        return std::nullopt;
    EXPECT_EQ(output->exit_code, 0) << output->stderr_bytes;
    return json::parse(output->stdout_bytes);
}

// The lane measures on the benchmark button's runner, and its answer carries
// that runner's whole measure beside the request's summary, so the page keeps
// the real counts and one verdict: here a measure of 900 tokens, and one
// without any output token, which the runner refuses.
TEST_F(LaneExecutionRoad, ALaneBenchmarkAnswersTheRunnersWholeMeasure) {
    // 900 tokens over the same 2 seconds give the 450.0 tokens per second expected in the first
    // row.
    json counted = json::parse(test::FakeOllamaServer::full_reply("llama3:latest", "Parce que."));
    counted["eval_count"] = 900;
    // An empty text together with a count of 0: the exchange itself succeeds, so the refusal comes
    // from the measure and not from the transport.
    json empty = json::parse(test::FakeOllamaServer::full_reply("llama3:latest", ""));
    empty["eval_count"] = 0;
    struct Row {
        std::string name;
        json reply;
        bool success;
        std::string message;
        std::uint64_t eval_count;
        double speed;
        json error;
    };
    const std::vector<Row> rows = {
        {"900 tokens", counted, true, "Benchmark Local Action Lane termine.", 900, 450.0, nullptr},
        {"no output token", empty, false, "Benchmark termine sans preuve valide.", 0, 0.0,
         "Mesure inutilisable : le modèle n'a renvoyé aucun jeton de sortie."},
    };
    for (const Row& row : rows) {
        // Each benchmark closes the lane, so every row but the first needs a new one. The
        // comparison by address works because row is a reference into the vector; a copy would
        // never match.
        if (&row != &rows.front()) {
            reopen();
        }
        // Must come before the execution, since it replaces the reply that the constructor or the
        // previous row left in the server.
        server.set_chat({200, row.reply.dump()});
        const PreparedRequest bench =
            approved("kelvanor_prepare_benchmark", {{"model", "llama3:latest"}});
        auto done = execute(bench);
        // The command succeeds in both rows. An unusable measure is reported by success = false
        // inside the answer, not as a command error.
        ASSERT_TRUE(done.has_value()) << row.name << ": " << done.error();
        EXPECT_EQ((*done)["success"], row.success) << row.name;
        EXPECT_EQ((*done)["message"], row.message) << row.name;
        // The full measure lies beside the request and not inside it: the counts are here, while
        // the request's result keeps the summary checked below.
        const json& measured = (*done)["benchmark_result"];
        EXPECT_EQ(measured["success"], row.success) << row.name;
        EXPECT_EQ(measured["eval_count"], row.eval_count) << row.name;
        EXPECT_EQ(measured["estimated_tokens"], row.eval_count) << row.name;
        EXPECT_EQ(measured["estimated_tokens_per_second"], row.speed) << row.name;
        EXPECT_EQ(measured["error"], row.error) << row.name;
        EXPECT_EQ(measured["model"], "llama3:latest") << row.name;
        // The request, its receipt and the measure say the same.
        const json& summary = (*done)["request"]["result"];
        EXPECT_EQ(summary["success"], row.success) << row.name;
        EXPECT_EQ(summary["estimated_tokens_per_second"], row.speed) << row.name;
        EXPECT_EQ((*done)["request"]["state"], row.success ? "completed" : "failed") << row.name;
        EXPECT_EQ((*done)["receipt"]["result"], summary) << row.name;
        EXPECT_FALSE(summary.contains("output_text")) << "the client never sees the output";

        // What the page makes of this very answer: the status line, the
        // current benchmark, the stored entry and that entry after a restart.
        if (!page_bridge_available())
            continue;
        const auto page = page_reading(*done);
        ASSERT_TRUE(page.has_value()) << row.name;
        EXPECT_EQ((*page)["status"], (json::array({row.message, row.success ? "ok" : "error"})))
            << row.name;
        // What the page should hold after reading the answer. It writes no error as an empty
        // string where the native side sends null, hence the conversion.
        const json figures = {{"success", row.success},
                              {"eval_count", row.eval_count},
                              {"tokens_per_second", row.speed},
                              {"error", row.error.is_null() ? json("") : row.error}};
        for (const char* where : {"current", "stored", "reread"})
            EXPECT_EQ((*page)[where], figures) << row.name << ": " << where;
        EXPECT_EQ((*page)["outcome"], row.success ? "succès" : "erreur") << row.name;
    }

    // An action that is no benchmark carries no measure.
    reopen();
    // An export on a fresh lane serves as the counterexample for the benchmark_result key.
    const PreparedRequest report = approved("kelvanor_prepare_report_export", json::object());
    auto exported = execute(report);
    ASSERT_TRUE(exported.has_value()) << exported.error();
    EXPECT_FALSE(exported->contains("benchmark_result"));
    // Placed last, so that the native assertions have run before the test is marked as skipped for
    // want of the page's reading.
    KELVANOR_SKIP_WITHOUT(page_bridge_available(), "node (the page's reading was not checked)");
}

// Holds a pull open while a second execution and a stop are tried, then cancels it through the
// ordinary install command and checks that the lane can work again.
TEST_F(LaneExecutionRoad, ALanePullIsCancelledLikeAnyOtherAndHoldsTheLaneMeanwhile) {
    const PreparedRequest slow = approved("kelvanor_prepare_model_install", {{"model", "slow:1b"}});
    // Approved before the pull starts, so its later refusal can only come from the action already
    // running.
    const PreparedRequest bench =
        approved("kelvanor_prepare_benchmark", {{"model", "llama3:latest"}});

    dialogs->will_confirm(true);
    // The outer optional tells whether the callback has run yet; the Result inside tells how the
    // command ended.
    std::optional<Result<std::string>> answer;
    // Dispatched without waiting, unlike in the other tests, because the test has to act while the
    // pull is running. The callback writes into a local variable, so the loops below wait for it.
    ASSERT_TRUE(dispatch_command(table, context, "request_native_local_action_execution",
                                 json{{"request", execution(slow)}},
                                 [&](Result<std::string> r) { answer = std::move(r); }));
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // Turns the main loop until the pull is listed as active. It also stops on an early answer or
    // at the deadline, so a pull that fails at once does not hang the test. The iteration does not
    // block; the short sleep is taken only when no event was ready.
    while (!installs->contains(active_install_key(kNativeRuntime, "slow:1b")) && !answer &&
           std::chrono::steady_clock::now() < deadline)
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(answer.has_value()) << "the pull ended before it could be cancelled";

    // The refusal names the request that holds the lane and leaves this one approved, so it can
    // still be executed below.
    EXPECT_EQ(execute(bench).error(), "Une action locale est deja en cours: " + slow.id + ".");
    EXPECT_EQ(state_of(bench.id), "approved");
    EXPECT_EQ(
        test::dispatch_and_wait(table, context, "stop_local_action_lane", json::object()).error(),
        "Une action locale est en cours. Attends son recu final avant d'arreter la session.");

    // Finds the pull by its model name in the shared active installs, just as for an install
    // started outside the lane.
    auto cancelled =
        test::dispatch_and_parse(table, context, "cancel_ollama_install", {{"model", "slow:1b"}});
    ASSERT_TRUE(cancelled.has_value()) << cancelled.error();
    EXPECT_EQ((*cancelled)["cancelled"], true);
    // Uses the same 30 second deadline as the first loop, so both waits together are bounded by
    // it.
    while (!answer && std::chrono::steady_clock::now() < deadline)
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(answer.has_value());
    // A cancelled pull is still an answered command: the outer result holds a value, and the
    // failure is told by success, state and a recorded receipt.
    ASSERT_TRUE(answer->has_value()) << answer->error();
    const json done = json::parse(**answer);
    EXPECT_EQ(done["success"], false);
    EXPECT_EQ(done["message"], "Installation terminee avec une erreur.");
    EXPECT_EQ(done["request"]["state"], "failed");
    EXPECT_EQ(done["ledger"]["appended"], true);

    // The lane is free again.
    auto measured = execute(bench);
    ASSERT_TRUE(measured.has_value()) << measured.error();
    EXPECT_EQ((*measured)["success"], true);
}

// An exception in the action must not escape or leave the request executing, since an executing
// request blocks the stop and any new start.
TEST_F(LaneExecutionRoad, AnActionThatThrowsEndsFailedAndTheLaneCarriesOn) {
    const PreparedRequest first =
        approved("kelvanor_prepare_benchmark", {{"model", "llama3:latest"}});
    const PreparedRequest second =
        approved("kelvanor_prepare_benchmark", {{"model", "llama3:latest"}});
    // Exactly one fault, used up by the first execution, so the benchmark at the end reads a
    // working environment.
    env_faults = 1;
    auto failed = execute(first);
    ASSERT_TRUE(failed.has_value()) << failed.error();
    EXPECT_EQ((*failed)["success"], false);
    EXPECT_EQ((*failed)["message"], "Benchmark interrompu par le noyau local.");
    EXPECT_EQ((*failed)["request"]["state"], "failed");
    // The failed result keeps every key of the summary, with null for what was not measured, so
    // its shape does not depend on the outcome.
    EXPECT_EQ((*failed)["request"]["result"], (json{{"success", false},
                                                    {"model", nullptr},
                                                    {"elapsed_ms", nullptr},
                                                    {"estimated_tokens_per_second", nullptr},
                                                    {"measurement_source", nullptr},
                                                    {"runtime_gpu_offload_percent", nullptr},
                                                    {"runtime_processor", nullptr}}));
    EXPECT_EQ((*failed)["receipt"]["state"], "failed");
    EXPECT_EQ((*failed)["ledger"]["appended"], true);

    // A benchmark closes the lane whatever its outcome, so the other one
    // waits for a new lane; stop, restart and execution all work afterwards.
    auto closing = execute(second);
    ASSERT_FALSE(closing.has_value());
    EXPECT_TRUE(closing.error().starts_with("Action Lane en fermeture")) << closing.error();
    auto stopped =
        test::dispatch_and_parse(table, context, "stop_local_action_lane", json::object());
    ASSERT_TRUE(stopped.has_value()) << stopped.error();
    EXPECT_EQ((*stopped)["running"], false);
    // The installed lane starts without requests, so the benchmark below is prepared and approved
    // afresh instead of reusing the second one.
    ASSERT_TRUE(lane->install(session()).has_value());
    auto measured = execute(approved("kelvanor_prepare_benchmark", {{"model", "llama3:latest"}}));
    ASSERT_TRUE(measured.has_value()) << measured.error();
    EXPECT_EQ((*measured)["success"], true);
}

// The export is already done when its receipt is written, so a ledger failure is reported beside
// the success and does not turn the request into a failed one.
TEST_F(LaneExecutionRoad, AnUnwritableLedgerStillAnswersTheExecution) {
    const PreparedRequest report = approved("kelvanor_prepare_report_export", json::object());
    fs::create_directories(folder.app_data() / std::string(kEvidenceLedgerFileName));
    auto done = execute(report);
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ((*done)["success"], true);
    EXPECT_EQ(
        (*done)["ledger"],
        (json{{"appended", false}, {"duplicate", false}, {"error", "receipt_persistence_failed"}}));
    EXPECT_EQ(state_of(report.id), "completed");
}

// The taken name is a symbolic link to a file outside the export folder. A writer that followed
// the link would overwrite that file, and one that replaced the name would destroy the link, so
// both are checked afterwards.
TEST_F(LaneExecutionRoad, AnExportOntoATakenNameFailsAndTouchesNothing) {
    const fs::path target = downloads() / "Kelvanor" / "rapport.md";
    fs::create_directories(target.parent_path());
    const fs::path elsewhere = folder.root() / "ailleurs.md";
    test::write_text_file(elsewhere, "a garder");
    fs::create_symlink(elsewhere, target);
    const PreparedRequest report = approved("kelvanor_prepare_report_export", json::object());
    auto done = execute(report);
    // The refused export comes back as an answer with success = false, not as a command error.
    ASSERT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ((*done)["success"], false);
    EXPECT_EQ((*done)["message"], "Export refuse ou interrompu par le noyau local.");
    EXPECT_EQ((*done)["request"]["state"], "failed");
    EXPECT_EQ(test::read_text_file(elsewhere), "a garder");
    EXPECT_TRUE(fs::is_symlink(target));
    // Counts what lies in the export folder. The link is the only entry expected, so a partly
    // written file left behind would make it 2.
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(target.parent_path()))
        ++names;
    EXPECT_EQ(names, 1u) << "no temporary left";
}

} // namespace
} // namespace kelvanor
