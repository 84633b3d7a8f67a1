/*
 * Checks model removal against fake tools placed on the PATH, with a recorder collecting the
 * progress events. The table test compares the returned record and the two events for several
 * endings of the tool. The remaining tests cover the time limit's bounds, processes left behind by
 * the tool, and the two cases that return an error instead of a record.
 */
#include "ollama/model_removal.hpp"

#include "ollama/ollama_test_fakes.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using namespace std::chrono_literals;
using test::EventRecorder;
using test::FakeOllamaPath;

TEST(RemovalTimeLimit, BoundedToTenSecondsAndTenMinutes) {
    // An absent value takes the default and skips the clamp, while a written 0 is raised to the
    // lower bound.
    EXPECT_EQ(removal_time_limit(std::nullopt), 120s);
    EXPECT_EQ(removal_time_limit(0), 10s);
    EXPECT_EQ(removal_time_limit(10), 10s);
    EXPECT_EQ(removal_time_limit(11), 11s);
    EXPECT_EQ(removal_time_limit(601), 600s);
}

TEST(ModelRemoval, OutcomesOfTheTool) {
    // `limit` replaces the request's own limit, which cannot go below 10 s; the slow case uses it
    // to stop after 1 s. `error` tells an absent error from an empty one, as a silent failure
    // yields "".
    struct Case {
        const char* name;
        RemoveModelRequest request;
        std::optional<std::chrono::milliseconds> limit;
        bool success;
        std::string cmd;
        std::optional<std::string> error;
        std::string preview;
    };
    // The first name is padded with spaces to show that the trimmed form is what reaches the
    // command line and the messages.
    const std::vector<Case> cases = {
        {"removed",
         {" llama3:8b ", std::nullopt, std::nullopt},
         std::nullopt,
         true,
         "ollama rm llama3:8b",
         std::nullopt,
         "llama3:8b supprimé."},
        {"removed_in_wsl",
         {"llama3", std::nullopt, "wsl"},
         std::nullopt,
         true,
         "ollama-wsl rm llama3",
         std::nullopt,
         "llama3 supprimé."},
        {"unknown_model",
         {"missing", std::nullopt, std::nullopt},
         std::nullopt,
         false,
         "ollama rm missing",
         "Error: model 'missing' not found",
         "Error: model 'missing' not found"},
        {"failure_without_text",
         {"quiet-fail", std::nullopt, std::nullopt},
         std::nullopt,
         false,
         "ollama rm quiet-fail",
         "",
         ""},
        {"time_limit",
         {"slow", std::nullopt, std::nullopt},
         1s,
         false,
         "ollama rm slow",
         "Suppression stoppée après 1 secondes.",
         "Suppression stoppée après 1 secondes."},
    };
    // The fake tool and the recorder are made anew for each case, so the event count below belongs
    // to one removal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeOllamaPath fake;
        EventRecorder recorder;
        AppHandle app{{}, nullptr, recorder.emitter()};
        auto result = delete_ollama_model(app, c.request, c.limit);
        // Even a failed or stopped removal must come back as a value; the failure shows in its
        // fields.
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(result->success, c.success);
        EXPECT_EQ(result->error, c.error);
        EXPECT_EQ(result->output_preview, c.preview);
        const auto events = recorder.events();
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].at("stream"), "cmd");
        EXPECT_EQ(events[0].at("message"), c.cmd);
        EXPECT_EQ(events[1].at("stream"), c.success ? "ok" : "erreur");
        EXPECT_EQ(events[1].at("message"),
                  c.success ? "Modèle supprimé." : "Suppression incomplète.");
        // The closing event is marked done on failure too, so a listener waiting for the end is
        // released either way.
        EXPECT_EQ(events[1].at("done"), true);
    }
}

// The script exits while a process it forked may still be running. One group must have been
// started, and none of its members may remain once the call has returned.
TEST(ModelRemoval, NothingOfTheToolsGroupOutlivesTheRemoval) {
    FakeOllamaPath fake("ollama_fork_exit.sh");
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    auto result = delete_ollama_model(app, {"orphan", std::nullopt, std::nullopt});
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->success);
    ASSERT_EQ(fake.started_groups().size(), 1u);
    EXPECT_EQ(fake.group_survivors(), std::vector<int>{});
}

TEST(ModelRemoval, RefusedNameAndMissingTool) {
    EventRecorder recorder;
    AppHandle app{{}, nullptr, recorder.emitter()};
    auto refused = delete_ollama_model(app, {"-all", std::nullopt, std::nullopt});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Nom de modèle Ollama invalide.");
    // The name is refused before the command line is announced, so nothing has been recorded yet.
    EXPECT_TRUE(recorder.events().empty());

    const char* path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned. PATH is put back
    // before the assertions, since a failing ASSERT leaves the test at once.
    const std::string saved = path ? path : "";
    ::setenv("PATH", "/nonexistent-kelvanor", 1);
    auto missing = delete_ollama_model(app, {"llama3", std::nullopt, std::nullopt});
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("Impossible de lancer Suppression ollama: "))
        << missing.error();
    // The recorder is shared with the refused call above, which added nothing, so this event comes
    // from the missing tool.
    ASSERT_EQ(recorder.events().size(), 1u); // only the command line
    EXPECT_EQ(recorder.events()[0].at("stream"), "cmd");
}

} // namespace
} // namespace kelvanor
