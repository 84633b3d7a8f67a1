/*
 * Exercises load and save against real files in a temporary application folder. The tests cover
 * the round trip, values refused at save, files refused whole, and single records refused at load.
 * Beyond the returned result, they compare the file's bytes or its parsed records, because the
 * main promise is that a refusal changes nothing on disk. Refusal texts are matched by their start
 * or by a fragment where the tail comes from another reader.
 */
#include "journey/kept_journey.hpp"

#include "machine/machine_scan.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::read_text_file;
using test::TempAppDir;
using test::write_text_file;

// Built through the scan's own serializer, so the value keeps passing the reader if the scan gains
// fields. The added stamp shows that the original value is stored and not a scan written out
// again.
json scan_value() {
    MachineScan scan;
    scan.name = "PC de test";
    scan.machine_key = "cle";
    json value = json::parse(serialize_machine_scan(scan));
    value["observed_at_ms"] = 1234; // the page's stamp, kept as it came
    return value;
}

// Loading before the first save must succeed with empty records, since an absent file is not an
// error.
TEST(KeptJourney, WhatIsKeptComesBackAsItWasAndAnAbsentFileKeepsNothing) {
    TempAppDir dir;
    auto empty = load_kept_journey(dir.app_data());
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ((*empty)["records"], json::object());

    const json image = {{"schema", "kelvanor.comfyui_image_benchmark.v1"},
                        {"measured_seconds", 9.03}};
    const json board = {{"base_url", "http://127.0.0.1:3000"}, {"board_id", "42"}};
    // Each save gets its own time, so a stamp written under the wrong name would show up.
    ASSERT_TRUE(keep_journey_record(dir.app_data(), "scan", scan_value(), 10));
    ASSERT_TRUE(keep_journey_record(dir.app_data(), "image_benchmark", image, 11));
    ASSERT_TRUE(keep_journey_record(dir.app_data(), "planka_board", board, 12));

    auto loaded = load_kept_journey(dir.app_data());
    ASSERT_TRUE(loaded) << loaded.error();
    const json& records = (*loaded)["records"];
    EXPECT_EQ(records["scan"]["value"], scan_value());
    EXPECT_EQ(records["scan"]["saved_at_ms"], 10u);
    // 9.03 has no exact binary form. The comparison holds because dump writes enough digits to
    // read the same double back.
    EXPECT_EQ(records["image_benchmark"]["value"]["measured_seconds"].get<double>(), 9.03);
    EXPECT_EQ(records["planka_board"]["value"], board);
    EXPECT_EQ((*loaded)["refused"], json::object());

    // A null value forgets the step; the others stay.
    auto forgotten = keep_journey_record(dir.app_data(), "image_benchmark", nullptr, 13);
    ASSERT_TRUE(forgotten) << forgotten.error();
    EXPECT_EQ((*forgotten)["forgotten"], true);
    auto after = load_kept_journey(dir.app_data());
    ASSERT_TRUE(after);
    EXPECT_FALSE((*after)["records"].contains("image_benchmark"));
    EXPECT_TRUE((*after)["records"].contains("scan"));
}

// Each case must fail before the write, so the file seeded below is compared byte for byte after
// each one.
TEST(KeptJourney, AValueThatMayNotBeKeptIsRefusedInFrenchAndTheFileStaysAsItWas) {
    struct Case {
        const char* what;
        std::string name;
        json value;
        std::string error_start;
    };
    // The sizes are chosen to hit one bound at a time. 300 x 1024 = 307200 bytes passes the 262144
    // allowed for the benchmark. The 3000-byte address stays under the 4096 bytes of its row, so
    // it is the 2048-byte address limit that refuses it. The unknown name with a null value shows
    // that forgetting checks the name too.
    const std::vector<Case> cases{
        {"unknown step", "desktop_token", json::object(), "Étape du parcours inconnue"},
        {"unknown step forgotten", "nothing", nullptr, "Étape du parcours inconnue"},
        {"not a document", "workstack_composer", json::array(), "Le plan compilé n'est pas gardé"},
        {"past its bound", "image_benchmark", json{{"text", std::string(300 * 1024, 'x')}},
         "Le benchmark IA Image n'est pas gardé : il dépasse 256 Kio."},
        {"a scan its reader refuses", "scan", json{{"name", 5}},
         "Le dernier scan n'est pas gardé : scan illisible"},
        {"the Planka token", "planka_board",
         json{{"base_url", "http://127.0.0.1:3000"}, {"board_id", "1"}, {"token", "secret"}},
         "L'adresse Planka n'est pas gardée : seuls l'adresse et l'identifiant"},
        {"a Planka id that is not text", "planka_board", json{{"board_id", 7}},
         "L'adresse Planka n'est pas gardée"},
        {"a Planka address past its bound", "planka_board",
         json{{"base_url", std::string(3000, 'a')}}, "L'adresse Planka n'est pas gardée"},
    };
    TempAppDir dir;
    // Without an earlier save there would be no file to compare with.
    ASSERT_TRUE(keep_journey_record(dir.app_data(), "scan", scan_value(), 1));
    const std::string before = read_text_file(kept_journey_path(dir.app_data()));
    for (const auto& c : cases) {
        auto kept = keep_journey_record(dir.app_data(), c.name, c.value, 2);
        ASSERT_FALSE(kept) << c.what;
        // rfind with position 0 looks only at the start of the text, so 0 means that the error
        // begins with the expected words.
        EXPECT_EQ(kept.error().rfind(c.error_start, 0), 0u) << c.what << ": " << kept.error();
        EXPECT_EQ(read_text_file(kept_journey_path(dir.app_data())), before) << c.what;
    }
    // Each case left the file equal to before, so searching this one copy also covers the file
    // after the attempt to keep a token.
    EXPECT_EQ(before.find("secret"), std::string::npos);
}

// Both entry points read the file the same way, so they must give the same refusal.
TEST(KeptJourney, AnUnreadableFileIsRefusedByLoadAndSaveAndNeverWrittenOver) {
    struct Case {
        const char* what;
        std::string content;
        std::string reason;
    };
    // The cases follow the order of the checks in read_file. The bytes that are not UTF-8 are also
    // broken JSON, yet the encoding is named because it is tested first. The last case is one byte
    // past 8388608 and made of spaces, so it is refused for its size and not its content.
    const std::vector<Case> cases{
        {"not JSON", "{\"schema\":", "JSON invalide"},
        {"a repeated key", R"({"schema":"kelvanor.kept_journey.v1","records":{},"records":{}})",
         "JSON invalide"},
        {"another document", R"({"schema":"kelvanor.other.v1","records":{}})",
         "ce n'est pas un parcours gardé"},
        {"records not an object", R"({"schema":"kelvanor.kept_journey.v1","records":[]})",
         "ce n'est pas un parcours gardé"},
        {"not UTF-8", "{\"schema\":\"\xff\"}", "texte non UTF-8"},
        {"past the file's bound", std::string(kKeptJourneyFileBytes + 1, ' '),
         "il dépasse 8192 Kio"},
    };
    // A new folder for each case keeps one broken file from affecting the next.
    for (const auto& c : cases) {
        TempAppDir dir;
        const fs::path file = kept_journey_path(dir.app_data());
        write_text_file(file, c.content);
        auto loaded = load_kept_journey(dir.app_data());
        ASSERT_FALSE(loaded) << c.what;
        EXPECT_EQ(loaded.error().rfind("Parcours gardé illisible : ", 0), 0u) << loaded.error();
        EXPECT_NE(loaded.error().find(c.reason), std::string::npos)
            << c.what << ": " << loaded.error();
        EXPECT_NE(loaded.error().find("rien n'en est effacé"), std::string::npos);
        // The scan is valid by itself, so only the state of the file can cause this refusal.
        auto kept = keep_journey_record(dir.app_data(), "scan", scan_value(), 3);
        ASSERT_FALSE(kept) << c.what;
        EXPECT_EQ(kept.error(), loaded.error());
        EXPECT_EQ(read_text_file(file), c.content) << c.what;
    }
}

// Covers three ways a record can be held back: its value fails, its envelope fails, or its name is
// unknown.
TEST(KeptJourney, ARecordThatFailsItsCheckIsNotHandedBackButStaysUntilReplaced) {
    TempAppDir dir;
    const fs::path file = kept_journey_path(dir.app_data());
    // Written by hand or by a later version: a scan the reader refuses, an
    // experiment without its time, a name this version does not know.
    json stored = {{"schema", "kelvanor.kept_journey.v1"},
                   {"records",
                    {{"scan", {{"saved_at_ms", 1}, {"value", {{"name", 5}}}}},
                     {"tolvenar_experiment", {{"saved_at_ms", -1}, {"value", json::object()}}},
                     {"compatibility", {{"saved_at_ms", 2}, {"value", {{"ok", true}}}}},
                     {"later_step", {{"saved_at_ms", 3}, {"value", {{"kept", true}}}}}}}};
    // Going through text matters: the literal times are signed integers in memory, and it is
    // parsing that makes 1 and 2 unsigned, as the check requires, while -1 stays signed.
    write_text_file(file, stored.dump());

    auto loaded = load_kept_journey(dir.app_data());
    ASSERT_TRUE(loaded) << loaded.error();
    // Four records are stored and one comes back. The scan and the experiment are listed as
    // refused, and later_step is skipped.
    EXPECT_EQ((*loaded)["records"].size(), 1u);
    EXPECT_EQ((*loaded)["records"]["compatibility"]["value"], json({{"ok", true}}));
    EXPECT_EQ((*loaded)["refused"]["scan"].get<std::string>().rfind(
                  "Le dernier scan n'est pas gardé : scan illisible", 0),
              0u);
    EXPECT_EQ((*loaded)["refused"]["tolvenar_experiment"],
              "L'expérience Tolvenar n'est pas gardée : enregistrement incomplet.");

    // Keeping another step rewrites the file with the others as they were.
    ASSERT_TRUE(keep_journey_record(dir.app_data(), "image_benchmark", json::object(), 9));
    // The file is parsed directly here because load would hide the very records being compared.
    const json rewritten = json::parse(read_text_file(file));
    EXPECT_EQ(rewritten["records"]["scan"], stored["records"]["scan"]);
    EXPECT_EQ(rewritten["records"]["later_step"], stored["records"]["later_step"]);
    EXPECT_EQ(rewritten["records"]["tolvenar_experiment"],
              stored["records"]["tolvenar_experiment"]);

    // A new scan replaces the refused one.
    ASSERT_TRUE(keep_journey_record(dir.app_data(), "scan", scan_value(), 10));
    auto again = load_kept_journey(dir.app_data());
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)["records"]["scan"]["value"], scan_value());
    // The refusal is worked out again at each load and is not stored, so it goes away once the
    // record is valid.
    EXPECT_FALSE((*again)["refused"].contains("scan"));
}

} // namespace
} // namespace kelvanor
