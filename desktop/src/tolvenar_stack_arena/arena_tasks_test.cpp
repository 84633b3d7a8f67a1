/*
 * Exercises the catalog, the repair derivation, the starter digests and the identities, mostly on
 * the small texts of ArenaTaskFixture, so that one text can be altered at a time. Refusals are
 * compared by their exact message, because several checks could turn down the same input and only
 * the message shows which one did. Where a fixture is edited, sources() is called after the edit,
 * as it returns views into the fixture.
 */
#include "tolvenar_stack_arena/arena_tasks.hpp"

#include "core/canonical_json.hpp"
#include "tolvenar_stack_arena/arena_task_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::ArenaTaskFixture;

TEST(ArenaTasks, CatalogLookup) {
    const ArenaTaskFixture fixture;
    const auto sources = fixture.sources();
    EXPECT_EQ(tolvenar_task_catalog(std::nullopt, sources)->task_id, kGreenfieldTaskId);
    EXPECT_EQ(tolvenar_task_catalog(kGreenfieldTaskId, sources)->mode, "greenfield");
    const auto repair = tolvenar_task_catalog(kRepairTaskId, sources);
    ASSERT_TRUE(repair);
    EXPECT_EQ(repair->issue_tickets_total, 4u);
    // Another case, a trailing space, an empty id and the benchmark's own id: near misses that
    // must not fall back to the build task.
    for (const char* id : {"VODAVO-DIZU-REPAIR-V1", "vodavo-dizu-repair-v1 ", "", "vodavo-dizu-v1"})
        EXPECT_EQ(tolvenar_task_catalog(std::string_view(id), sources).error(),
                  "Piste Tolvenar inconnue.")
            << id;
}

TEST(ArenaTasks, RepairDerivationNeedsEachTargetOnce) {
    ArenaTaskFixture fixture;
    const auto derived =
        derive_repair_starter({fixture.reference[0], fixture.reference[1], fixture.reference[2]});
    ASSERT_TRUE(derived);
    EXPECT_NE((*derived)[0].find("data-status=\"candidate\""), std::string::npos);
    EXPECT_EQ((*derived)[0].find("reference"), std::string::npos);
    // Fragments of the three game.js targets. Their absence shows that each step on that file was
    // applied and that none undid another.
    for (const char* gone : {"seedU32 & 7", "game.paths.get", "newGame(game.seed)"})
        EXPECT_EQ((*derived)[2].find(gone), std::string::npos) << gone;
    EXPECT_NE((*derived)[1].find("    min-width: 720px;"), std::string::npos);

    // One way to break the reference: an empty `extra` removes the target by replacing the file,
    // any other text is appended and makes a second match. `label` is the step expected to refuse.
    struct Case {
        std::size_t file;
        std::string extra;
        const char* label;
    };
    for (const Case& c : std::vector<Case>{{0, "", "SMR-STATUS"},
                                           {2, "return newGame(game.seed);", "SMR-RESET-01"},
                                           {1, "    min-width: 280px;", "SMR-MOBILE-04"}}) {
        // A fresh copy for each case, so that one broken file does not carry over into the next.
        auto reference = fixture.reference;
        if (c.extra.empty())
            reference[c.file] = "<main></main>"; // target gone
        else
            reference[c.file] += c.extra; // target twice
        const auto refused = derive_repair_starter({reference[0], reference[1], reference[2]});
        ASSERT_FALSE(refused) << c.label;
        EXPECT_EQ(refused.error(),
                  std::string("Derivation du starter de maintenance impossible pour ") + c.label +
                      ".");
    }
}

TEST(ArenaTasks, AlteredStarterStopsEveryIdentity) {
    ArenaTaskFixture fixture;
    // seal() is deliberately not called again: the stored digest of game.js stays that of the old
    // text, which is the mismatch under test.
    fixture.greenfield[2] += "// edited\n";
    const auto sources = fixture.sources();
    const std::string altered = "Starter Tolvenar vodavo-dizu-greenfield-v1 altere: game.js.";
    EXPECT_EQ(tolvenar_task_identity(sources).error(), altered);
    EXPECT_EQ(maintenance_task_identity(*tolvenar_task_catalog(std::nullopt, sources)).error(),
              altered);
    // The block holds nothing but an id, yet the message is about the starter. This pins the order
    // in which check_task_identity rebuilds the identity before it compares.
    EXPECT_EQ(check_task_identity(json{{"id", kGreenfieldTaskId}}, sources).error(), altered);

    // Here the three files still match their digests and only the bundle digest is wrong, so the
    // check gets past the file loop and fails at its second step.
    ArenaTaskFixture bundle;
    bundle.repair_bundle = std::string(64, 'a');
    EXPECT_EQ(
        maintenance_task_identity(*tolvenar_task_catalog(kRepairTaskId, bundle.sources())).error(),
        "Empreinte du bundle Tolvenar vodavo-dizu-repair-v1 incoherente.");
}

// The stored digests play no part, because the bundle text hashes the contents. game.js sorts
// before index.html although it comes second in `files`.
TEST(ArenaTasks, BundleTextIsSortedWhateverTheFileOrder) {
    const std::vector<StarterFile> files = {{"index.html", "a", ""}, {"game.js", "b", ""}};
    const std::vector<StarterFile> reversed = {files[1], files[0]};
    EXPECT_EQ(starter_bundle_text(files), starter_bundle_text(reversed));
    EXPECT_TRUE(starter_bundle_text(files).starts_with("starter/game.js:"));
    EXPECT_TRUE(starter_bundle_text(files).ends_with("\n"));
}

TEST(ArenaTasks, Identities) {
    const ArenaTaskFixture fixture;
    const auto sources = fixture.sources();
    const json benchmark = *tolvenar_task_identity(sources);
    EXPECT_EQ(benchmark["version"], "1.0.0-exploratory");
    EXPECT_EQ(benchmark["visible_contract_version"], "1.0.0");
    EXPECT_EQ(benchmark["starter_bundle_sha256"], fixture.greenfield_bundle);
    // The expected digest is worked out from the fixture's text by a separate parse, not copied
    // from the identity.
    EXPECT_EQ(benchmark["spec_sha256"], canonical_document_digest(json::parse(fixture.benchmark)));

    const auto repair = *tolvenar_task_catalog(kRepairTaskId, sources);
    const json identity = *maintenance_task_identity(repair);
    EXPECT_EQ(identity["spec_sha256"],
              canonical_document_digest(json::parse(kMaintenanceTaskDocument)));
    EXPECT_EQ(identity["starter_bundle_sha256"], fixture.repair_bundle);
    EXPECT_EQ(check_task_identity(identity, sources)->task_id, kRepairTaskId);

    // One edit to a valid identity and the message it must produce.
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        const char* expected;
    };
    // The ticket count 4.0 equals 4 under the json library's own ==, so that case holds only while
    // the stricter same_json_value is used. The build title is valid for the other task and must
    // still be refused here. The benchmark id is turned down by the catalog, before any
    // comparison.
    const std::vector<Case> cases = {
        {"tickets 4.0", [](json& v) { v["issue_tickets_total"] = 4.0; },
         "Identite de tache Tolvenar alteree."},
        {"no evaluator flag", [](json& v) { v.erase("same_final_evaluator"); },
         "Identite de tache Tolvenar alteree."},
        {"build title", [](json& v) { v["title"] = "Vodavo Dizu - construction v1"; },
         "Identite de tache Tolvenar alteree."},
        {"benchmark id", [](json& v) { v["id"] = "vodavo-dizu-v1"; }, "Piste Tolvenar inconnue."},
        {"no id", [](json& v) { v.erase("id"); }, "Identite de tache Tolvenar absente."},
        {"not an object", [](json& v) { v = json::array(); },
         "Identite de tache Tolvenar absente."},
    };
    for (const auto& c : cases) {
        // Edits a copy, so each case starts from the valid identity and differs from it in one
        // place.
        json edited = identity;
        c.edit(edited);
        const auto checked = check_task_identity(edited, sources);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error(), c.expected) << c.name;
    }
}

// Reads the embedded document itself. Its 4 tickets must agree with the issue_tickets_total that
// the catalog sets by hand for the repair task.
TEST(ArenaTasks, MaintenanceDocumentHoldsItsTickets) {
    const json document = json::parse(kMaintenanceTaskDocument);
    EXPECT_EQ(document["schema"], "kelvanor.tolvenar_maintenance_task.v1");
    // ASSERT and not EXPECT, because indexing a const json array past its end on the next line
    // would be undefined behaviour.
    ASSERT_EQ(document["issue_tickets"].size(), 4u);
    EXPECT_EQ(document["issue_tickets"][3]["id"], "SMR-MOBILE-04");
    EXPECT_EQ(document["success_contract"]["objective_checks_total"], 51);
}

} // namespace
} // namespace kelvanor
