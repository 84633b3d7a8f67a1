#include "ollama/pull_progress_events.hpp"

#include "core/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using Clock = PullProgressEvents::Clock;

struct Step {
    int at_ms;
    enum { line, tick, other } what;
    std::string text;
};

struct PacingCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> delivered;
};

TEST(PullProgressEvents, ProgressPassesOncePerIntervalLatestLineWinning) {
    const PacingCase cases[] = {
        {"first line at once, a burst keeps only its latest line for the next tick",
         {{0, Step::line, "a"},
          {10, Step::line, "b"},
          {20, Step::line, "c"},
          {50, Step::tick, ""},
          {100, Step::tick, ""},
          {150, Step::tick, ""}},
         {"a", "c"}},
        {"a line after the interval passes at once",
         {{0, Step::line, "a"}, {150, Step::line, "b"}},
         {"a", "b"}},
        {"a newer line replaces the waiting one",
         {{0, Step::line, "a"},
          {10, Step::line, "b"},
          {120, Step::line, "c"},
          {130, Step::tick, ""}},
         {"a", "c"}},
        {"another event sends the waiting line first, then itself",
         {{0, Step::line, "a"}, {10, Step::line, "b"}, {20, Step::other, "notice"}},
         {"a", "b", "notice"}},
        {"other events are never held back",
         {{0, Step::other, "cmd"},
          {0, Step::other, "info"},
          {0, Step::line, "a"},
          {1, Step::other, "erreur"}},
         {"cmd", "info", "a", "erreur"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> delivered;
        Clock::time_point now{};
        PullProgressEvents events(
            [&](std::string_view, const json& payload) {
                delivered.push_back(payload.at("message").get<std::string>());
            },
            "m", [&] { return now; });
        for (const auto& step : c.steps) {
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

TEST(PullProgressEvents, EventsKeepTheirKindAndStage) {
    std::vector<json> delivered;
    Clock::time_point now{};
    PullProgressEvents events(
        [&](std::string_view, const json& payload) { delivered.push_back(payload); }, "llama3",
        [&] { return now; });
    events.progress("pulling 1%");
    events.progress("pulling 2%");
    events.send(ProgressKind::ok, "Installation terminée.", ProgressStage::succeeded);
    ASSERT_EQ(delivered.size(), 3u);
    EXPECT_EQ(delivered[1], json::parse(R"({"model":"llama3","stream":"ollama",
        "message":"pulling 2%","done":false,"success":false})"));
    EXPECT_EQ(delivered[2], json::parse(R"({"model":"llama3","stream":"ok",
        "message":"Installation terminée.","done":true,"success":true})"));
}

} // namespace
} // namespace kelvanor
