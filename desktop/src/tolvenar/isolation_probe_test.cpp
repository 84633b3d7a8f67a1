/*
 * Checks that early refusals of the isolation probe leave the disk as it was, and that its request
 * is read from both JSON forms. The refusal cases share one temporary app folder, slot and run
 * registry, and their order matters: the app folder must still be missing after the first two, and
 * the link and file cases then create it.
 */
#include "tolvenar/isolation_probe.hpp"

#include "run_road/run_kinds.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

const ProbeTolvenarIsolationRequest kRequest{std::string(kIsolationProbeRequestSchema), true};

// Refusals that come before any canary runs leave the disk as it was.
TEST(IsolationProbe, RefusalsBeforeTheCanaryTouchNothing) {
    test::TempAppDir dir;
    RunSlot slot;
    RunningRuns runs;
    const fs::path probe = dir.app_data() / kIsolationProbeRun.root_name;

    // The added space makes the schema text differ by one character at its end, so a comparison by
    // prefix would wrongly accept it.
    EXPECT_EQ(run_isolation_probe({std::string(kIsolationProbeRequestSchema) + " ", true},
                                  dir.app_data(), slot, runs, {})
                  .error(),
              "Contrat du préflight d'isolation Tolvenar invalide.");
    EXPECT_FALSE(fs::exists(dir.app_data()));

    {
        // The inner block ends this hold before the next cases, which use the same slot and expect
        // a different refusal.
        const auto running = RunSlotHold::claim(slot, "");
        EXPECT_EQ(run_isolation_probe(kRequest, dir.app_data(), slot, runs, {}).error(),
                  "Un préflight d'isolation Tolvenar est déjà en cours.");
    }
    EXPECT_FALSE(fs::exists(dir.app_data()));

    // A link or a file at the probe root's name is refused and neither it
    // nor what it points at is removed.
    const fs::path elsewhere = dir.root() / "elsewhere";
    test::write_text_file(elsewhere / "keep.txt", "keep");
    fs::create_directories(dir.app_data());
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "file");
        if (link)
            fs::create_directory_symlink(elsewhere, probe);
        else
            test::write_text_file(probe, "x");
        EXPECT_EQ(run_isolation_probe(kRequest, dir.app_data(), slot, runs, {}).error(),
                  "Le dossier de préflight d'isolation n'est pas fiable.");
        // symlink_status looks at the name itself, where status would follow the link and report
        // the folder behind it.
        EXPECT_EQ(fs::symlink_status(probe).type(),
                  link ? fs::file_type::symlink : fs::file_type::regular);
        // Removes the link and not its target, which frees the name for the file case and leaves
        // keep.txt for the last check.
        fs::remove(probe);
    }
    EXPECT_EQ(test::read_text_file(elsewhere / "keep.txt"), "keep");
}

TEST(IsolationProbe, RequestReadsBothForms) {
    // The array form gives members by position, and null in the second place reads as no
    // preference.
    const auto from_array = ProbeTolvenarIsolationRequest::from_value(
        json::array({"kelvanor.tolvenar_isolation_probe_request.v1", nullptr}));
    ASSERT_TRUE(from_array);
    EXPECT_FALSE(from_array->prefer_wsl.has_value());
    EXPECT_EQ(
        ProbeTolvenarIsolationRequest::from_value(json{{"schema", "s"}, {"prefer_wsl", 1}}).error(),
        "invalid type: integer `1`, expected a boolean");
}

} // namespace
} // namespace kelvanor
