#include "run_road/run_on_road.hpp"

#include "platform/file_io.hpp"
#include "platform/folder_tree.hpp"
#include "run_road/left_runs.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class RunOnRoad : public ::testing::Test {
  protected:
    RunOnRoad() { fs::create_directories(dir.app_data()); }
    RunRoad road(const RunKind& kind, std::string id = "id-1") {
        return RunRoad{
            .kind = kind, .data_dir = dir.app_data(), .slot = slot, .runs = runs, .make_id = [id] {
                return id;
            }};
    }
    fs::path root(const RunKind& kind) const { return dir.app_data() / kind.root_name; }

    test::TempAppDir dir;
    RunSlot slot;
    RunningRuns runs;
};

// Every kind is whole: a text for each way its folder can fail, a prefix
// and a root of its own; a missing one would reach the user as nothing.
TEST_F(RunOnRoad, EveryKindNamesItsRootPrefixAndTexts) {
    std::set<std::string_view> roots;
    std::set<std::string_view> prefixes;
    for (const RunKind* kind : kRunKinds) {
        SCOPED_TRACE(kind->name);
        const RunFolderTexts& t = kind->folder_texts;
        for (const std::string_view text :
             {kind->busy_text, t.root_not_created, t.root_unreadable, t.root_untrusted,
              t.folder_not_fresh, t.folder_not_created, t.fault, t.not_removed})
            EXPECT_FALSE(text.empty());
        EXPECT_TRUE(kind->id_prefix.ends_with("-"));
        EXPECT_TRUE(roots.insert(kind->root_name).second);
        EXPECT_TRUE(prefixes.insert(kind->id_prefix).second);
    }
}

// A run that a killed program left, of any kind, the probes included, is
// swept at the next start; a folder beside the roots is not a run's.
TEST_F(RunOnRoad, TheSweptRootsAreExactlyTheKindsRoots) {
    // Named one by one: a kind left out of the table would keep its runs.
    const RunKind* const every_kind[] = {&kReferencePilotRun, &kCandidateRun,
                                         &kGuidedImportRun,   &kCodexPilotRun,
                                         &kIsolationProbeRun, &kRuntimeProbeRun};
    const auto roots = run_root_names();
    EXPECT_EQ(std::set<std::string_view>(roots.begin(), roots.end()).size(), std::size(every_kind));
    for (const RunKind* kind : every_kind) {
        SCOPED_TRACE(kind->name);
        // The removal fails as a kill before it would: the folder stays.
        RunRoad left = road(*kind, std::string(kind->id_prefix) + "left");
        left.remove = [](const UniqueFd&, const std::string&) { return false; };
        const auto answer = run_on_road(left, [](const RunPlace& place) -> Result<json> {
            test::write_text_file(place.folder / "workspace" / "game.js", "x");
            return json::object();
        });
        EXPECT_EQ(answer.error(), kind->folder_texts.not_removed);
        EXPECT_EQ(names_in(root(*kind)).size(), 1u);
    }
    test::write_text_file(dir.app_data() / "kept-runs" / "tvp-kept" / "game.js", "x");

    const auto started = start_run_roots_session(dir.app_data(), run_root_names());
    ASSERT_TRUE(started) << started.error().message();
    EXPECT_EQ(started->removed, std::size(every_kind));
    for (const RunKind* kind : every_kind)
        EXPECT_TRUE(names_in(root(*kind)).empty()) << kind->name;
    EXPECT_TRUE(fs::exists(dir.app_data() / "kept-runs" / "tvp-kept" / "game.js"));
}

// The road's order and texts for every kind: busy, then the root (a link
// at its name refused, its target untouched, beside a real folder that is
// accepted), then the fresh folder (a name already taken refused, beside a
// free one); each refusal before the body runs it not.
TEST_F(RunOnRoad, EachRefusalComesBeforeTheBodyWithTheKindsText) {
    const fs::path target = dir.root() / "target";
    fs::create_directories(target);
    for (const RunKind* kind : kRunKinds) {
        SCOPED_TRACE(kind->name);
        const RunFolderTexts& t = kind->folder_texts;
        int bodies = 0;
        const auto body = [&](const RunPlace&) -> Result<json> {
            ++bodies;
            return json::object();
        };
        {
            const auto held = RunSlotHold::claim(slot, "");
            EXPECT_EQ(run_on_road(road(*kind), body).error(), kind->busy_text);
            EXPECT_FALSE(fs::exists(root(*kind)));
        }
        fs::create_directory_symlink(target, root(*kind));
        EXPECT_EQ(run_on_road(road(*kind), body).error(), t.root_untrusted);
        EXPECT_EQ(fs::symlink_status(root(*kind)).type(), fs::file_type::symlink);
        fs::remove(root(*kind));
        EXPECT_TRUE(fs::is_empty(target));

        EXPECT_EQ(bodies, 0);
        ASSERT_TRUE(run_on_road(road(*kind, "free"), body));
        EXPECT_EQ(bodies, 1);
        EXPECT_TRUE(names_in(root(*kind)).empty());
        struct stat info {};
        ASSERT_EQ(::lstat(root(*kind).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        // A probe's next run clears its root first (see below), so only the
        // other kinds ever meet their id taken.
        if (kind->left_folders == LeftFolders::swept_at_start) {
            fs::create_directories(root(*kind) / "taken");
            EXPECT_EQ(run_on_road(road(*kind, "taken"), body).error(), t.folder_not_fresh);
            EXPECT_TRUE(fs::is_directory(root(*kind) / "taken"));
            EXPECT_EQ(bodies, 1);
        }
        EXPECT_FALSE(slot.held());
    }
}

// The body runs registered among the running runs, alone in its slot, in
// its own fresh folder; a throw still removes the folder and gives the slot
// back, then becomes the kind's fault or goes on to its caller.
TEST_F(RunOnRoad, TheBodyRunsRegisteredAloneAndLeavesNothingOnAnyWayOut) {
    const auto answer =
        run_on_road(road(kCandidateRun), [&](const RunPlace& place) -> Result<json> {
            EXPECT_EQ(runs.running(), 1u);
            EXPECT_TRUE(slot.held());
            EXPECT_EQ(place.id, "id-1");
            EXPECT_EQ(place.folder, root(kCandidateRun) / "id-1");
            EXPECT_TRUE(fs::is_empty(place.folder));
            EXPECT_TRUE(place.stop && !place.stop->requested());
            return json{{"ok", true}};
        });
    EXPECT_EQ(answer, Result<json>(json{{"ok", true}}));
    EXPECT_EQ(runs.running(), 0u);

    const auto throwing = [](const RunPlace&) -> Result<json> { throw std::runtime_error("x"); };
    EXPECT_EQ(run_on_road(road(kCandidateRun), throwing).error(), kCandidateRun.folder_texts.fault);
    EXPECT_THROW((void)run_on_road(road(kIsolationProbeRun), throwing), std::runtime_error);
    for (const RunKind* kind : {&kCandidateRun, &kIsolationProbeRun})
        EXPECT_TRUE(names_in(root(*kind)).empty()) << kind->name;
    EXPECT_FALSE(slot.held());
    EXPECT_EQ(runs.running(), 0u);
}

// A kind that answers refusals itself learns which step refused, with the
// id and the open root once they exist; a link at the root's name is never
// opened.
TEST_F(RunOnRoad, AKindThatAnswersRefusalsItselfLearnsTheStep) {
    std::vector<RoadRefusal> seen;
    RunRoad answering = road(kGuidedImportRun, "tvsr-1");
    answering.refused = [&](const RoadRefusal& refusal) -> Result<json> {
        seen.push_back(refusal);
        if (refusal.root) {
            EXPECT_TRUE(tree_entry_kind_in(*refusal.root, refusal.run_id).has_value());
        }
        return json{{"receipt", true}};
    };
    const auto body = [](const RunPlace&) -> Result<json> { return json::object(); };
    {
        const auto held = RunSlotHold::claim(slot, "");
        EXPECT_TRUE(run_on_road(answering, body));
    }
    test::write_text_file(root(kGuidedImportRun), "no folder");
    EXPECT_TRUE(run_on_road(answering, body));
    fs::remove(root(kGuidedImportRun));
    test::write_text_file(root(kGuidedImportRun) / "tvsr-1", "taken");
    EXPECT_TRUE(run_on_road(answering, body));

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].step.has_value());
    EXPECT_EQ(seen[0].text, kGuidedImportRun.busy_text);
    EXPECT_EQ(seen[1].step, RunFolderStep::root_untrusted);
    EXPECT_EQ(seen[1].root, nullptr);
    EXPECT_EQ(seen[2].step, RunFolderStep::folder_not_fresh);
    EXPECT_EQ(seen[2].run_id, "tvsr-1");
    EXPECT_NE(seen[2].root, nullptr);
}

// A probe killed part-way leaves its folder; the next probe of the kind
// clears its root before it makes its own, while a probe of another copy of
// the program still at work (its root held) keeps its folder. Other kinds
// wait for the next start.
TEST_F(RunOnRoad, TheNextProbeClearsWhatAKilledProbeLeftButNoLiveOnesFolder) {
    for (const RunKind* kind : {&kIsolationProbeRun, &kRuntimeProbeRun}) {
        SCOPED_TRACE(kind->name);
        const std::string prefix(kind->id_prefix);
        test::write_text_file(root(*kind) / (prefix + "killed") / "workspace" / "canary", "x");
        test::write_text_file(root(*kind) / "left-by-an-older-version", "x");
        const auto only_its_own = [&](const RunPlace& place) -> Result<json> {
            EXPECT_EQ(names_in(root(*kind)), std::set<std::string>{place.id});
            return json::object();
        };
        ASSERT_TRUE(run_on_road(road(*kind, prefix + "next"), only_its_own));
        EXPECT_TRUE(fs::is_directory(root(*kind)));
        EXPECT_TRUE(names_in(root(*kind)).empty());

        // Another copy's probe at work: its root held shared, as a run holds it.
        test::write_text_file(root(*kind) / (prefix + "live") / "canary", "x");
        auto live_root = open_folder(root(*kind));
        ASSERT_TRUE(live_root);
        ASSERT_TRUE(lock_open_file(*live_root, FileLockKind::shared, true).value());
        ASSERT_TRUE(run_on_road(road(*kind, prefix + "beside"), [&](const RunPlace& place) {
            EXPECT_EQ(names_in(root(*kind)), (std::set<std::string>{prefix + "live", place.id}));
            return Result<json>(json::object());
        }));
        EXPECT_EQ(names_in(root(*kind)), std::set<std::string>{prefix + "live"});
    }
    test::write_text_file(root(kCandidateRun) / "tvo-killed" / "game.js", "x");
    ASSERT_TRUE(run_on_road(road(kCandidateRun, "tvo-next"),
                            [](const RunPlace&) { return Result<json>(json::object()); }));
    EXPECT_EQ(names_in(root(kCandidateRun)), std::set<std::string>{"tvo-killed"});
}

} // namespace
} // namespace kelvanor
