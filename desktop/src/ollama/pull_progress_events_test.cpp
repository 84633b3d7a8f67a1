/*
 * Checks the folding keys, then the timing, order and content of the delivered events, without
 * sleeping. Each PullProgressEvents gets a clock lambda that returns a local variable, and an
 * emitter lambda that parses the JSON payload and records it. Time therefore moves only when a
 * test changes that variable. Both lambdas capture by reference, so the locals are declared before
 * the object that uses them.
 */
#include "ollama/pull_progress_events.hpp"

#include "core/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvanor {
namespace {

using Clock = PullProgressEvents::Clock;

TEST(ProgressFoldKey, RedrawsOfOneStepShareTheirKey) {
    const std::pair<const char*, const char*> cases[] = {
        {"pulling manifest", "pulling manifest"},
        {"Pulling Manifest", "pulling manifest"},
        {"pulling 8eeb52dfb3bb... 10% 0.4 GB/4.7 GB", "pulling 8eeb52dfb3bb"},
        {"pulling 8eeb52dfb3bb... 100% 4.7 GB", "pulling 8eeb52dfb3bb"},
        {"verifying sha256 digest", "verifying sha256 digest"},
        {"writing manifest", "writing manifest"},
        {"removing any unused layers", "removing any unused layers"},
        // A layer digest cut short by a read boundary names no step.
        {"pulling 8eeb5", ""},
        {"pullingmanifest", ""},
        {"success", ""},
        {"Error: pull model manifest: file does not exist", ""},
    };
    for (const auto& [line, key] : cases)
        EXPECT_EQ(progress_fold_key(line), key) << line;
}

// One call on the test's clock: line goes to progress(), tick to tick(), and other to send() as an
// info event.
struct Step {
    // Counted from the clock's epoch, not from the step before.
    int at_ms;
    enum { line, tick, other } what;
    std::string text;
};

TEST(PullProgressEvents, ProgressGoesOutOncePerIntervalWithEachStepsLatestLine) {
    const std::string a1 = "pulling aaaaaaaa 1%", a2 = "pulling aaaaaaaa 2%",
                      a3 = "pulling aaaaaaaa 3%", b1 = "pulling bbbbbbbb 1%";
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The message texts in order of arrival; kind and stage are not compared here.
        std::vector<std::string> delivered;
    };
    // In the first case a1 opens a round at 0 ms. a2 and a3 share the key "pulling aaaaaaaa", so
    // a3 replaces a2 while both wait. The tick at 50 comes too early, the one at 100 meets the 100
    // ms interval exactly and sends a3, and the one at 150 finds nothing waiting. In the third
    // case a2 takes over a1's place, which is why it is delivered ahead of b1.
    const Case cases[] = {
        {"first line at once, a burst of redraws waits for the next round as its latest line",
         {{0, Step::line, a1},
          {10, Step::line, a2},
          {20, Step::line, a3},
          {50, Step::tick, ""},
          {100, Step::tick, ""},
          {150, Step::tick, ""}},
         {a1, a3}},
        {"a line after the interval goes at once",
         {{0, Step::line, a1}, {150, Step::line, a2}},
         {a1, a2}},
        {"the steps of a round keep their order, each with its latest line",
         {{0, Step::line, "pulling manifest"},
          {10, Step::line, a1},
          {20, Step::line, b1},
          {30, Step::line, a2},
          {40, Step::line, "verifying sha256 digest"},
          {50, Step::line, "success"},
          {120, Step::tick, ""}},
         {"pulling manifest", a2, b1, "verifying sha256 digest", "success"}},
        {"another event sends the waiting lines first, then itself",
         {{0, Step::line, a1}, {10, Step::line, a2}, {20, Step::other, "notice"}},
         {a1, a2, "notice"}},
        {"other events are never held back",
         {{0, Step::other, "cmd"},
          {0, Step::other, "info"},
          {0, Step::line, a1},
          {1, Step::other, "erreur"}},
         {"cmd", "info", a1, "erreur"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> delivered;
        Clock::time_point now{};
        PullProgressEvents events(
            [&](std::string_view, std::string payload) {
                delivered.push_back(json::parse(payload).at("message").get<std::string>());
            },
            "m", [&] { return now; });
        for (const auto& step : c.steps) {
            // Set before the call, since the object reads its clock during it.
            now = Clock::time_point{} + std::chrono::milliseconds(step.at_ms);
            if (step.what == Step::line)
                events.progress(step.text);
            else if (step.what == Step::tick)
                events.tick();
            else
                events.send(ProgressKind::info, step.text);
        }
        EXPECT_EQ(delivered, c.delivered);
    }
}

TEST(PullProgressEvents, LinesOfNoKnownStepWaitInABoundedList) {
    std::vector<std::string> delivered;
    // With time standing still the interval never passes again after the first round, so only
    // send() can empty the list.
    const Clock::time_point frozen{};
    PullProgressEvents events(
        [&](std::string_view, std::string payload) {
            delivered.push_back(json::parse(payload).at("message").get<std::string>());
        },
        "m", [&] { return frozen; });
    for (int i = 0; i < 1000; ++i)
        events.progress("download " + std::to_string(i));
    events.send(ProgressKind::ok, "fin", ProgressStage::succeeded);
    // "download 0" leaves at once, 1 to 8 fill the eight places, and 9 to 999 each overwrite the
    // last one. What remains is 1 to 7 and 999, then "fin": 1 + 8 + 1 = 10 events.
    ASSERT_EQ(delivered.size(), 1 + PullProgressEvents::kMaxWaiting + 1);
    EXPECT_EQ(delivered.front(), "download 0");
    EXPECT_EQ(delivered[delivered.size() - 2], "download 999");
    EXPECT_EQ(delivered.back(), "fin");
}

TEST(PullProgressEvents, EventsKeepTheirKindAndStage) {
    std::vector<json> delivered;
    const Clock::time_point frozen{};
    PullProgressEvents events(
        [&](std::string_view, std::string payload) { delivered.push_back(json::parse(payload)); },
        "llama3", [&] { return frozen; });
    // Opens the first round; the next line has to wait, and send() pushes it out ahead of its own
    // event.
    events.progress("pulling 0123456789ab 1%");
    events.progress("pulling 0123456789ab 2%");
    events.send(ProgressKind::ok, "Installation terminée.", ProgressStage::succeeded);
    ASSERT_EQ(delivered.size(), 3u);
    // The whole object is compared, so an added or renamed field fails too. Kind output appears as
    // stream "ollama", and the running stage leaves both flags false.
    EXPECT_EQ(delivered[1], json::parse(R"({"model":"llama3","stream":"ollama",
        "message":"pulling 0123456789ab 2%","done":false,"success":false})"));
    // The succeeded stage sets both done and success.
    EXPECT_EQ(delivered[2], json::parse(R"({"model":"llama3","stream":"ok",
        "message":"Installation terminée.","done":true,"success":true})"));
}

} // namespace
} // namespace kelvanor
