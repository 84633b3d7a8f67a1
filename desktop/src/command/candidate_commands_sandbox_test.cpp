// The local-model candidate run end to end: a real experiment, sandbox batch,
// isolation probe and reference pilot made through the dispatcher, the fake
// Ollama on 127.0.0.1 answering the model's part, and real bubblewrap and
// Chromium judging the game. Every answer leaves the run root empty.
#include "command/dispatch_and_wait_test.hpp"
#include "command/evidence_commands.hpp"
#include "command/tolvenar_commands.hpp"
#include "command/tolvenar_experiment_test_request.hpp"

#include "core/canonical_json.hpp"
#include "fakes/fake_ollama_server.hpp"
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_browser_preflight.hpp"
#include "tolvenar/evaluators/tolvenar_game_variants_fixture.hpp"
#include "tolvenar/evaluators/tolvenar_honest_games_fixture.hpp"
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"
#include "tolvenar/isolation_probe_result.hpp"
#include "tolvenar/reference_pilot_result.hpp"
#include "tolvenar/tolvenar_candidate.hpp"
#include "tolvenar/tolvenar_candidate_result.hpp"
#include "tolvenar/tolvenar_experiment.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::FakeOllamaServer;
using test::FakeReply;

// Longer than the 180 seconds that the budget below grants a run, so that a run can reach its own
// limit before the test gives up waiting.
constexpr auto kRunWait = std::chrono::seconds(240);

// These eight members are the complete set: a ninth one is refused, as the refusal test shows with
// `note`.
json candidate_consent() {
    return json::parse(R"({"confirmed":true,"scope":"ollama_local_hidden_holdout_candidate_v3",
        "candidate_model_allowed":true,"external_network_access":false,
        "loopback_ollama_allowed":true,"paid_api_allowed":false,"hidden_suite_allowed":true,
        "generated_code_execution_allowed":true})");
}

// Stays within what the command accepts; the refusal test raises the duration to 601 seconds and
// is turned away.
json candidate_budget() {
    return json::parse(R"({"max_duration_seconds":180,"max_attempts":1,"max_api_cost_eur":0,
        "max_output_bytes":524288})");
}

FakeReply game_reply(const std::string& content) {
    return {200, FakeOllamaServer::full_reply("qwen3:8b", content)};
}

// Holds the results of the stages a candidate run depends on, made anew for each test because
// gtest builds a new fixture every time. The tests build a request from them, change one thing and
// look at the answer, the fake server's log and the run folder.
class CandidateRun : public ::testing::Test {
  protected:
    CandidateRun() {
        install_owned_claims_arms(composition_.ledger->arms);
        EXPECT_TRUE(register_evidence_commands(table_, composition_).has_value());
        EXPECT_TRUE(register_tolvenar_commands(table_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}});
        // Points the Ollama client at the fake's address and port, so a server installed on the
        // machine plays no part in the result.
        env_.set("OLLAMA_HOST", ollama_.host_port());
        // Two models are listed and only the second is the one the experiment names, so the run
        // has to look for it by name.
        ollama_.set_tags({200, FakeOllamaServer::tags_with({"llama3:8b", "qwen3:8b"})});
        ollama_.set_chat(game_reply(test::reference_candidate_reply()));
    }

    // This work is in SetUp and not in the constructor because a fatal assertion or a skip here
    // keeps the test body from running. The order matters: the sandbox request is built from the
    // compiled experiment, and the pilot takes the isolation result.
    void SetUp() override {
        KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium");
        // What the earlier stages hand the page, each made by its own command.
        ASSERT_TRUE(call("seal_tolvenar_hidden_suite",
                         {{"request",
                           {{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v1"},
                            {"benchmark_id", "vodavo-dizu-v1"}}}}));
        auto compiled = call("compile_tolvenar_experiment",
                             {{"request", test::tolvenar_compile_request(false, "qwen3:8b")}});
        ASSERT_TRUE(compiled) << compiled.error();
        compiled_ = *compiled;
        // Only success matters here, and the answer is not kept. It has to follow the compile
        // step, whose result it is built from.
        auto prepared =
            call("prepare_tolvenar_worker_sandbox",
                 {{"request", test::tolvenar_sandbox_prepare_request(compiled_, false)}});
        ASSERT_TRUE(prepared) << prepared.error();
        auto isolation =
            call("probe_tolvenar_isolation",
                 {{"request", {{"schema", "kelvanor.tolvenar_isolation_probe_request.v1"}}}});
        ASSERT_TRUE(isolation) << isolation.error();
        isolation_ = *isolation;
        auto pilot = call("run_tolvenar_reference_pilot",
                          {{"request",
                            {{"schema", "kelvanor.tolvenar_reference_pilot_request.v1"},
                             {"isolation_result", isolation_},
                             {"consent",
                              {{"confirmed", true},
                               {"scope", "reference_worker_pilot_v1"},
                               {"network_access", false},
                               {"paid_api_allowed", false},
                               {"candidate_cli_allowed", false}}}}}});
        ASSERT_TRUE(pilot) << pilot.error();
        pilot_ = *pilot;
    }

    Result<json> call(const std::string& name, json args) {
        return test::dispatch_and_parse(table_, context_, name, std::move(args), kRunWait);
    }
    // Builds a new value on each call from the stored results, so a test can change its copy and
    // the next call is still valid.
    json request() const {
        return {{"schema", kCandidateRequestSchema}, {"tolvenar_result", compiled_},
                {"reference_pilot_result", pilot_},  {"isolation_result", isolation_},
                {"consent", candidate_consent()},    {"budget", candidate_budget()}};
    }
    Result<json> run(const json& request) {
        return call("run_tolvenar_ollama_candidate", {{"request", request}});
    }
    fs::path run_root() const { return temp_.app_data() / kCandidateRun.root_name; }
    // True when the folder was never made as well as when it was made and emptied. Tests that must
    // tell these apart check the folder's existence directly.
    bool run_root_empty() const { return !fs::exists(run_root()) || fs::is_empty(run_root()); }

    // Destruction runs from the last member to the first: the context, table and composition go
    // before the fake server, the environment and the directory that the commands work with.
    test::TempAppDir temp_;
    test::ScopedEnvironment env_;
    FakeOllamaServer ollama_;
    Composition composition_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
    json compiled_;
    json isolation_;
    json pilot_;
};

TEST_F(CandidateRun, TheModelsGameIsJudgedSealedAndAcceptedByTheLedger) {
    json by_name = request();
    // An unknown member at the top of the request is passed over, unlike one inside the consent,
    // which is refused.
    by_name["page_note"] = "ignored";
    // The raw text is kept for the prefix check below, since parsing would lose the order of the
    // members.
    const auto text = test::dispatch_and_wait(table_, context_, "run_tolvenar_ollama_candidate",
                                              {{"request", by_name}}, kRunWait);
    ASSERT_TRUE(text) << text.error();
    EXPECT_TRUE(text->starts_with(R"({"schema":"kelvanor.tolvenar_ollama_candidate_result.v3",)"))
        << text->substr(0, 80);
    const json result = json::parse(*text);
    EXPECT_TRUE(validate_tolvenar_ollama_candidate_result(result));
    EXPECT_TRUE(
        std::regex_match(result["run_id"].get<std::string>(), std::regex("tvo-[0-9a-f]{24}")));
    EXPECT_EQ(result["host_environment"], "linux");
    EXPECT_EQ(result["selected_backend"], "linux-bwrap-native");
    EXPECT_EQ(result["candidate"]["candidate_id"], "local-model:ollama_native:qwen3:8b");
    // The batch id and the pilot's digest tie the result to the very pilot that was sent in, not
    // merely to a valid one.
    EXPECT_EQ(result["batch_ref"]["batch_id"], pilot_["batch_ref"]["batch_id"]);
    EXPECT_EQ(result["reference_pilot_ref"]["integrity_digest"], pilot_["integrity"]["digest"]);
    EXPECT_EQ(result["browser_evaluator"]["checks_passed"], 39);
    EXPECT_EQ(result["browser_evaluator"]["checks_total"], 39);
    EXPECT_EQ(result["hidden_evaluator"]["private_checks_passed"], 5);
    EXPECT_EQ(result["hidden_evaluator"]["suite_id"],
              compiled_["experiment"]["protocol"]["hidden_suite"]["suite_id"]);
    EXPECT_TRUE(run_root_empty());

    // One inventory, one generation, its body compact with sorted keys.
    EXPECT_EQ(ollama_.tags_requests(), 1);
    const auto bodies = ollama_.chat_bodies();
    // Fatal, because the next lines read the first body.
    ASSERT_EQ(bodies.size(), 1u);
    const json body = json::parse(bodies[0]);
    // Writing the parsed body out again in canonical form must give the same bytes, which holds
    // only if it was sent that way.
    EXPECT_EQ(canonical_text(body), bodies[0]);
    EXPECT_EQ(body["model"], "qwen3:8b");
    EXPECT_TRUE(body["options"]["temperature"].is_number_integer());
    // The model received the public prompt only: nothing of the suite.
    const std::string suite_digest = result["hidden_suite_ref"]["suite_digest"];
    // The digest identifies the hidden suite, so finding it in the body would show that suite data
    // had reached the prompt.
    EXPECT_EQ(bodies[0].find(suite_digest), std::string::npos);

    // The ledger gets the result as the command returned it, which shows that what the run seals
    // is also what the append command accepts.
    const auto appended =
        call("append_evidence_entry", {{"request",
                                        {{"schema", "kelvanor.evidence_append_request.v1"},
                                         {"event_type", "tolvenar_ollama_candidate_verified"},
                                         {"source_document", result}}}});
    ASSERT_TRUE(appended) << appended.error();
}

// The model's game meets the evaluators the import meets: ordinary markup
// and a dimmed board are sealed; a board no player sees, and what a failing
// page also does, are refused with the failed check's sentence and code,
// never as a run the evaluators could not judge.
TEST_F(CandidateRun, TheModelsGameIsJudgedAsAPlayerMeetsIt) {
    // Two cases join these faults to something that disturbs the page, to see that the run still
    // ends with a named check.
    const std::string faults(test::kThreeFaults);
    struct Case {
        test::Variant variant;
        const char* code; // empty: sealed
    };
    // 0xD800 on its own has no valid UTF-8 form, yet printing it must leave the game's own fault
    // as the verdict. The last script moves only while the address has no query: the first load
    // goes to `?again`, and the second stays there, so there is one navigation and no loop.
    // Opacity 0.85 passes, opacity 0 does not.
    const Case cases[] = {
        {{"a deferred script", "", "", "", "",
          [](CandidateFiles& f) {
              f.index_html = test::replaced(f.index_html, "<script src=\"game.js\">",
                                            "<script src=\"game.js\" defer>");
          }},
         ""},
        {{"failing, printing a lone surrogate",
          faults + "\nconsole.log(\"x\" + String.fromCharCode(0xD800));\n"},
         "seed_nondeterministic"},
        {{"a board at opacity 0.85", "", ".board { opacity: 0.85; }\n"}, ""},
        {{"a board no player sees", "", ".board { opacity: 0; }\n"}, "board_not_visible"},
        {{"failing, navigating itself",
          faults + "\nif (!location.search) location.replace(\"index.html?again\");\n"},
         "page_navigated"},
    };
    for (const Case& c : cases) {
        const CandidateFiles files = test::variant_files(c.variant);
        // The game travels as JSON text inside the chat answer, with one member per file, and the
        // run has to parse it out again.
        ollama_.set_chat(game_reply(json{
            {"index_html", files.index_html},
            {"styles_css", files.styles_css},
            {"game_js", files.game_js}}.dump()));
        const auto result = run(request());
        if (*c.code == '\0') {
            ASSERT_TRUE(result) << c.variant.name << ": " << result.error();
            EXPECT_EQ((*result)["browser_evaluator"]["checks_passed"], 39) << c.variant.name;
        } else {
            // The expected sentence is looked up by its code in the same table the command uses,
            // so the wording can change there without a change here, while a wrong code still
            // fails.
            ASSERT_FALSE(result) << c.variant.name;
            // The failed check in the table's words, then its code; none of
            // the evaluator's own lines.
            EXPECT_EQ(result.error(),
                      std::string(kVisibleEvaluatorName) + " refuse le jeu : " +
                          std::string(failed_check(std::string_view(c.code)).sentence) + " (code " +
                          c.code + ")")
                << c.variant.name;
            EXPECT_EQ(result.error().find("_error="), std::string::npos) << c.variant.name;
        }
        // Checked after each case and not once at the end, so that leftovers can be traced to the
        // game that caused them.
        EXPECT_TRUE(run_root_empty()) << c.variant.name;
    }
}

// Games a model writes from the prompt alone, each its own way, are sealed;
// each one's broken twin is refused in the failed check's words.
TEST_F(CandidateRun, GamesWrittenFromThePromptAloneAreSealedAndTheirBrokenTwinsNamed) {
    // Each call sets the reply and makes a complete run, so every game below costs two runs, one
    // for the good form and one for its twin.
    const auto answer = [&](const CandidateFiles& files) {
        ollama_.set_chat(game_reply(json{
            {"index_html", files.index_html},
            {"styles_css", files.styles_css},
            {"game_js", files.game_js}}.dump()));
        return run(request());
    };
    for (const test::HonestGame& game : test::kHonestGames) {
        const auto sealed = answer(test::honest_game(game.style));
        ASSERT_TRUE(sealed) << game.style << ": " << sealed.error();
        EXPECT_EQ((*sealed)["browser_evaluator"]["checks_passed"], 39) << game.style;
        EXPECT_EQ((*sealed)["hidden_evaluator"]["private_checks_passed"], 5) << game.style;
        const auto refused = answer(test::broken_twin(game));
        // The twin differs from a game that was sealed just before, so the refusal can be put down
        // to the fault added to it.
        ASSERT_FALSE(refused) << game.style << ": " << game.fault;
        EXPECT_EQ(refused.error(),
                  std::string(kVisibleEvaluatorName) + " refuse le jeu : " +
                      std::string(failed_check(std::string_view(game.code)).sentence) + " (code " +
                      game.code + ")")
            << game.style << ": " << game.fault;
    }
    EXPECT_TRUE(run_root_empty());
}

// Cells that fade in and out over a fifth of a second are judged once the
// drawing rests, whatever else the machine is doing meanwhile: the same
// game gets the same verdict on every run.
TEST_F(CandidateRun, AGameWithTransitionsIsSealedEveryTime) {
    constexpr int kRuns = 20;
    // A jthread asks its thread to stop and joins it when destroyed, so the load ends even if a
    // fatal assertion leaves the test early.
    std::vector<std::jthread> load;
    // hardware_concurrency may return 0 when the count is unknown, and the maximum then still
    // gives two threads. With 16 hardware threads, eight are kept busy.
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency() / 2); ++i) {
        load.emplace_back([](std::stop_token stop) {
            // Volatile makes every read and write count, so the compiler cannot drop the loop's
            // work.
            volatile std::uint64_t spin = 0;
            while (!stop.stop_requested()) {
                spin = spin + 1;
            }
        });
    }
    const CandidateFiles files = test::honest_game("custom-element");
    // Guards the test's premise: if the fixture lost its transitions, twenty sealed runs would say
    // nothing about them.
    ASSERT_NE(files.styles_css.find("transition"), std::string::npos);
    ollama_.set_chat(game_reply(json{
        {"index_html", files.index_html},
        {"styles_css", files.styles_css},
        {"game_js", files.game_js}}.dump()));
    int sealed = 0;
    for (int i = 0; i < kRuns; ++i) {
        const auto result = run(request());
        // Not fatal, so all twenty runs are made and each failure is listed with its number.
        EXPECT_TRUE(result) << "run " << i << ": " << result.error();
        sealed += result ? 1 : 0;
    }
    EXPECT_EQ(sealed, kRuns);
}

TEST_F(CandidateRun, RefusalsBeforeTheRunCostNoFileProcessOrModelCall) {
    // These two values are changed after they were sealed and keep their old digests. The expected
    // texts come from the validators themselves, which shows that the command passes their errors
    // on unchanged.
    json tampered_experiment = compiled_;
    tampered_experiment["experiment"]["measurements"]["winner_declared"] = true;
    json tampered_pilot = pilot_;
    tampered_pilot["worker"]["duration_ms"] = 1;
    // A pilot that ran on another backend: sealed, valid on its own.
    json other_pilot = pilot_;
    other_pilot["host_environment"] = "windows";
    other_pilot["selected_backend"] = "wsl-bwrap";
    // Sealing again after the change makes the pilot valid on its own, so the refusal has to come
    // from comparing its backend with the candidate's. Without it the digest check could answer
    // first.
    ASSERT_TRUE(seal_reference_pilot_result(other_pilot));
    json consent_ninth = candidate_consent();
    consent_ninth["note"] = "x";
    json long_budget = candidate_budget();
    long_budget["max_duration_seconds"] = 601;

    struct Case {
        const char* name;
        const char* member;
        json value;
        std::string error;
    };
    // Each row replaces a single member of a request that is otherwise valid, so the error belongs
    // to that member.
    const Case cases[] = {
        {"schema", "schema", "kelvanor.tolvenar_ollama_candidate_request.v2",
         "Contrat du candidat Ollama invalide."},
        {"consent", "consent", consent_ninth, "Champs consentement candidat inattendus."},
        {"budget", "budget", long_budget, "Duree du candidat Ollama invalide."},
        {"experiment", "tolvenar_result", tampered_experiment,
         validate_tolvenar_compile_result(tampered_experiment).error()},
        {"pilot", "reference_pilot_result", tampered_pilot,
         validate_tolvenar_reference_pilot_result(tampered_pilot).error()},
        {"isolation", "isolation_result", nullptr,
         require_linux_bwrap_native_backend(nullptr).error()},
        {"other backend", "reference_pilot_result", other_pilot,
         "Le pilote de reference et le candidat utilisent des backends differents."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json changed = request();
        changed[c.member] = c.value;
        const auto refused = run(changed);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
    }
    // Read by position too; a short array or a missing member is the
    // framework's refusal.
    json by_position = json::array();
    // The order of these names is the positional order of the request's fields; moving one would
    // put its value into another field.
    for (const char* name : {"schema", "tolvenar_result", "reference_pilot_result",
                             "isolation_result", "consent", "budget"})
        by_position.push_back(request()[name]);
    by_position[0] = "autre";
    EXPECT_EQ(run(by_position).error(), "Contrat du candidat Ollama invalide.");
    // Removes the budget, the sixth element, and leaves five. The schema is still `autre`, so the
    // length error also shows that decoding comes before the contract check.
    by_position.erase(5);
    EXPECT_NE(run(by_position)
                  .error()
                  .find("invalid length 5, expected struct RunTolvenarOllamaCandidateRequest"),
              std::string::npos);
    json without_budget = request();
    without_budget.erase("budget");
    EXPECT_NE(run(without_budget).error().find("missing field `budget`"), std::string::npos);

    // Stricter than an empty folder: these refusals come before the run folder is even made.
    EXPECT_FALSE(fs::exists(run_root()));
    EXPECT_EQ(ollama_.tags_requests(), 0);
}

TEST_F(CandidateRun, ModelFaultsEndTheRunWithTheirTextAndLeaveNothing) {
    struct Case {
        const char* name;
        FakeReply tags;
        FakeReply chat;
        std::string error;
        // How many generation requests this case adds: none when the model is not found in the
        // inventory.
        std::size_t chats;
    };
    // In the last case the inventory holds ` QWEN3:8b`, with a leading space and capitals. The run
    // still goes on to ask for a generation, so neither keeps the model from being matched.
    const Case cases[] = {
        {"not a game",
         {200, FakeOllamaServer::tags_with({"qwen3:8b"})},
         game_reply("Voici le jeu demande."),
         parse_candidate_submission("Voici le jeu demande.").error(),
         1},
        {"model not installed",
         {200, FakeOllamaServer::tags_with({"qwen3:14b"})},
         game_reply(test::reference_candidate_reply()),
         "Le modele Ollama selectionne n'est pas installe dans ce runtime.",
         0},
        {"server error",
         {200, FakeOllamaServer::tags_with({" QWEN3:8b"})},
         {500, R"({"error":"boom"})"},
         "Ollama local a refuse generation candidate (500 Internal Server Error).",
         1},
    };
    // The fake keeps its chat log over the loop, so the expected total is carried along: 1, 1 and
    // then 2.
    std::size_t chats = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ollama_.set_tags(c.tags);
        ollama_.set_chat(c.chat);
        const auto refused = run(request());
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
        chats += c.chats;
        EXPECT_EQ(ollama_.chat_bodies().size(), chats);
        EXPECT_TRUE(run_root_empty());
    }
}

// The same run by the function, with real steps wrapped so the test sees
// which ran and in what order.
class CandidateRunSteps : public CandidateRun {
  protected:
    // Builds the real steps, wraps the two evaluators so that calls are counted, lets the test
    // change what it wants and then calls the run function directly, without the dispatcher.
    Result<json> run_with(const std::function<void(CandidateRunEdges&)>& change) {
        CandidateRunEdges edges = candidate_run_edges(sandbox_, vault_, temp_.app_data());
        // The original step is copied before the member is overwritten, and the wrapper calls that
        // copy. Calling through the member would make it call itself.
        auto visible = edges.pipeline.visible_evaluator;
        edges.pipeline.visible_evaluator = [this, visible](const fs::path& run,
                                                           std::string_view digest) {
            ++browser_runs_;
            return visible(run, digest);
        };
        auto holdout = edges.pipeline.holdout;
        edges.pipeline.holdout = [this, holdout](const fs::path& run, std::string_view digest,
                                                 const HiddenSuiteRunInputs& suite) {
            ++browser_runs_;
            return holdout(run, digest, suite);
        };
        // Applied last, so a step that a test puts in replaces the wrapped one. An evaluator
        // replaced this way would no longer be counted unless it calls the old one.
        change(edges);
        auto request = RunTolvenarOllamaCandidateRequest::from_value(this->request());
        EXPECT_TRUE(request);
        return run_tolvenar_ollama_candidate(*request, temp_.app_data(), slot_, runs_, edges);
    }

    WorkerSandboxLock sandbox_;
    HiddenSuiteVault vault_;
    RunSlot slot_;
    RunningRuns runs_;
    // Counts visible and holdout evaluations together; zero means that neither was started.
    int browser_runs_ = 0;
};

TEST_F(CandidateRunSteps, AFailingPreflightAsksNoModel) {
    const fs::path empty = temp_.root() / "empty-path";
    fs::create_directories(empty);
    const auto refused = run_with([&](CandidateRunEdges& edges) {
        // Runs the real preflight but gives it an empty folder as its search path, so the outcome
        // does not depend on what the machine has installed.
        edges.pipeline.browser_preflight = [&](const fs::path& run) -> Result<void> {
            TRY(run_tolvenar_browser_preflight(run, empty.string()));
            return {};
        };
    });
    ASSERT_FALSE(refused);
    // bubblewrap is looked for on that empty search path only.
    EXPECT_EQ(refused.error(), "Bubblewrap manque dans Linux/WSL. Le code candidat ne sera pas "
                               "execute sans isolation validee.");
    // Not even the model inventory was asked for, so the preflight comes before the first contact
    // with Ollama.
    EXPECT_EQ(ollama_.tags_requests(), 0);
    EXPECT_TRUE(run_root_empty());
}

TEST_F(CandidateRunSteps, AStaticGateRefusalRunsNoBrowser) {
    CandidateFiles files = test::small_submission();
    // Puts `fetch (x)` inside a comment, where it can never run, and the static gate still refuses
    // it. If the marker were absent, find would return npos and replace would throw, so the test
    // cannot pass with an unchanged game.
    files.game_js.replace(files.game_js.find("/*--"), 4, "/*fetch (x)");
    ollama_.set_chat(game_reply(test::submission_json(files)));
    const auto refused = run_with([](CandidateRunEdges&) {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "L'evaluateur statique a refuse la soumission Ollama.");
    EXPECT_EQ(browser_runs_, 0);
    EXPECT_TRUE(run_root_empty());
}

TEST_F(CandidateRunSteps, AGenerationSlowerThanItsLimitEndsTheRun) {
    // The reply is held back for 4000 ms, well beyond the one second allowed below, so the limit
    // is what ends the call.
    ollama_.set_chat({200, FakeOllamaServer::full_reply("qwen3:8b", "x"), "application/json",
                      std::chrono::milliseconds(4000)});
    const auto refused = run_with([](CandidateRunEdges& edges) {
        // Keeps the real generation step but ignores the limit it is handed, passing one second in
        // its place so that the test need not wait for the full one.
        edges.pipeline.generate = [](const CandidateStackBinding& binding,
                                     const std::string& prompt, std::chrono::seconds) {
            return run_candidate_generation(binding, prompt, std::chrono::seconds(1));
        };
    });
    ASSERT_FALSE(refused);
    // Only the start is compared, because what follows it describes the cause.
    EXPECT_TRUE(refused.error().starts_with("Generation Ollama locale impossible: "))
        << refused.error();
    EXPECT_EQ(browser_runs_, 0);
    EXPECT_TRUE(run_root_empty());
}

TEST_F(CandidateRunSteps, OneRunAtATimeAndTheFlagSurvivesAFault) {
    {
        // Takes the slot as a run in progress would. The hold lasts until the end of this block,
        // so the next run can claim the slot.
        auto held = RunSlotHold::claim(slot_, "");
        ASSERT_TRUE(held);
        EXPECT_EQ(run_with([](CandidateRunEdges&) {}).error(),
                  "Un candidat Ollama Tolvenar est deja en cours.");
        // The busy slot is noticed before the run folder is made, so a second caller does not
        // touch the files of the first.
        EXPECT_FALSE(fs::exists(run_root()));
    }
    const auto faulted = run_with([](CandidateRunEdges& edges) {
        // Throws where a step would normally return an error. The run turns the exception into a
        // fixed sentence, and the exception's own text does not appear in the answer.
        edges.pipeline.checkout = [](const fs::path&) -> Result<PilotWorkspaceCheckout> {
            throw std::runtime_error("fault inside the run");
        };
    });
    EXPECT_EQ(faulted.error(), "Candidat Ollama Tolvenar impossible.");
    // The slot must be free after an exception too, or every later run would be told that one is
    // still going on.
    EXPECT_FALSE(slot_.held());
    EXPECT_TRUE(run_root_empty());
    // The fault in the checkout step came before the inventory request, so the workspace is
    // prepared before the model is contacted.
    EXPECT_EQ(ollama_.tags_requests(), 0);
}

} // namespace
} // namespace kelvanor
