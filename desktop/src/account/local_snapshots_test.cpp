/*
 * Exercises the snapshot store on real files in temporary folders. Most tests place a file or save
 * through the API, then check the returned list, the exact error text and the bytes left on disk.
 * The last test forks two processes that save into one folder, to prove that the lock covers the
 * whole read, change and write.
 */
#include "account/local_snapshots.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

MachineScan scan_named(const std::string& name) {
    MachineScan scan;
    scan.name = name;
    scan.machine_key = "cle";
    scan.source = "tarvelo-desktop-app";
    return scan;
}

// `extra` goes in just before the closing brace, so it must begin with its own comma, as in
// `,"autre":1`.
std::string record_text(const std::string& id, const std::string& extra = "") {
    return R"({"id":")" + id + R"(","saved_at_ms":5,"scan":)" +
           serialize_machine_scan(scan_named("PC")) + extra + "}";
}

// A clock that answers 100, 101, ... so each save has its own id.
struct StepClock {
    // A save reads the clock twice, so successive ids step by two: snapshot-100, snapshot-102 and
    // so on.
    std::uint64_t next = 100;
    std::uint64_t operator()() { return next++; }
};

TEST(LocalSnapshots, FileStates) {
    struct Case {
        const char* what;
        // An absent file and an empty array must both list as zero records, hence the optional
        // rather than an empty string.
        std::optional<std::string> file; // nullopt: absent
        // Compared as a prefix, so a case can pin the whole message or only its opening.
        std::string list_error;          // empty: the list reads
        std::size_t count = 0;
    };
    // The store's own constant is local to its source file, so the wording is spelled out again
    // here; changing one means changing the other.
    const std::string corrupt = "Historique local corrompu: ";
    // The UTF-8 case expects the reading prefix, not the corrupt one, because the encoding is
    // checked before the text is parsed.
    const Case cases[] = {
        {"absent", std::nullopt, "", 0},
        {"empty array", "[]", "", 0},
        {"object", "{}", corrupt, 0},
        {"without saved_at_ms",
         "[" + std::string(R"({"id":"a","scan":)") + serialize_machine_scan(scan_named("PC")) +
             "}]",
         corrupt, 0},
        {"duplicate key", "[" + record_text("a", R"(,"id":"b")") + "]",
         corrupt + "le contenu n'est pas du JSON valide. Détail : duplicate field `id`", 0},
        {"not UTF-8", "[\"\xff\"]", "Impossible de lire l'historique local: ", 0},
        {"compatibility and benchmark absent", "[" + record_text("a") + "]", "", 1},
        {"unknown keys skipped", "[" + record_text("a", R"(,"autre":1)") + "]", "", 1},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so no file from the case before is seen.
        test::TempAppDir temp;
        const fs::path file = local_snapshots_path(temp.app_data());
        if (c.file)
            test::write_text_file(file, *c.file);
        const auto listed = list_local_snapshots(temp.app_data());
        if (c.list_error.empty()) {
            ASSERT_TRUE(listed) << c.what << ": " << listed.error();
            EXPECT_EQ(listed->size(), c.count) << c.what;
            for (const auto& snapshot : *listed) {
                // Neither listed case stores these two members, so both must come back as JSON
                // null and not as a failure.
                EXPECT_TRUE(snapshot.compatibility.is_null());
                EXPECT_TRUE(snapshot.benchmark.is_null());
            }
            continue;
        }
        ASSERT_FALSE(listed) << c.what;
        EXPECT_TRUE(listed.error().starts_with(c.list_error)) << c.what << ": " << listed.error();
        // Save and delete refuse the same file and leave it as it was.
        StepClock clock;
        const auto saved = save_local_snapshot(temp.app_data(), scan_named("PC"), nullptr, nullptr,
                                               std::ref(clock));
        ASSERT_FALSE(saved) << c.what;
        // Equal text shows that saving passes the listing's error on unchanged instead of starting
        // a new history over the bad file.
        EXPECT_EQ(saved.error(), listed.error());
        const auto deleted = delete_local_snapshot(temp.app_data(), "a");
        ASSERT_FALSE(deleted) << c.what;
        EXPECT_EQ(deleted.error(), listed.error());
        // `c.file` holds a value here: the absent case lists without error and has already left
        // this pass.
        EXPECT_EQ(test::read_text_file(file), *c.file) << c.what;
        // Only clearing replaces it.
        const auto cleared = clear_local_snapshots(temp.app_data());
        ASSERT_TRUE(cleared) << cleared.error();
        // Clearing works on a file the other calls refuse because it does not read it first.
        EXPECT_EQ(test::read_text_file(file), "[]");
    }
}

TEST(LocalSnapshots, SaveKeepsTheNewestTwentyFive) {
    test::TempAppDir temp;
    StepClock clock;
    for (int i = 0; i < 26; ++i) {
        // std::ref is needed: std::function would otherwise copy the clock, and each save would
        // start again at 100.
        const auto saved =
            save_local_snapshot(temp.app_data(), scan_named("PC " + std::to_string(i)),
                                json{{"n", i}}, nullptr, std::ref(clock));
        ASSERT_TRUE(saved) << saved.error();
    }
    const auto listed = list_local_snapshots(temp.app_data());
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 25u);
    // Of the 26 saves, numbered 0 to 25, the first is pushed out: "PC 25" leads and "PC 1" closes
    // the list.
    EXPECT_EQ(listed->front().scan.name, "PC 25");
    EXPECT_EQ(listed->back().scan.name, "PC 1");
    // The id is read from the clock first, the saving time second.
    EXPECT_EQ(listed->front().id, "snapshot-150");
    // Save number i reads 100 + 2i for the id and 101 + 2i for the time; for i = 25 that gives 150
    // and 151.
    EXPECT_EQ(listed->front().saved_at_ms, 151u);
}

TEST(LocalSnapshots, FileIsPrettyWithTheScanInDeclaredOrderAndGenericValuesSorted) {
    test::TempAppDir temp;
    MachineScan scan = scan_named("PC");
    // The verdict is given with z before a, and y before b. The json type sorts object keys at
    // each level, so the expected text has a before z and b before y, while the record's own
    // members keep their declared order.
    auto saved =
        save_local_snapshot(temp.app_data(), scan, json::parse(R"({"z":1,"a":{"y":2,"b":3}})"),
                            nullptr, [] { return std::uint64_t{42}; });
    ASSERT_TRUE(saved);
    EXPECT_EQ(serialize_local_snapshot(*saved),
              R"({"id":"snapshot-42","saved_at_ms":42,"scan":)" + serialize_machine_scan(scan) +
                  R"(,"compatibility":{"a":{"b":3,"y":2},"z":1},"benchmark":null})");
    const std::string text = test::read_text_file(local_snapshots_path(temp.app_data()));
    EXPECT_TRUE(text.starts_with("[\n  {\n    \"id\": \"snapshot-42\",\n    \"saved_at_ms\": 42,\n"
                                 "    \"scan\": {\n      \"name\": \"PC\",\n"))
        << text;
    // The text ends at the bracket, with no line break after it.
    EXPECT_TRUE(text.ends_with("    \"benchmark\": null\n  }\n]")) << text;
}

TEST(LocalSnapshots, ScanArgumentKeepsOnlyItsOwnMembers) {
    test::TempAppDir temp;
    json page_scan = json::parse(serialize_machine_scan(scan_named("PC")));
    // An extra member on the page's scan must be dropped when it is decoded, and so must not reach
    // the file.
    page_scan["observed_at_ms"] = 9;
    auto decoded = MachineScan::from_value(page_scan);
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(save_local_snapshot(temp.app_data(), *decoded, nullptr, nullptr,
                                    [] { return std::uint64_t{1}; }));
    EXPECT_EQ(test::read_text_file(local_snapshots_path(temp.app_data())).find("observed_at_ms"),
              std::string::npos);
}

TEST(LocalSnapshots, DeleteByTrimmedIdRemovesEveryMatch) {
    test::TempAppDir temp;
    // Two records share the id "a" with "b" between them, so deleting "a" must leave one record,
    // not two.
    test::write_text_file(local_snapshots_path(temp.app_data()), "[" + record_text("a") + "," +
                                                                     record_text("b") + "," +
                                                                     record_text("a") + "]");
    // Spaces and tabs alone trim to an empty id, which is refused before the file is looked at.
    EXPECT_EQ(delete_local_snapshot(temp.app_data(), " \t ").error(),
              "Identifiant snapshot requis.");
    EXPECT_EQ(delete_local_snapshot(temp.app_data(), "c").error(), "Snapshot local introuvable.");
    const auto left = delete_local_snapshot(temp.app_data(), "  a\n");
    ASSERT_TRUE(left) << left.error();
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ(left->front().id, "b");

    test::TempAppDir empty;
    EXPECT_EQ(delete_local_snapshot(empty.app_data(), "x").error(), "Snapshot local introuvable.");
    // A delete that finds nothing must not create the file.
    EXPECT_FALSE(fs::exists(local_snapshots_path(empty.app_data())));
}

// Two running copies of the program saving at the same moment: every save
// is acknowledged and kept, none removes the other's temporary or overwrites
// the other's record.
TEST(LocalSnapshots, TwoProcessesSavingAtOnceLoseNothing) {
    test::TempAppDir dir;
    // 2 x 12 = 24 records. Above 25 the cap would drop some, and that would look like a lost save.
    constexpr int kEach = 12; // both together stay under the 25 kept
    // The count of failed saves becomes the child's exit status, the only result the parent gets
    // from it.
    const auto saver = [&](std::uint64_t first_id) {
        int failures = 0;
        for (int i = 0; i < kEach; ++i) {
            std::uint64_t id = first_id + static_cast<std::uint64_t>(i);
            // The same number answers both clock reads, so the id is known in advance.
            const auto saved = save_local_snapshot(dir.app_data(), scan_named("PC"), nullptr,
                                                   nullptr, [id] { return id; });
            failures += saved ? 0 : 1;
        }
        return failures;
    };
    // A few rounds, as one round may by chance never interleave.
    for (std::uint64_t round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        pid_t children[2];
        for (std::uint64_t c = 0; c < 2; ++c) {
            children[c] = ::fork();
            ASSERT_GE(children[c], 0);
            // _exit ends the child without running destructors or exit handlers, so the shared
            // folder object and the test runner stay the parent's business. The id ranges never
            // meet: in round 1 the children use 11000 to 11011 and 12000 to 12011.
            if (children[c] == 0)
                ::_exit(saver(round * 10000 + (c + 1) * 1000));
        }
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // A child killed by a signal has no exit status to read, so this is checked first.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0) << "saves refused";
        }
        const auto listed = list_local_snapshots(dir.app_data());
        ASSERT_TRUE(listed) << listed.error();
        std::set<std::string> ids;
        for (const auto& snapshot : *listed)
            ids.insert(snapshot.id);
        // Counting distinct ids means that a record stored twice cannot hide one that was lost.
        EXPECT_EQ(ids.size(), 2u * kEach);
        for (const auto& entry : std::filesystem::directory_iterator(dir.app_data()))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path().filename();
        // Empties the history for the next round; 24 leftovers plus 24 new saves would run into
        // the cap.
        ASSERT_TRUE(clear_local_snapshots(dir.app_data()));
    }
}

} // namespace
} // namespace kelvanor
