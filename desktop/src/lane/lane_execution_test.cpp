/*
 * Drives an approved lane request through begin, run and finish, and pins down what each step
 * accepts, refuses and leaves behind. The lane tests share one in-memory lane whose clock moves
 * only when a test moves it, so expiry and grace limits are checked to the millisecond. Requests
 * are prepared and approved through the lane's own calls, then sometimes altered in place so that
 * begin meets a state the normal path would not give. The install preflight decision and the
 * running of an action are tested without a lane, from plain values and scripted services.
 * Expected messages are compared as whole strings, so rewording one means changing it here too.
 */
#include "lane/lane_execution.hpp"

#include "lane/lane_decisions.hpp"
#include "lane/lane_fixtures_test.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kelvanor {
namespace {

using test::PreparedRequest;

// Gives each test its own lane with a session already installed, plus short helpers for the
// approve and begin steps. GoogleTest builds a new fixture object per test, so no request,
// capability or clock value carries over.
class LaneExecution : public ::testing::Test {
  protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a lane
    // without a session.
    void SetUp() override { ASSERT_TRUE(state->install(test::lane_session()).has_value()); }

    // Approval has to come before begin, and before any tampering with the capability, since the
    // edits made in these tests dereference it. The assertion macro returns from its function on
    // failure, which is why this helper returns void.
    void approve(const PreparedRequest& prepared) {
        ASSERT_TRUE(approve_local_action(
            *state, {"kelvanor.local_action_approval.v1", prepared.id, prepared.plan_sha256},
            NativeDecisionKind::approval));
    }
    // Sends back the very id and digest that preparation returned, so a refusal comes from the
    // lane's state or from what a test altered, not from the arguments. A success has side
    // effects: the request is then executing and holds the lane until finish.
    Result<LocalActionExecution> begin(const PreparedRequest& prepared, bool confirmed = true) {
        return begin_local_action_execution(*state, prepared.id, prepared.plan_sha256, confirmed);
    }
    // Turns an unexpected success into a text no error uses, so the comparison fails with a
    // readable message instead of reading the error of a result that holds a value.
    std::string refusal(const PreparedRequest& prepared) {
        auto begun = begin(prepared);
        return begun ? "<accepted>" : begun.error();
    }
    // Copies the id out while the lane lock is held, so the caller compares its own copy and never
    // a reference into the slot. Empty means that no action holds the lane.
    std::optional<std::string> executing() {
        std::optional<std::string> id;
        (void)state->locked([&](LaneSlot& slot) -> Result<void> {
            id = slot->executing_request_id;
            return {};
        });
        return id;
    }
    // Edits the stored request and its session directly, bypassing prepare and approve. This is
    // how a test reaches states that begin and finish must still catch.
    template <class F> void change(const PreparedRequest& prepared, F f) {
        test::change_request(*state, prepared.id, f);
    }

    // Declared before the lane because the lane's clock reads it: members are initialised in order
    // and destroyed in reverse, so the value exists whenever the fixture's lane asks for the time.
    std::atomic<std::uint64_t> now{test::kLaneStart};
    // The lane reads the time through this callback, so adding to the counter is all it takes to
    // age a capability or a session.
    std::shared_ptr<ActionLaneState> state =
        std::make_shared<ActionLaneState>([this] { return now.load(); });
};

// Each row breaks one thing in an otherwise valid approved request, so the expected text shows
// which check answered. After the refusal the request must look as it did before the call.
TEST_F(LaneExecution, BeginChecksEverythingAgainAndChangesNothingOnARefusal) {
    using Change = std::function<void(LocalActionRequest&, ActionLaneSession&)>;
    struct Row {
        std::string name;
        bool report;
        // Left empty by the rows that alter only the digest sent by the page; the loop tests it
        // before use, since calling an empty std::function throws.
        Change change;
        std::string error;
        std::string digest = {}; // the page's digest when not the stored one
    };
    // Wraps an edit of the capability alone into the shape the rows need. It dereferences the
    // optional, so it works only on a request that has been approved.
    const auto capability = [](auto f) {
        return [f](LocalActionRequest& r, ActionLaneSession&) { f(*r.capability); };
    };
    // Flipping the lowest bit of the first digest character always gives a different one, for
    // example '0' becomes '1' and 'a' becomes a backquote, so the mismatch does not depend on the
    // plan's actual hash. The future row is one millisecond ahead of a clock that stands still at
    // the lane's start.
    const std::vector<Row> rows = {
        {"upper-case digest", false, {}, "Empreinte de plan refusee.", "upper"},
        {"short digest", false, {}, "Empreinte de plan refusee.", "short"},
        {"no capability", false, [](auto& r, auto&) { r.capability.reset(); },
         "Capacite locale absente."},
        {"consumed", false, capability([](auto& c) { c.consumed_at_ms = 1; }),
         "Capacite locale deja consommee."},
        {"plan changed", false, capability([](auto& c) { c.plan_sha256[0] ^= 1; }),
         "Liaison de capacite locale invalide."},
        {"session changed", false, capability([](auto& c) { c.session_id += "x"; }),
         "Liaison de capacite locale invalide."},
        {"client changed", false, capability([](auto& c) { c.client_id = "claude"; }),
         "Liaison de capacite locale invalide."},
        {"secret digest not hex", false, capability([](auto& c) { c.secret_sha256[3] = 'z'; }),
         "Liaison de capacite locale invalide."},
        {"no capability id", false, capability([](auto& c) { c.capability_id.clear(); }),
         "Liaison de capacite locale invalide."},
        {"issued in the future", false,
         capability([](auto& c) { c.issued_at_ms = test::kLaneStart + 1; }),
         "Liaison de capacite locale invalide."},
        {"no target", false, [](auto& r, auto&) { r.plan.erase("target"); },
         "Cible d'action absente."},
        {"numeric model", false, [](auto& r, auto&) { r.plan["target"]["model"] = 1; },
         "Modele du plan absent."},
        {"no runtime", false, [](auto& r, auto&) { r.plan["target"].erase("runtime"); },
         "Runtime du plan absent."},
        {"other report", true,
         [](auto& r, auto&) { r.plan["target"]["content_sha256"] = std::string(64, 'a'); },
         "Le contenu export ne correspond plus au plan."},
        {"unknown action", false, [](auto& r, auto&) { r.action = "delete_model"; },
         "Action locale non autorisee."},
        // Last: the lane keeps no report from here on.
        {"no frozen report", true, [](auto&, auto& s) { s.export_snapshot.reset(); },
         "Snapshot export indisponible."},
    };
    for (const auto& row : rows) {
        // A new request per row keeps one row's damage out of the next. Only the last row damages
        // the session itself, which is why its place matters.
        const PreparedRequest prepared =
            row.report ? test::prepare_export(*state) : test::prepare_benchmark(*state);
        // The edit follows the approval so that begin, not the approval step, is the one to meet
        // it.
        approve(prepared);
        if (row.change)
            change(prepared, row.change);
        // Only the copy sent is altered; the stored digest stays intact, as when a page sends a
        // wrong value.
        PreparedRequest sent = prepared;
        // The cast to unsigned char is needed because toupper is undefined for negative char
        // values.
        if (row.digest == "upper")
            for (char& c : sent.plan_sha256)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (row.digest == "short")
            sent.plan_sha256.pop_back();
        EXPECT_EQ(refusal(sent), row.error) << row.name;
        // A refusal must not be a half-done begin: the state, the confirmation channel and the
        // lane's holder are all read again. If the lane stayed held, the following rows would get
        // the busy error instead of their own.
        const LocalActionRequest after = test::request_copy(*state, prepared.id);
        EXPECT_EQ(after.state, RequestState::approved) << row.name;
        EXPECT_EQ(after.execution_confirmation_channel, "none") << row.name;
        EXPECT_FALSE(executing()) << row.name;
    }
    const PreparedRequest waiting = test::prepare_benchmark(*state);
    EXPECT_EQ(refusal(waiting), "Demande non executable dans l'etat awaiting_human.");
    // The same request, still awaiting its approval, now gets the confirmation error, which shows
    // that the missing confirmation is reported ahead of the wrong state.
    EXPECT_EQ(begin(waiting, false).error(), "Confirmation systeme d'execution requise.");
    // The digest is well formed and belongs to a real request, so the unknown id alone explains
    // the refusal.
    EXPECT_EQ(refusal({"larq-unknown", waiting.plan_sha256}), "Demande Action Lane introuvable.");
}

// Follows two approved requests through one lane: the first spends its capability at the last
// valid millisecond, while the second waits and loses its own.
TEST_F(LaneExecution, BeginSpendsTheCapabilityOnceAndHoldsTheLane) {
    const PreparedRequest first = test::prepare_export(*state);
    const PreparedRequest second = test::prepare_benchmark(*state);
    approve(first);
    approve(second);
    // Both approvals were given at the start time, so the capabilities are now 119,999 ms old and
    // still accepted. One millisecond more, at 120,000, is too late, as the end of this test
    // shows.
    now += 120'000 - 1;
    auto begun = begin(first);
    ASSERT_TRUE(begun.has_value()) << begun.error();
    EXPECT_EQ(begun->request_id, first.id);
    const LocalActionRequest spent = test::request_copy(*state, first.id);
    EXPECT_EQ(spent.state, RequestState::executing);
    // The capability is kept and stamped with the time of use rather than removed, so a spent one
    // can be told from an absent one.
    EXPECT_EQ(spent.capability->consumed_at_ms, now.load());
    EXPECT_EQ(spent.execution_confirmation_channel, "os_native_dialog");
    EXPECT_EQ(executing(), first.id);
    // The second request is valid in itself; it is refused because the lane runs one action at a
    // time, and the message names the holder.
    EXPECT_EQ(refusal(second), "Une action locale est deja en cours: " + first.id + ".");
    // The session cannot be stopped under a running action, since finish still has to find the
    // request there.
    EXPECT_EQ(state->stop().error(),
              "Une action locale est en cours. Attends son recu final avant d'arreter la session.");

    // A failed action must free the lane just as a completed one does.
    auto finished = finish_local_action_execution(*state, first.id, false, 5, {{"success", false}});
    ASSERT_TRUE(finished.has_value()) << finished.error();
    EXPECT_FALSE(executing());
    // Failure is final: the request does not return to approved, so trying again takes a new
    // request and a new approval.
    EXPECT_EQ(refusal(first), "Demande non executable dans l'etat failed.");
    // The second request's capability lapsed while the first ran.
    now += 1;
    // Its age is now exactly 120,000 ms, and the call reports the expired state instead of running
    // it. Waiting behind another action does not extend a capability.
    EXPECT_EQ(refusal(second), "Demande non executable dans l'etat expired.");
}

// Checks how begin reads the plan's limits: a value of the wrong kind gives the action's default
// or no requirement, and does not refuse the request.
TEST_F(LaneExecution, PlanLimitsFallBackToTheActionsDefaults) {
    struct Row {
        json timeout; // null: removed
        json required_free_gb;
        std::uint64_t benchmark;
        std::uint64_t install;
        std::optional<double> required;
    };
    // A negative, fractional, missing or textual timeout gives 45 seconds for a benchmark and 1800
    // for an install, while 60 is taken for both. For the space, the integer 12 reads as 12.0,
    // null or text means no requirement, and 0 stays a requirement of 0.0 rather than becoming an
    // absent one.
    const std::vector<Row> rows = {
        {60, 12.5, 60, 60, 12.5},
        {-1, 12, 45, 1800, 12.0},
        {2.5, nullptr, 45, 1800, std::nullopt},
        {nullptr, "12", 45, 1800, std::nullopt},
        {"60", 0, 45, 1800, 0.0},
    };
    // The clock does not move between rows, so from the second row on the new session replaces one
    // that is still within its closing grace.
    for (const auto& row : rows) {
        // Each benchmark closes its lane: every row opens its own.
        ASSERT_TRUE(state->install(test::lane_session()));
        // One edit serves both actions. A null timeout erases the key, whereas a null space is
        // written as a JSON null, so the missing and the null forms are both covered.
        const auto set_limits = [&](LocalActionRequest& r, auto&) {
            if (row.timeout.is_null())
                r.plan["limits"].erase("timeout_seconds");
            else
                r.plan["limits"]["timeout_seconds"] = row.timeout;
            // Only the install execution carries a space requirement, so a benchmark's plan is
            // left without one.
            if (r.action == "install_model")
                r.plan["preflight"]["required_free_gb"] = row.required_free_gb;
        };
        const PreparedRequest install = test::prepare_install(*state);
        approve(install);
        change(install, set_limits);
        auto begun = begin(install);
        ASSERT_TRUE(begun.has_value()) << begun.error();
        // std::get throws if the variant holds another action, so this line also checks that an
        // install request gave an install execution.
        const auto& variant = std::get<InstallExecution>(begun->action);
        EXPECT_EQ(variant.timeout_seconds, row.install) << row.timeout.dump();
        EXPECT_EQ(variant.required_free_gb, row.required) << row.required_free_gb.dump();
        EXPECT_EQ(variant.model, "mistral:7b");
        EXPECT_EQ(variant.runtime, "native");
        // A failed install leaves the lane open for the benchmark.
        ASSERT_TRUE(finish_local_action_execution(*state, install.id, false, 0, nullptr));

        const PreparedRequest bench = test::prepare_benchmark(*state);
        approve(bench);
        change(bench, set_limits);
        begun = begin(bench);
        ASSERT_TRUE(begun.has_value()) << begun.error();
        EXPECT_EQ(std::get<BenchmarkExecution>(begun->action).timeout_seconds, row.benchmark)
            << row.timeout.dump();
        ASSERT_TRUE(finish_local_action_execution(*state, bench.id, true, 0, nullptr));
    }
}

// Covers each reason to refuse a pull, and the unknowns that must not block it.
TEST(InstallPreflightAllows, DecidesInItsOrder) {
    // Starts from a preflight that allows the install and overlays the row's changes, so each row
    // shows only what differs. Assigning by key replaces the base value, and an empty change
    // leaves the base as it is.
    const auto preflight = [](ordered_json changes) -> Result<ordered_json> {
        ordered_json value = {{"schema", "kelvanor.install_safety_preflight.v1"},
                              {"runtime_ready", true},
                              {"model_already_installed", false},
                              {"storage_free_gb", 20.0}};
        for (auto& [key, v] : changes.items())
            value[key] = v;
        return value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        std::string name;
        Result<ordered_json> value;
        std::optional<double> required;
        bool allowed;
    };
    // With 20.0 GB free, a need of 20.0 passes and 20.1 does not. An unreadable free space lets
    // even a need of 500 through, while an installed model refuses with no need stated at all.
    // Readiness must be a real boolean, so the text "true" is not enough. Every ordered comparison
    // with NaN is false, so the decision must rest on enough space being proven, not on too little
    // being found.
    const std::vector<Row> rows = {
        {"error", fail("Préflight impossible."), 1.0, false},
        {"not ready", preflight({{"runtime_ready", false}}), 1.0, false},
        {"ready as text", preflight({{"runtime_ready", "true"}}), 1.0, false},
        {"installed", preflight({{"model_already_installed", true}}), std::nullopt, false},
        {"no numeric space", preflight({{"storage_free_gb", nullptr}}), 500.0, true},
        {"nothing required", preflight({}), std::nullopt, true},
        {"exactly enough", preflight({}), 20.0, true},
        {"integer space", preflight({{"storage_free_gb", 20}}), 20.0, true},
        {"too little", preflight({}), 20.1, false},
        {"NaN required", preflight({}), nan, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(install_preflight_allows(row.value, row.required), row.allowed) << row.name;
}

// Services that answer what each row sets and remember what they were asked.
struct ScriptedServices {
    // Carries neither a free space nor an installed flag, yet the install rows that need 4.0 GB
    // still go ahead: absent facts do not block a pull.
    Result<ordered_json> preflight = ordered_json{{"runtime_ready", true}};
    Result<InstallModelResult> install = InstallModelResult{"mistral:7b", true, 40, "", {}, 1};
    bool installed = true;
    Result<BenchmarkResult> benchmark = BenchmarkResult{};
    Result<json> exported = json{{"success", true}, {"bytes_written", 3}};
    // Makes the preflight, the installed check and the export throw; the install and benchmark
    // services keep answering.
    bool throws = false;
    // Empty until the service is called, so a test can tell a call that never came from one with
    // unexpected values.
    std::optional<BenchmarkRequest> benchmark_asked;
    std::optional<InstallModelRequest> install_asked;

    // The callbacks hold a pointer to this object and read its answers when called. The object
    // must therefore outlive the returned services and stay where it is.
    LocalActionServices services() {
        LocalActionServices s;
        s.preflight = [this](const std::string&, const std::string&) {
            if (throws)
                throw std::runtime_error("sonde en panne");
            return preflight;
        };
        s.install = [this](const InstallModelRequest& r) {
            // Recorded before answering, so the request can be inspected even when the scripted
            // answer is an error.
            install_asked = r;
            return install;
        };
        s.installed = [this](const std::string&, const std::string&) {
            if (throws)
                throw std::bad_alloc();
            return installed;
        };
        s.benchmark = [this](const BenchmarkRequest& r) {
            benchmark_asked = r;
            return benchmark;
        };
        s.export_report = [this](const FrozenActionExport&) -> Result<json> {
            // An int does not derive from std::exception, so only a catch-all handler turns this
            // into a failed outcome. The other two callbacks throw standard exceptions.
            if (throws)
                throw 42;
            return exported;
        };
        return s;
    }
};

// Runs each action through its success and its failures, checking that the message, the flag and
// the result agree. Exceptions must come back as ordinary failed outcomes, because finish has to
// follow.
TEST(RunLocalAction, EachCaseGivesItsOutcome) {
    const auto report = std::make_shared<const FrozenActionExport>(
        FrozenActionExport{"markdown", "r.md", "downloads", "abc", ""});
    const LocalActionExecution install{"larq-1", "",
                                       InstallExecution{"mistral:7b", "wsl", 90, 4.0}};
    const LocalActionExecution bench{"larq-2", "", BenchmarkExecution{"qwen3:8b", "native", 60}};
    const LocalActionExecution export_{"larq-3", "", ExportExecution{report}};
    BenchmarkResult measured;
    measured.success = true;
    measured.estimated_tokens_per_second = 42.0;
    // Keeps the measured speed but not the success flag: a figure alone does not make a benchmark
    // succeed.
    BenchmarkResult unproven = measured;
    unproven.success = false;
    // Here the service returns a result that reports failure, as opposed to returning an error.
    // The two cases have different messages, so both need a row.
    InstallModelResult pull_failed{"mistral:7b", false, 40, "", "Erreur", 1};

    struct Row {
        std::string name;
        // Points at the executions declared above, which outlive the table.
        const LocalActionExecution* execution;
        std::function<void(ScriptedServices&)> script;
        bool success;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"preflight refuses", &install,
         [](auto& s) {
             s.preflight = ordered_json{{"runtime_ready", false}};
         },
         false, "Le preflight final a bloque l'installation."},
        {"install fails", &install, [](auto& s) { s.install = fail("outil absent"); }, false,
         "Installation interrompue par le noyau local."},
        {"install succeeds", &install, [](auto&) {}, true,
         "Modele installe par la Local Action Lane."},
        {"install ends badly", &install, [&](auto& s) { s.install = pull_failed; }, false,
         "Installation terminee avec une erreur."},
        {"preflight throws", &install, [](auto& s) { s.throws = true; }, false,
         "Installation interrompue par le noyau local."},
        {"model gone", &bench, [](auto& s) { s.installed = false; }, false,
         "Le modele n'est plus installe dans le runtime approuve."},
        {"benchmark fails", &bench, [](auto& s) { s.benchmark = fail("API muette"); }, false,
         "Benchmark interrompu par le noyau local."},
        {"benchmark proves", &bench, [&](auto& s) { s.benchmark = measured; }, true,
         "Benchmark Local Action Lane termine."},
        {"benchmark unproven", &bench, [&](auto& s) { s.benchmark = unproven; }, false,
         "Benchmark termine sans preuve valide."},
        {"installed check throws", &bench, [](auto& s) { s.throws = true; }, false,
         "Benchmark interrompu par le noyau local."},
        {"export fails", &export_, [](auto& s) { s.exported = fail("existe"); }, false,
         "Export refuse ou interrompu par le noyau local."},
        {"export written", &export_, [](auto&) {}, true,
         "Rapport exporte par la Local Action Lane."},
        {"export throws", &export_, [](auto& s) { s.throws = true; }, false,
         "Export refuse ou interrompu par le noyau local."},
    };
    for (const auto& row : rows) {
        ScriptedServices scripted;
        row.script(scripted);
        const LocalActionOutcome outcome = run_local_action(*row.execution, scripted.services());
        EXPECT_EQ(outcome.success, row.success) << row.name;
        EXPECT_EQ(outcome.message, row.message) << row.name;
        // Must stop the test when it fails: the outcome is const, and reading a missing key of a
        // const JSON value is undefined.
        ASSERT_TRUE(outcome.result.is_object()) << row.name;
        EXPECT_EQ(outcome.result["success"], row.success) << row.name;
    }

    // From here the checks turn to what the services were asked, which the table above does not
    // look at.
    ScriptedServices scripted;
    scripted.benchmark = measured;
    const LocalActionOutcome outcome = run_local_action(bench, scripted.services());
    EXPECT_EQ(outcome.result["estimated_tokens_per_second"], 42.0);
    ASSERT_TRUE(scripted.benchmark_asked);
    EXPECT_EQ(scripted.benchmark_asked->model, "qwen3:8b");
    EXPECT_EQ(scripted.benchmark_asked->runtime, "native");
    EXPECT_EQ(scripted.benchmark_asked->timeout_seconds, 60u);
    EXPECT_EQ(scripted.benchmark_asked->protocol, "kelvanor.local_action_benchmark.v1");
    // No prompt is passed on, so the choice of question stays with the benchmark service.
    EXPECT_FALSE(scripted.benchmark_asked->prompt) << "the runner's own question";
    EXPECT_EQ(scripted.benchmark_asked->force_cpu, false);
    EXPECT_FALSE(scripted.benchmark_asked->tuning);

    (void)run_local_action(install, scripted.services());
    ASSERT_TRUE(scripted.install_asked);
    // The 90 seconds come from the execution, not from the 1800-second default, so the approved
    // limit reaches the service.
    EXPECT_EQ(scripted.install_asked->timeout_seconds, 90u);
    EXPECT_EQ(scripted.install_asked->runtime, "wsl");

    // The scripted export would answer with success, so the refusal can only come from the
    // runner's own check of the format.
    const auto other_format = std::make_shared<const FrozenActionExport>(
        FrozenActionExport{"html", "r.md", "downloads", "abc", ""});
    const LocalActionOutcome refused =
        run_local_action({"larq-4", "", ExportExecution{other_format}}, scripted.services());
    EXPECT_EQ(refused.message, "Format export refuse.");
    EXPECT_EQ(refused.result, (json{{"success", false}}));
}

// A benchmark's outcome ends the lane, but not at once: the client can read
// the final state it asked for during the grace, and nothing new is taken.
TEST_F(LaneExecution, ABenchmarkClosesTheLaneAfterAGraceToReadItsOutcome) {
    // Everything is prepared and approved before the benchmark ends, because the closing lane
    // takes nothing new. The export and the failed install run first to show that they leave the
    // expiry alone.
    const PreparedRequest exported = test::prepare_export(*state);
    const PreparedRequest bench = test::prepare_benchmark(*state);
    const PreparedRequest install = test::prepare_install(*state);
    approve(exported);
    approve(bench);
    approve(install);
    ASSERT_TRUE(begin(exported));
    ASSERT_TRUE(finish_local_action_execution(*state, exported.id, true, 0, nullptr));
    // An export, and an install that failed, leave the lane as it was.
    EXPECT_EQ(state->status()->at("expires_at_ms"), test::kLaneExpiry);
    ASSERT_TRUE(begin(install));
    ASSERT_TRUE(finish_local_action_execution(*state, install.id, false, 0, nullptr));
    EXPECT_EQ(state->status()->at("expires_at_ms"), test::kLaneExpiry);
    const PreparedRequest second_install = test::prepare_install(*state);
    approve(second_install);

    ASSERT_TRUE(begin(bench));
    // Separates the start from the finish on the lane's clock, so the closing time below proves
    // that the grace counts from the finish. The 900 ms passed next is only the reported duration
    // and does not move the clock.
    now += 1000;
    ASSERT_TRUE(finish_local_action_execution(*state, bench.id, true, 900,
                                              {{"success", true}, {"elapsed_ms", 900}}));
    const std::uint64_t closes = now.load() + kLaneClosingGraceMs;
    const auto status = state->status();
    ASSERT_TRUE(status);
    // During the grace the session still counts as running, with its expiry brought forward to the
    // closing time.
    EXPECT_EQ(status->at("running"), true);
    EXPECT_EQ(status->at("expires_at_ms"), closes);
    (void)state->locked([&](LaneSlot& slot) -> Result<void> {
        // The slot's own end time must agree with the status, or the two would disagree on when
        // the lane ends.
        EXPECT_EQ(slot->ends_at_ms->load(), closes);
        EXPECT_EQ(slot->closed_by_request_id, bench.id);
        return {};
    });
    EXPECT_EQ(prepare_local_action(*state, "als-0123456789abcdef01234567",
                                   "kelvanor_prepare_report_export", json::object())
                  .error(),
              kLaneClosing);
    // An install approved before it no longer runs; the outcome stays readable.
    EXPECT_EQ(refusal(second_install), kLaneClosing);
    // Reading stays open while preparing and executing are closed; that is the purpose of the
    // grace.
    EXPECT_EQ(
        get_local_action_request(*state, "als-0123456789abcdef01234567", bench.id)->at("state"),
        "completed");

    // The end is exclusive: at the closing millisecond itself the lane no longer runs.
    now = closes;
    EXPECT_EQ(state->status()->at("running"), false);

    // A model installed closes a lane the same way.
    ASSERT_TRUE(state->install(test::lane_session()));
    const PreparedRequest pulled = test::prepare_install(*state);
    approve(pulled);
    ASSERT_TRUE(begin(pulled));
    // Success is what differs from the earlier install, which finished as failed and left the
    // expiry untouched.
    ASSERT_TRUE(finish_local_action_execution(*state, pulled.id, true, 0, nullptr));
    EXPECT_EQ(state->status()->at("expires_at_ms"), now.load() + kLaneClosingGraceMs);
}

// Finish must match both the lane's holder and the request's state. When either differs it refuses
// and leaves the holder in place, so a stray call cannot free the lane during an action.
TEST_F(LaneExecution, FinishRefusesAnotherRequestAndKeepsTheLaneHeld) {
    const PreparedRequest bench = test::prepare_benchmark(*state);
    const PreparedRequest other = test::prepare_benchmark(*state);
    approve(bench);
    ASSERT_TRUE(begin(bench));
    EXPECT_EQ(finish_local_action_execution(*state, other.id, true, 0, nullptr).error(),
              "Action en cours incoherente.");
    EXPECT_EQ(executing(), bench.id);
    // Puts the request back to approved while the slot still names it as the holder, so the id
    // check passes and the state check has to answer.
    change(bench, [](LocalActionRequest& r, auto&) { r.state = RequestState::approved; });
    EXPECT_EQ(finish_local_action_execution(*state, bench.id, true, 0, nullptr).error(),
              "Action locale non marquee en execution.");
    EXPECT_EQ(executing(), bench.id);
}

} // namespace
} // namespace kelvanor
