/*
 * Runs the image benchmark commands from start to finish against a fake ComfyUI server, with
 * scripted confirmation dialogs and no real waiting. A start plans the run, asks the user, posts
 * the workflow and hands a monitor task to the fixture, which keeps it until the test calls it.
 * The monitor then polls the prompt's history and moves the run to its final status, which the
 * tests read back through the get command. Run state is shared between the commands and the
 * fixture, so an active run must end before the same test can start another.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/image_commands.hpp"

#include "fakes/fake_comfyui.hpp"
#include "platform/main_loop.hpp"
#include "support/scripted_dialogs.hpp"

#include "core/sha256.hpp"

#include <algorithm>
#include <chrono>
#include <glib.h>
#include <gtest/gtest.h>
#include <regex>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using test::ComfyReply;

constexpr const char* kPromptId = "1f0e6d2c-aaaa-4bbb-8ccc-0123456789ab";

// The page's road for the benchmark run against a fake ComfyUI. The monitor
// is kept instead of started, so each test runs it when it wants, with no
// real sleep and a clock that moves ten seconds per reading.
class BenchmarkRoad : public ::testing::Test {
  protected:
    BenchmarkRoad() {
        mark_main_thread();
        ImageCommandSettings settings;
        settings.benchmark.monitor.sleep = [](std::chrono::milliseconds) {};
        // Time moves only when it is read: three readings give 10, 20 and 30 seconds. Timeouts are
        // thus reached after a fixed number of readings, whatever the speed of the machine.
        settings.benchmark.monitor.monotonic_now = [this] {
            clock += 10s;
            return clock;
        };
        // Keeps the task instead of running it, so a test can look at the `running` state, script
        // history replies or cancel before polling begins. An empty `monitor` also shows that no
        // task was spawned.
        settings.benchmark.spawn = [this](std::function<void()> task) {
            monitor = std::move(task);
        };
        Composition composition;
        // The fixture keeps its own pointer to the run state, which lets a test insert or change a
        // run without going through a command.
        composition.image_benchmark = state;
        // The sleep, clock and spawn hooks must be set before this call, because registration
        // takes the settings by value and later changes here wouldn't reach the commands.
        EXPECT_TRUE(register_image_commands(table, composition, settings).has_value());
        context = std::make_shared<CommandContext>();
        context->app.dialogs = dialogs;
        // These replies make a start succeed: the server answers, the checkpoint is listed, the
        // queue is empty and the post returns a receipt. A test scripts again just the reply it
        // wants to change.
        comfy.script("GET", "/system_stats", {200, test::comfy_system_stats_body()});
        comfy.script("GET", "/models/checkpoints", {200, R"(["sd15.safetensors"])"});
        comfy.script("GET", "/prompt", {200, R"({"exec_info":{"queue_remaining":0}})"});
        comfy.script("POST", "/prompt",
                     {200, std::string(R"({"prompt_id":")") + kPromptId + "\"}"});
    }

    Result<std::string> call(const std::string& name, json args) {
        return test::dispatch_and_wait(table, context, name, std::move(args));
    }
    // Confirms the dialog and expects an answer, not an error. A run that failed at submission is
    // still an answer, so callers must check `status` themselves.
    json start() {
        dialogs->will_confirm(true);
        const auto answer =
            call("start_comfyui_image_benchmark",
                 {{"request", {{"port", comfy.port()}, {"checkpoint", "sd15.safetensors"}}}});
        EXPECT_TRUE(answer) << answer.error();
        return answer ? json::parse(*answer) : json();
    }
    // Asks without a run id, which returns the run last started, or JSON null when there is none.
    json current() { return json::parse(*call("get_comfyui_image_benchmark", json::object())); }
    void history(std::vector<ComfyReply> replies) {
        comfy.script_sequence("GET", std::string("/history/") + kPromptId, std::move(replies));
    }
    // Compares the whole path, so counting `/history` doesn't include reads of `/history/`
    // followed by an id.
    std::size_t count(const std::string& method, const std::string& path) const {
        std::size_t n = 0;
        for (const auto& request : comfy.requests())
            n += request.method == method && request.path == path;
        return n;
    }

    test::FakeComfyUI comfy;
    std::shared_ptr<ImageBenchmarkState> state = std::make_shared<ImageBenchmarkState>();
    std::shared_ptr<test::ScriptedDialogs> dialogs = std::make_shared<test::ScriptedDialogs>();
    std::function<void()> monitor;
    std::chrono::steady_clock::time_point clock{};
    CommandTable table;
    std::shared_ptr<CommandContext> context;
};

// An empty history object means the prompt has no result yet; the monitor counts the poll and goes
// on.
const ComfyReply kPending{200, "{}"};
// Success needs both `completed` true and the `success` status; either one alone doesn't complete
// the run.
const ComfyReply kSuccess{
    200,
    std::string(R"({")") + kPromptId +
        R"(":{"status":{"completed":true,"status_str":"success"},"outputs":{"9":{"images":[{"filename":"x.png"}]}}}})"};

TEST_F(BenchmarkRoad, DeclineSendsNothing) {
    dialogs->will_confirm(false);
    const auto answer =
        call("start_comfyui_image_benchmark",
             {{"request", {{"port", comfy.port()}, {"checkpoint", "sd15.safetensors"}}}});
    // A refusal in the dialog comes back as a command error, and no run is recorded, as the null
    // check at the end shows.
    EXPECT_EQ(answer, Result<std::string>(fail("image_benchmark_cancelled_by_user: rendu standard "
                                               "annulé dans la boîte de dialogue système")));
    EXPECT_EQ(count("POST", "/prompt"), 0u);
    ASSERT_EQ(dialogs->confirms().size(), 1u);
    EXPECT_NE(dialogs->confirms()[0].message.find(
                  "Checkpoint : sd15.safetensors\nProtocole : 512 × 512 · 20 étapes"),
              std::string::npos);
    EXPECT_EQ(current(), nullptr);
}

// The first queue reading finds 0 prompts waiting and the second finds 2, so the second plan no
// longer matches the first. The start is refused despite the user's consent, and nothing is
// posted.
TEST_F(BenchmarkRoad, QueueBusyAtTheSecondPlan) {
    comfy.script_sequence("GET", "/prompt",
                          {{200, R"({"exec_info":{"queue_remaining":0}})"},
                           {200, R"({"exec_info":{"queue_remaining":2}})"}});
    dialogs->will_confirm(true);
    const auto answer =
        call("start_comfyui_image_benchmark",
             {{"request", {{"port", comfy.port()}, {"checkpoint", "sd15.safetensors"}}}});
    EXPECT_EQ(answer, Result<std::string>(fail(
                          "Le préflight IA Image a changé ; préparez de nouveau le benchmark.")));
    EXPECT_EQ(count("POST", "/prompt"), 0u);
}

// The receipt must carry a usable prompt id. Surrounding spaces are trimmed, while 97 characters,
// an underscore, a non-ASCII letter, a number or a missing key each turn the run into
// `workflow_rejected`.
TEST_F(BenchmarkRoad, ReceiptPromptIdTable) {
    const struct {
        std::string receipt;
        const char* status;
    } cases[] = {
        {std::string(R"({"prompt_id":"  )") + kPromptId + R"(  "})", "running"},
        {R"({"prompt_id":")" + std::string(97, 'a') + "\"}", "failed"},
        {R"({"prompt_id":"a_b"})", "failed"},
        {R"({"prompt_id":"é"})", "failed"},
        {R"({"prompt_id":42})", "failed"},
        {R"({"number":1})", "failed"},
    };
    for (const auto& c : cases) {
        comfy.script("POST", "/prompt", {200, c.receipt});
        json run = start();
        EXPECT_EQ(run["status"], c.status) << c.receipt;
        if (run["status"] == "failed") {
            EXPECT_EQ(run["failure_class"], "workflow_rejected") << c.receipt;
        } else {
            // The digest is taken after trimming: the receipt has two spaces on each side of the
            // id, yet the hash equals that of the bare id.
            EXPECT_EQ(run["prompt_id_sha256"], sha256_hex(kPromptId)) << "the trimmed id";
            // Finishes the accepted run; left active, it would make the next start in the table
            // fail. The refused receipts need no such step, as their runs have already ended.
            history({kSuccess});
            monitor();
        }
    }
}

// Once the body has been sent, an HTTP 400 is recorded in the run, with `request_body_sent` true,
// instead of being returned as a command error.
TEST_F(BenchmarkRoad, RefusedSubmissionIsAFailedRunNotAnError) {
    comfy.script("POST", "/prompt", {400, R"({"error":"bad"})"});
    const json run = start();
    EXPECT_EQ(run["status"], "failed");
    EXPECT_EQ(run["failure_class"], "submission_failed");
    EXPECT_EQ(run["summary"], "ComfyUI a refusé le workflow standard.");
    EXPECT_EQ(run["evidence"]["request_body_sent"], true);
    // With no accepted prompt there is nothing to poll, so no monitor may be spawned.
    EXPECT_FALSE(monitor);
    const auto sent = comfy.requests();
    const auto post =
        std::find_if(sent.begin(), sent.end(), [](const auto& r) { return r.method == "POST"; });
    ASSERT_NE(post, sent.end());
    const json body = json::parse(post->body);
    // The client id is built from the run id, which ties the posted workflow to this run.
    EXPECT_EQ(body["client_id"], "kelvanor-" + run["run_id"].get<std::string>());
    EXPECT_EQ(body["prompt"]["4"]["inputs"]["ckpt_name"], "sd15.safetensors");
}

// Covers how the monitor ends a run and what it counts. `history_polls` counts the replies that
// could be read: three failures and then a success give 1, four failures give 0. Three failures in
// a row are tolerated and the fourth ends the run as `history_unreachable`.
TEST_F(BenchmarkRoad, HistoryOutcomes) {
    const ComfyReply error{200, std::string(R"({")") + kPromptId +
                                    R"(":{"status":{"completed":true,"status_str":"error"}}})"};
    // A `success` status with `completed` false must keep the run waiting, so the first case takes
    // three polls: pending, this one, then the real success.
    const ComfyReply not_yet{200,
                             std::string(R"({")") + kPromptId +
                                 R"(":{"status":{"completed":false,"status_str":"success"}}})"};
    const ComfyReply down{500, "{}"};
    const struct {
        const char* name;
        std::vector<ComfyReply> replies;
        const char* status;
        json failure_class;
        unsigned polls;
    } cases[] = {
        {"pending then success", {kPending, not_yet, kSuccess}, "completed", nullptr, 3},
        {"error", {kPending, error}, "failed", "workflow_failed", 2},
        {"execution error",
         {kPending, {200, test::comfy_history_error_body(kPromptId, "KSampler", "RuntimeError")}},
         "failed",
         "workflow_execution_error",
         2},
        {"three failures then good", {down, down, down, kSuccess}, "completed", nullptr, 1},
        {"four failures", {down, down, down, down}, "failed", "history_unreachable", 0},
        {"never completing", {kPending}, "timed_out", "history_timeout", 17},
    };
    for (const auto& c : cases) {
        // Cleared so that the later check proves this start spawned its own monitor and not that
        // one is left from the previous case.
        monitor = nullptr;
        const json running = start();
        ASSERT_EQ(running["status"], "running") << c.name;
        EXPECT_EQ(running["metrics"]["total_elapsed_ms"], nullptr);
        history(c.replies);
        ASSERT_TRUE(monitor) << c.name;
        monitor();
        const json run = current();
        EXPECT_EQ(run["status"], c.status) << c.name;
        EXPECT_EQ(run["failure_class"], c.failure_class) << c.name;
        EXPECT_EQ(run["metrics"]["history_polls"], c.polls) << c.name;
        EXPECT_TRUE(run["metrics"]["total_elapsed_ms"].is_number_unsigned()) << c.name;
        EXPECT_TRUE(run["completed_at_ms"].is_number_unsigned()) << c.name;
        // Only a timeout leaves the work in doubt: the monitor stopped watching without seeing an
        // end, so ComfyUI may still be rendering.
        EXPECT_EQ(run["evidence"]["may_still_be_running"], std::string(c.status) == "timed_out")
            << c.name;
        EXPECT_EQ(run["metrics"]["performance_measured"], std::string(c.status) == "completed")
            << c.name;
    }
    EXPECT_EQ(count("GET", "/history"), 0u) << "only the run's own prompt is ever read";
}

// ComfyUI answers a failed execution with `completed` false: the run ends at
// that poll with ComfyUI's reason, long before the time limit, and the
// summary keeps the type names but nothing else of the error.
TEST_F(BenchmarkRoad, ExecutionErrorEndsTheRunWithItsReason) {
    const std::string reported = std::string(R"({")") + kPromptId +
                                 R"(":{"status":{"completed":false,"status_str":"error"}}})";
    // Each name is kept or dropped on its own. A node type containing slashes is dropped while its
    // exception stays, an exception name of 81 characters is dropped while its node stays, and
    // with neither name the parentheses disappear too.
    const struct {
        std::string body;
        std::string summary;
    } cases[] = {
        {test::comfy_history_error_body(kPromptId, "KSampler", "torch.OutOfMemoryError"),
         "ComfyUI a signalé une erreur d'exécution (nœud KSampler, exception "
         "torch.OutOfMemoryError). Aucun résultat brut n'est exporté."},
        {test::comfy_history_error_body(kPromptId, "/home/ada/nodes/Evil", "ValueError"),
         "ComfyUI a signalé une erreur d'exécution (exception ValueError). Aucun résultat brut "
         "n'est exporté."},
        {test::comfy_history_error_body(kPromptId, "VAEDecode", std::string(81, 'E')),
         "ComfyUI a signalé une erreur d'exécution (nœud VAEDecode). Aucun résultat brut n'est "
         "exporté."},
        {reported, "ComfyUI a signalé une erreur d'exécution. Aucun résultat brut n'est exporté."},
    };
    for (const auto& c : cases) {
        monitor = nullptr;
        start();
        // A single reply is enough, because the first poll must already end the run.
        history({ComfyReply{200, c.body}});
        ASSERT_TRUE(monitor);
        monitor();
        const json run = current();
        EXPECT_EQ(run["status"], "failed");
        EXPECT_EQ(run["headline"], "Rendu standard non mesuré");
        EXPECT_EQ(run["summary"], c.summary);
        EXPECT_EQ(run["metrics"]["history_polls"], 1u) << "ended at the first poll that said so";
        EXPECT_EQ(run["metrics"]["performance_measured"], false);
        EXPECT_EQ(run["evidence"]["may_still_be_running"], false);
    }
}

TEST_F(BenchmarkRoad, CancelRules) {
    // Unknown id, then a run still waiting for its receipt.
    EXPECT_EQ(call("cancel_pending_comfyui_image_benchmark", {{"runId", "img-1-00"}}),
              Result<std::string>(fail("Benchmark IA Image introuvable.")));
    // Inserts a run directly in the `submitting` state, a stage that a start through the command
    // has already left by the time it answers.
    ASSERT_TRUE(
        state->start({{{"run_id", "img-1-aa"}, {"status", "submitting"}}, std::nullopt, 8188}));
    EXPECT_EQ(call("cancel_pending_comfyui_image_benchmark", {{"runId", "img-1-aa"}}),
              Result<std::string>(fail("Le rendu n'a pas encore reçu son identifiant ComfyUI.")));
    // A second start while that run is active registers nothing.
    dialogs->will_confirm(true);
    EXPECT_EQ(call("start_comfyui_image_benchmark",
                   {{"request", {{"port", comfy.port()}, {"checkpoint", "sd15.safetensors"}}}}),
              Result<std::string>(fail("Un benchmark IA Image est déjà actif.")));
    EXPECT_EQ(count("POST", "/prompt"), 0u);
    // Ends the inserted run so that it no longer counts as active; otherwise the start below would
    // be refused like the one above.
    ASSERT_TRUE(state->update("img-1-aa",
                              [](ImageBenchmarkRun& run) { run.run_record["status"] = "failed"; }));

    // Cancel while running, then the prompt still completes.
    const json running = start();
    const std::string run_id = running["run_id"];
    comfy.script("POST", "/queue", {200, "{}"});
    const auto cancelled = call("cancel_pending_comfyui_image_benchmark", {{"runId", run_id}});
    ASSERT_TRUE(cancelled) << cancelled.error();
    // Cancelling asks ComfyUI to drop the prompt from its queue but doesn't prove that it stopped,
    // hence `cancel_requested` with `may_still_be_running` true.
    EXPECT_EQ(json::parse(*cancelled)["status"], "cancel_requested");
    EXPECT_EQ(json::parse(*cancelled)["evidence"]["may_still_be_running"], true);
    const auto sent = comfy.requests();
    const auto queue =
        std::find_if(sent.begin(), sent.end(), [](const auto& r) { return r.path == "/queue"; });
    ASSERT_NE(queue, sent.end());
    EXPECT_EQ(json::parse(queue->body),
              json::parse(std::string(R"({"delete":[")") + kPromptId + "\"]}"));
    // The monitor keeps polling after a cancel request, and a prompt that finishes anyway ends as
    // `completed`, not as cancelled.
    history({kPending, kSuccess});
    monitor();
    EXPECT_EQ(current()["status"], "completed");

    // A terminal run is answered as it is, and nothing is sent.
    const std::size_t removals = count("POST", "/queue");
    const auto again = call("cancel_pending_comfyui_image_benchmark", {{"runId", run_id}});
    ASSERT_TRUE(again);
    EXPECT_EQ(json::parse(*again)["status"], "completed");
    EXPECT_EQ(count("POST", "/queue"), removals);
    // Reading an unknown run gives `null`, whereas cancelling an unknown run is an error.
    EXPECT_EQ(call("get_comfyui_image_benchmark", {{"runId", "img-other"}}),
              Result<std::string>("null"));
}

// Works on the raw text, because key order and number forms such as `7.0` are part of what is
// checked and parsing could hide them.
TEST_F(BenchmarkRoad, RunDocumentKeepsItsFieldOrder) {
    const json run = start();
    const std::string text = *call("get_comfyui_image_benchmark", {{"runId", run["run_id"]}});
    EXPECT_TRUE(text.starts_with(
        R"({"schema_version":"kelvanor.comfyui_image_benchmark_run.v1","run_id":"img-)"));
    EXPECT_NE(text.find(R"(,"status":"running","headline":"Rendu standard en cours",)"),
              std::string::npos);
    EXPECT_NE(
        text.find(
            R"("protocol":{"id":"kelvanor-comfyui-txt2img-512-v1","width":512,"height":512,"steps":20,"cfg":7.0,)"),
        std::string::npos);
    EXPECT_NE(
        text.find(
            R"("metrics":{"total_elapsed_ms":null,"history_polls":0,"queue_was_empty":true,)"),
        std::string::npos);
    EXPECT_TRUE(text.ends_with(
        R"("preview_may_exist_in_comfyui_temp":true,"may_still_be_running":false},"failure_class":null})"));
    // The raw prompt id must not appear anywhere in the published document; its SHA-256 digest
    // stands in for it.
    EXPECT_EQ(text.find(kPromptId), std::string::npos)
        << "only the prompt id's digest is published";
    EXPECT_TRUE(
        std::regex_match(run["run_id"].get<std::string>(), std::regex("img-[0-9]+-[0-9a-f]{16}")));
    // Recomputed from the workflow text for the same checkpoint, so any change to that text
    // changes the digest with it.
    EXPECT_EQ(run["workflow_sha256"], sha256_hex(standard_workflow_text("sd15.safetensors")));
    EXPECT_EQ(run["prompt_id_sha256"], sha256_hex(kPromptId));
}

} // namespace
} // namespace kelvanor
