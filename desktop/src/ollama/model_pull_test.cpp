#include "ollama/model_pull.hpp"

#include "ollama/ollama_test_fakes.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <future>
#include <thread>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using test::EventRecorder;
using test::FakeOllamaPath;

// Polls every 20 ms in place of the default 350, so the end of a short tool is noticed sooner; the
// other timings keep their defaults.
PullTiming quick_timing() {
    PullTiming timing;
    timing.poll = 20ms;
    return timing;
}

std::vector<std::string> streams_of(const std::vector<json>& events) {
    std::vector<std::string> out;
    for (const auto& e : events)
        out.push_back(e.at("stream").get<std::string>());
    return out;
}

// Waits, with a generous bound, until `done` holds.
template <class F> bool eventually(F done) {
    // 1000 tries with 10 ms between them give about 10 seconds before the condition counts as
    // failed.
    for (int i = 0; i < 1000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

bool process_gone(int pid) {
    // Signal 0 delivers nothing and only asks whether the process can be signalled.
    if (::kill(pid, 0) != 0)
        return true;
    // The first three fields are the pid, the name in parentheses and the state letter. If the
    // process vanishes before the file is opened, `state` stays empty and the answer is false; a
    // caller polling through eventually then learns it on the next try.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pid_field, name, state;
    stat >> pid_field >> name >> state;
    return state == "Z"; // ended, waiting for its new parent to reap it
}

TEST(PullTimeLimit, BoundedToOneMinuteAndTwoHours) {
    EXPECT_EQ(pull_time_limit(std::nullopt), 1800s);
    // Zero is a given value, not an absent one: it is raised to 60 and does not get the default of
    // 1800.
    EXPECT_EQ(pull_time_limit(0), 60s);
    EXPECT_EQ(pull_time_limit(59), 60s);
    EXPECT_EQ(pull_time_limit(61), 61s);
    EXPECT_EQ(pull_time_limit(100000), 7200s);
}

TEST(ModelPull, SuccessfulPullSendsEventsInOrder) {
    FakeOllamaPath fake;
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;

    // Every progress line passes here; their pace has its own test below.
    PullTiming timing = quick_timing();
    timing.progress_interval = 0ms;
    auto result =
        install_ollama_model(app, installs, {"  good  ", std::nullopt, std::nullopt}, timing);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->success);
    EXPECT_EQ(result->model, "good");
    EXPECT_EQ(result->error, std::nullopt);
    EXPECT_GT(result->created_at_ms, 0u);
    // The key is the runtime's label, "::" and the trimmed name; it must be free again when the
    // pull returns, or the model could not be pulled a second time.
    EXPECT_FALSE(installs.contains("ollama::good"));

    const auto events = recorder.events();
    // Asserted before front() and back() are used, since both need a list that is not empty.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().at("stream"), "cmd");
    EXPECT_EQ(events.front().at("message"), "ollama pull good");
    EXPECT_EQ(events.back(), (json{{"model", "good"},
                                   {"stream", "ok"},
                                   {"message", "Installation terminée."},
                                   {"done", true},
                                   {"success", true}}));
    // The redraw shown twice in a row is sent once; the line without a step
    // word is not sent; stderr lines carry the same stream label.
    std::vector<std::string> progress;
    // Walks what lies between the command line and the final event. Writing i + 1 < size() in
    // place of i < size() - 1 avoids the unsigned wrap on an empty list.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        EXPECT_EQ(events[i].at("stream"), "ollama");
        EXPECT_EQ(events[i].at("model"), "good");
        progress.push_back(events[i].at("message").get<std::string>());
    }
    // Standard error is a separate stream, so the place of its one line among the others is not
    // relied on: it is taken out before the order is compared and looked for by itself afterwards.
    std::vector<std::string> stdout_lines;
    for (const auto& line : progress)
        if (line != "verifying sha256 digest")
            stdout_lines.push_back(line);
    EXPECT_EQ(stdout_lines,
              (std::vector<std::string>{
                  "pulling manifest", "pulling 8eeb52dfb3bb... 10% \xe2\x96\x88 0.4 GB/4.7 GB",
                  "pulling 8eeb52dfb3bb... 100% \xe2\x96\x88\xe2\x96\x88 4.7 GB",
                  "writing manifest", "success"}));
    EXPECT_TRUE(recorder.saw("ollama", "verifying sha256 digest"));
    // The preview is the raw start of standard output, codes included.
    EXPECT_TRUE(result->output_preview.starts_with("\x1b[?25lpulling manifest"));
}

TEST(ModelPull, FailingToolGivesItsErrorText) {
    FakeOllamaPath fake;
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;
    auto result =
        install_ollama_model(app, installs, {"broken", std::nullopt, std::nullopt}, quick_timing());
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(result->success);
    // The error comes from standard error and the preview from standard output, so neither text
    // may appear in the other's field.
    EXPECT_EQ(result->error, "Error: pull model manifest: file does not exist");
    EXPECT_EQ(result->output_preview, "pulling manifest");
    const auto events = recorder.events();
    EXPECT_EQ(events.back().at("stream"), "erreur");
    EXPECT_EQ(events.back().at("message"), "Installation incomplète.");
    EXPECT_EQ(events.back().at("done"), true);
}

TEST(ModelPull, LongOutputPreviewsTheStartOfTheKeptTail) {
    FakeOllamaPath fake;
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;
    auto result =
        install_ollama_model(app, installs, {"chatty", std::nullopt, std::nullopt}, quick_timing());
    ASSERT_TRUE(result) << result.error();
    // Rebuilds the expected output: 100 numbers, each padded to 50 characters, 5000 in all. The
    // expected preview starts at 1000, so the tail keeps the last 4000 characters, and its first
    // 900 are the numbers 20 to 37.
    std::string printed;
    for (int i = 0; i < 100; ++i) {
        std::string n = std::to_string(i);
        printed += std::string(50 - n.size(), '0') + n;
    }
    EXPECT_EQ(result->output_preview, printed.substr(1000, 900));
    // The digits are no progress lines, so nothing is sent between the command and the final
    // event, though the preview still holds them.
    EXPECT_EQ(streams_of(recorder.events()), (std::vector<std::string>{"cmd", "ok"}));
}

TEST(ModelPull, RefusedNamesStartNothing) {
    FakeOllamaPath fake;
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;
    // The first two names would look like options on the tool's command line. The last is only
    // blanks and gets the text for a missing name, because it is empty once trimmed.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"-rf", "Nom de modèle Ollama invalide."},
             {"--insecure", "Nom de modèle Ollama invalide."},
             {"llama3;rm", "Nom de modèle Ollama invalide."},
             {"   ", "Modèle Ollama requis."}}) {
        auto result = install_ollama_model(app, installs, {name, std::nullopt, std::nullopt});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), text);
    }
    // The name is checked before the key is reserved and before the command event, so a refusal
    // leaves no trace on the page.
    EXPECT_TRUE(recorder.events().empty());
    EXPECT_FALSE(fake.tool_was_called());
}

TEST(ModelPull, MissingToolIsReportedAsAResult) {
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;
    const char* path = std::getenv("PATH");
    // Copied into a string before PATH is changed, because the pointer from getenv may not survive
    // a setenv.
    const std::string saved = path ? path : "";
    ::setenv("PATH", "/nonexistent-kelvanor", 1);
    // No assertion stands between the two setenv calls: a failing ASSERT leaves the test at once,
    // and PATH would stay changed for the tests after it.
    auto result = install_ollama_model(app, installs, {"good", std::nullopt, std::nullopt});
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(result->success);
    ASSERT_TRUE(result->error);
    EXPECT_TRUE(result->error->starts_with("Impossible de lancer Ollama: ")) << *result->error;
    // The command event goes out before the child is started, so the console shows what was tried
    // even when the tool is not found.
    EXPECT_EQ(streams_of(recorder.events()), (std::vector<std::string>{"cmd", "erreur"}));
    EXPECT_FALSE(installs.contains("ollama::good"));
}

TEST(ModelPull, TimeLimitKillsTheWholeGroup) {
    FakeOllamaPath fake;
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;
    PullTiming timing = quick_timing();
    // Takes the place of the 3600 seconds asked for below, which would otherwise lie within the
    // bounds and be used as they are. With a heartbeat of 200 ms, several notices fit into this
    // one second.
    timing.limit = 1s;
    timing.heartbeat = 200ms;
    auto result = install_ollama_model(app, installs, {"slow", 3600, std::nullopt}, timing);
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->error, "Installation stoppée après 1 secondes.");

    const auto events = recorder.events();
    const auto streams = streams_of(events);
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(streams.front(), "cmd");
    EXPECT_NE(std::find(streams.begin(), streams.end(), "info"), streams.end());
    // The notice is sent in the tick that asks for the stop, so it stands just before the final
    // event, which follows once the wait is over.
    EXPECT_EQ(events[events.size() - 2].at("message"),
              "Temps limite atteint après 1 secondes. Arrêt du téléchargement.");
    EXPECT_EQ(events.back().at("message"), "Installation incomplète.");
    EXPECT_EQ(events.back().at("done"), true);
    for (int pid : fake.started_pids())
        EXPECT_TRUE(eventually([&] { return process_gone(pid); })) << pid;
}

TEST(ModelPull, CancelEndsThePullAndRefusesADoubleStart) {
    FakeOllamaPath fake;
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;

    // The same model may be pulled by both runtimes at once, because the label makes their keys
    // differ: "ollama::slow" and "ollama-wsl::slow".
    auto native = std::async(std::launch::async, [&] {
        return install_ollama_model(app, installs, {"slow", std::nullopt, std::nullopt},
                                    quick_timing());
    });
    auto wsl = std::async(std::launch::async, [&] {
        return install_ollama_model(app, installs, {"slow", std::nullopt, "wsl"}, quick_timing());
    });
    // A pull reserves its key before it starts its child, so two recorded pids mean that both keys
    // are taken. Without this wait the double start or the cancel could run before either pull was
    // registered.
    ASSERT_TRUE(eventually([&] { return fake.started_pids().size() == 2; }));

    // A second pull of a model already being pulled is refused outright.
    auto again = install_ollama_model(app, installs, {"slow", std::nullopt, std::nullopt});
    // The refusal is an error string, not a result with success false, and it comes before an
    // event is sent.
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Le modèle slow est déjà en cours d'installation.");

    // The native pull goes first, the WSL pull on the second cancel.
    auto first = cancel_ollama_install(app, installs, " slow ");
    ASSERT_TRUE(first) << first.error();
    EXPECT_TRUE(first->cancelled);
    EXPECT_EQ(first->message, "Annulation demandée. Ollama arrête le téléchargement.");
    // get() returns only when the native pull has returned and given up its key. Without it the
    // second cancel could still meet the native pull and leave the WSL one running.
    auto native_result = native.get();
    ASSERT_TRUE(native_result) << native_result.error();
    EXPECT_FALSE(native_result->success);
    // The first cancel must take one pull only, so the other runtime's key is still held.
    EXPECT_TRUE(installs.contains("ollama-wsl::slow"));

    auto second = cancel_ollama_install(app, installs, "slow");
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->cancelled);
    auto wsl_result = wsl.get();
    ASSERT_TRUE(wsl_result) << wsl_result.error();
    EXPECT_FALSE(wsl_result->success);

    // Having nothing to cancel is no error: the call succeeds with cancelled false, and the page
    // is told as well.
    auto none = cancel_ollama_install(app, installs, "slow");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->cancelled);
    EXPECT_EQ(none->message, "Aucun téléchargement actif pour ce modèle.");

    EXPECT_TRUE(recorder.saw("alerte", "Annulation demandée. Ollama arrête le téléchargement."));
    EXPECT_TRUE(recorder.saw("alerte", "Aucun téléchargement actif pour ce modèle."));
    EXPECT_TRUE(recorder.saw("cmd", "ollama-wsl pull slow"));
    // Each pull ended with the incomplete notice, and their sleepers are gone.
    int incomplete = 0;
    // Each match adds 1, as a bool converts to int. The refused double start sends no event, so
    // exactly the two real pulls are counted.
    for (const auto& e : recorder.events())
        incomplete += e.at("message") == "Installation incomplète." && e.at("done") == true;
    EXPECT_EQ(incomplete, 2);
    for (int pid : fake.started_pids())
        EXPECT_TRUE(eventually([&] { return process_gone(pid); })) << pid;
}

TEST(ModelPull, CancelRefusesABrokenRegistryAndBadNames) {
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;
    // The name is checked before the registry is asked, so this refusal does not depend on the
    // registry's state.
    auto bad = cancel_ollama_install(app, installs, "-x");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Nom de modèle Ollama invalide.");
    installs.mark_broken();
    auto broken = cancel_ollama_install(app, installs, "m");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "Registre d'installation indisponible.");
    // Both refusals return before the cancel's event is sent, so the page hears of neither; the
    // caller gets the text.
    EXPECT_TRUE(recorder.events().empty());
}

TEST(ModelPull, BrokenRegistryStillPullsUntracked) {
    FakeOllamaPath fake;
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;
    // A pull and a cancel treat a broken registry differently: reserve still lets the pull go on,
    // while cancel answers with an error. A download is thus not blocked by lost bookkeeping, but
    // it cannot be cancelled through the registry.
    installs.mark_broken();
    auto result =
        install_ollama_model(app, installs, {"good", std::nullopt, std::nullopt}, quick_timing());
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->success);
    EXPECT_EQ(recorder.events().back().at("stream"), "ok");
}

TEST(ModelPull, AFloodOfProgressLinesReachesThePageCoalesced) {
    // 20,000 redraws of one layer. With the pull's clock held still no
    // interval ever passes: the first line goes at once, and what waits is
    // bounded and goes with the final event, whatever the speed of the
    // machine running the test.
    FakeOllamaPath fake("ollama_flood.sh");
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;
    PullTiming timing = quick_timing();
    const auto frozen = std::chrono::steady_clock::now();
    // The time limit and the heartbeat read this clock too, so neither can come due here, and no
    // notice adds to the events counted below.
    timing.now = [frozen] { return frozen; };
    auto result =
        install_ollama_model(app, installs, {"flood", std::nullopt, std::nullopt}, timing);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->success);

    const auto events = recorder.events();
    ASSERT_GE(events.size(), 4u);
    // The 3 are the command, the first progress line, sent at once, and the final event; the rest
    // is what the sender may hold back, so the bound does not grow with the 20,000 lines.
    EXPECT_LE(events.size(), 3 + PullProgressEvents::kMaxWaiting);
    EXPECT_EQ(events.front().at("stream"), "cmd");
    // The layer's last redraw and the tool's last line reach the console.
    bool last_redraw = false;
    for (const auto& e : events)
        last_redraw = last_redraw || e.at("message") == "pulling 8eeb52dfb3bb... 20000/20000";
    EXPECT_TRUE(last_redraw);
    // What was waiting is sent before the final event, so the tool's last line comes just ahead of
    // it.
    EXPECT_EQ(events[events.size() - 2].at("message"), "success");
    EXPECT_EQ(events.back().at("stream"), "ok");
}

TEST(ModelPull, AGrandchildHoldingThePipeDoesNotHoldThePull) {
    FakeOllamaPath fake;
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;
    // Timed with the real clock, not through PullTiming. The 20 s bound leaves room for a slow
    // machine yet stays below the holder's 30 s, so a pull that waited for the pipe to close would
    // fail the test.
    const auto start = std::chrono::steady_clock::now();
    auto result =
        install_ollama_model(app, installs, {"holder", std::nullopt, std::nullopt}, quick_timing());
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->success);
    // The holder sleeps for 30 s; the pull answers long before that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_EQ(recorder.events().back().at("stream"), "ok");
}

TEST(ModelPull, NothingOfTheToolsGroupOutlivesThePull) {
    FakeOllamaPath fake("ollama_fork_exit.sh");
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    ActiveInstalls installs;
    // The tool itself succeeds here, so the group has to be cleared after an ordinary exit too,
    // not just after a limit or a cancel.
    auto result =
        install_ollama_model(app, installs, {"orphan", std::nullopt, std::nullopt}, quick_timing());
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->success);
    // Makes sure that a group was recorded; otherwise an empty list of survivors would prove
    // nothing.
    ASSERT_EQ(fake.started_groups().size(), 1u);
    // Checked once, without eventually: the group must already be gone when the pull returns.
    EXPECT_EQ(fake.group_survivors(), std::vector<int>{});
}

} // namespace
} // namespace kelvanor
