// The Tolvenar documents' readers on the owners' documents: each member is
// taken where the owner writes it, and a member that changed type or shape
// reads as absent (or 0) instead of passing for the value it looks like.
#include "evidence/claims_arm_tables_test.hpp"
#include "evidence/tolvenar_run_records.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::OwnerSeal;
using test::ReadCase;

// One unchanged document for each reader, with expectations spread over texts, whole copies,
// counts and list sizes, so that a wrong pointer shows up as a null, a 0 or an empty optional.
TEST(TolvenarRunRecords, OwnersDocumentsReadWhereTheyAreWritten) {
    const json probe_source = test::owner_document("isolation_probe_result");
    const IsolationProbeRecord probe = read_isolation_probe_result(probe_source);
    // An optional equals a plain value only when it holds one, so this also proves that the text
    // was found.
    EXPECT_EQ(probe.host_environment, "linux");
    EXPECT_EQ(probe.selected_backend, "linux-bwrap-native");
    EXPECT_EQ(probe.candidates_total, 1u);
    EXPECT_EQ(probe.isolation_backend_ready, true);
    EXPECT_EQ(probe.host_root_hidden_in_canary, true);
    // Compared with the source's own member, not with a literal, so the check holds when the
    // fixture gets another digest.
    EXPECT_EQ(probe.declared_digest, probe_source["integrity"]["digest"]);

    const ExperimentRecord experiment =
        read_experiment_compile_result(test::owner_document("tolvenar_compile_result"));
    EXPECT_EQ(experiment.workstack_id, "ws-7c1f0a9e2b");
    EXPECT_EQ(experiment.experiment_id, "tv-2b7e9c4d1a");
    // The version is a text that looks like a number; it must come through as the same text.
    EXPECT_EQ(experiment.benchmark_version, "2026.07");
    // Both totals are lengths of lists in the document, not numbers written there.
    EXPECT_EQ(experiment.seeds_total, 3u);
    EXPECT_EQ(experiment.candidate_stacks_total, 2u);
    EXPECT_EQ(experiment.scientific_ready, false);

    const ReferencePilotRecord pilot =
        read_reference_pilot_result(test::owner_document("reference_pilot_result"));
    EXPECT_EQ(pilot.pilot_id, "tvp-4f2a8c0e1d3b");
    EXPECT_EQ(pilot.selected_backend, "linux-bwrap-native");
    // The two durations differ, 1200 and 300, so a reader that swapped the worker and the
    // evaluator would fail.
    EXPECT_EQ(pilot.worker_duration_ms, 1200u);
    EXPECT_EQ(pilot.evaluator_duration_ms, 300u);

    const OllamaCandidateRecord run =
        read_ollama_candidate_result(test::owner_document("ollama_candidate_result"));
    EXPECT_EQ(run.run_id, "tvoc-6b8d0f2a4c");
    EXPECT_EQ(run.model_ref, "qwen3:4b");
    EXPECT_EQ(run.screenshots_total, 2u);
    // Written in the document as private_checks_passed, so this pins the change of name between
    // source and record.
    EXPECT_EQ(run.hidden_checks_passed, 17u);
    EXPECT_EQ(run.eval_count, 2048u);

    const FinishReviewRecord review =
        read_finish_review(test::owner_document("finish_review", {}, OwnerSeal::stack));
    EXPECT_EQ(review.method, "structured_non_blind_owner_review");
    // The mean is copied, not worked out by the reader. It agrees with the axes below: 3 + 2 + 3 +
    // 1 + 3 = 12, divided by 5 is 2.4, hence 24 tenths.
    EXPECT_EQ(review.owner_finish_mean_tenths, 24u);
    // In the claims' axis order, not the document's key order.
    EXPECT_EQ(review.axes, (std::array<std::uint64_t, 5>{3, 2, 3, 1, 3}));
}

// Each row names a case, changes one member of a sound document and states what the reader must
// then return. The readers are called directly, so the rows show their fallbacks and no refusal by
// an arm.
TEST(TolvenarRunRecords, AValueOfAnotherTypeIsNotTheValue) {
    test::expect_reads(
        "isolation_probe_result",
        {
            {"host as a list", [](json& s) { s["host_environment"] = {"linux"}; },
             [](const json& s) { return !read_isolation_probe_result(s).host_environment; }},
            {"backend as a number", [](json& s) { s["selected_backend"] = 7; },
             [](const json& s) { return !read_isolation_probe_result(s).selected_backend; }},
            {"candidates as an object",
             [](json& s) {
                 // The nested braces build an object with the key "0", not a list. It has one
                 // member, yet the size must be 0, because only an array is counted.
                 s["candidates"] = {{"0", 1}};
             },
             [](const json& s) { return read_isolation_probe_result(s).candidates_total == 0; }},
            // A flag is copied whole: the ledger keeps what the probe claimed.
            {"flag as a string",
             [](json& s) { s["readiness"]["isolation_backend_ready"] = "true"; },
             [](const json& s) {
                 // The text must not be turned into the boolean true.
                 return read_isolation_probe_result(s).isolation_backend_ready == "true";
             }},
            {"flag absent", [](json& s) { s["readiness"].erase("isolation_backend_ready"); },
             [](const json& s) {
                 // Absence is the one case that gives a false the document never wrote.
                 return read_isolation_probe_result(s).isolation_backend_ready == false;
             }},
        });
    // The float 1200.0 equals a whole number and is still refused as a count, as are a negative
    // number and digits in a text. None is converted or rounded.
    test::expect_reads(
        "reference_pilot_result",
        {
            {"duration as a float", [](json& s) { s["worker"]["duration_ms"] = 1200.0; },
             [](const json& s) { return read_reference_pilot_result(s).worker_duration_ms == 0; }},
            {"duration negative", [](json& s) { s["evaluator"]["duration_ms"] = -300; },
             [](const json& s) {
                 // A negative value must give 0 and must not wrap round to a huge unsigned
                 // duration.
                 return read_reference_pilot_result(s).evaluator_duration_ms == 0;
             }},
            {"duration as a text", [](json& s) { s["worker"]["duration_ms"] = "1200"; },
             [](const json& s) { return read_reference_pilot_result(s).worker_duration_ms == 0; }},
        });
    // The seeds row puts the number 3 where the list should be; taking it for the size would give
    // the very total the sound document has.
    test::expect_reads(
        "tolvenar_compile_result",
        {
            {"experiment id as a number", [](json& s) { s["experiment"]["experiment_id"] = 12; },
             [](const json& s) { return !read_experiment_compile_result(s).experiment_id; }},
            {"seeds as a count", [](json& s) { s["experiment"]["protocol"]["seeds"] = 3; },
             [](const json& s) { return read_experiment_compile_result(s).seeds_total == 0; }},
        });
    // Index 3 is mobile_finish and index 0 is visual_coherence in kFinishReviewAxes. A 1.5 is not
    // rounded to 1 or 2, and an absent axis leaves 0 in its own slot.
    test::expect_reads(
        "finish_review",
        {
            {"axis as a float", [](json& s) { s["assessment"]["axes"]["mobile_finish"] = 1.5; },
             [](const json& s) { return read_finish_review(s).axes[3] == 0; }},
            {"axis absent", [](json& s) { s["assessment"]["axes"].erase("visual_coherence"); },
             [](const json& s) { return read_finish_review(s).axes[0] == 0; }},
        },
        OwnerSeal::stack);
}

} // namespace
} // namespace kelvanor
