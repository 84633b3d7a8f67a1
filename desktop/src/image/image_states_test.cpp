/*
 * Drives the benchmark slot and the download slot directly, with no benchmark or transfer behind
 * them. The tests play the worker: they register a record with start, move its status on through
 * update, and read the result back with get, current or cancel. Each slot holds one run, so most
 * steps depend on the status left by the step before. Refusals are compared with their full French
 * text, so a wording change fails here.
 */
#include "image/image_states.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Only the id and the status, which is enough for the slot rules checked here.
json record(const std::string& id, const std::string& status) {
    return json{{"run_id", id}, {"status", status}};
}

TEST(ImageBenchmarkState, OneRunAtATimeAndAFinishedRunStaysUntilReplaced) {
    ImageBenchmarkState state;
    ASSERT_TRUE(state.start({record("r1", "submitting"), std::nullopt, 8188}));
    // "submitting" already counts as active, and the check and the real start refuse with the same
    // text.
    EXPECT_EQ(state.check_can_start().error(), "Un benchmark IA Image est déjà actif.");
    EXPECT_EQ(state.start({record("r2", "submitting"), std::nullopt, 8188}).error(),
              "Un benchmark IA Image est déjà actif.");
    auto running = state.update("r1", [](ImageBenchmarkRun& run) {
        run.prompt_id = "p-1";
        run.run_record["status"] = "running";
    });
    ASSERT_TRUE(running);
    EXPECT_EQ((*running)["status"], "running");
    EXPECT_EQ(state.current("r1")->prompt_id, "p-1");
    // update and current treat an id that is not in the slot as an error, whereas get answers it
    // with null.
    EXPECT_EQ(state.update("r2", [](auto&) {}).error(), "Benchmark IA Image introuvable.");
    EXPECT_EQ(state.current("r2").error(), "Benchmark IA Image introuvable.");

    // Each of these statuses frees the slot without emptying it. The loop ends on "cancelled",
    // which the read without an id below expects.
    for (const char* finished : {"failed", "completed", "timed_out", "cancelled"}) {
        ASSERT_TRUE(state.update("r1", [&](auto& run) { run.run_record["status"] = finished; }));
        EXPECT_EQ(state.get("r1"), Result<json>(record("r1", finished)));
        EXPECT_TRUE(state.check_can_start()) << finished;
    }
    EXPECT_EQ(state.get("other"), Result<json>(nullptr));
    EXPECT_EQ(state.get(std::nullopt), Result<json>(record("r1", "cancelled")));
    // No clearing step is needed: registering r2 over the finished r1 drops r1, whose id then
    // reads as null.
    ASSERT_TRUE(state.start({record("r2", "submitting"), std::nullopt, 8189}));
    EXPECT_EQ(state.get("r1"), Result<json>(nullptr));
}

TEST(ImageModelLibraryState, DownloadSlotAndItsCancellation) {
    ImageModelLibraryState state;
    // An empty slot and a slot holding another run give different texts, for cancel and for update
    // alike.
    EXPECT_EQ(state.cancel("d1").error(), "Aucun téléchargement IA Image actif.");
    EXPECT_EQ(state.update("d1", [](json&) {}).error(), "Téléchargement IA Image introuvable.");
    // The flag is kept because a later cancel must set this same object, which the running task
    // would read.
    auto flag = state.start(record("d1", "downloading"));
    ASSERT_TRUE(flag);
    EXPECT_EQ(state.check_idle().error(), "Un téléchargement IA Image est déjà en cours.");
    EXPECT_EQ(state.start(record("d2", "queued")).error(),
              "Un téléchargement IA Image est déjà en cours.");
    EXPECT_EQ(state.cancel("d2").error(), "Ce téléchargement IA Image n'est plus actif.");
    EXPECT_EQ(state.update("d2", [](json&) {}).error(),
              "Le téléchargement IA Image courant a changé.");

    auto cancelled = state.cancel("d1");
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE((*flag)->load());
    EXPECT_EQ((*cancelled)["status"], "cancel_requested");
    EXPECT_EQ((*cancelled)["headline"], "Arrêt demandé");
    EXPECT_EQ((*cancelled)["summary"], "Le flux sera arrêté au prochain bloc ; le fichier partiel "
                                       "géré par Kelvanor restera reprenable.");
    // Cancel requested is not finished: a new start waits for the task.
    EXPECT_FALSE(state.start(record("d2", "queued")));
    ASSERT_TRUE(state.update("d1", [](json& r) { r["status"] = "cancelled"; }));
    auto finished = state.cancel("d1"); // a finished download comes back unchanged
    ASSERT_TRUE(finished);
    EXPECT_EQ((*finished)["status"], "cancelled");
    EXPECT_EQ(state.get("d1"), finished);
    auto next = state.start(record("d2", "queued"));
    ASSERT_TRUE(next);
    // Each run gets its own flag. A reused one would still be set from d1 and would stop d2 at
    // once.
    EXPECT_FALSE((*next)->load());
    EXPECT_NE(*next, *flag);
}

TEST(ImageStates, ABrokenLockAnswersEachStateItsOwnText) {
    ImageBenchmarkState benchmark;
    benchmark.mark_broken();
    EXPECT_EQ(benchmark.get(std::nullopt).error(), "État du benchmark IA Image indisponible.");
    EXPECT_EQ(benchmark.check_can_start().error(), "État du benchmark IA Image indisponible.");
    ImageModelLibraryState library;
    library.mark_broken();
    // The slot is empty here, yet the lock's text wins over the "no active download" one.
    EXPECT_EQ(library.cancel("d").error(), "État de téléchargement IA Image indisponible.");
    EXPECT_EQ(library.check_idle().error(), "État de téléchargement IA Image indisponible.");
}

} // namespace
} // namespace kelvanor
