/*
 * Drives the snapshot, note and vault commands by name through a real command table, with JSON
 * arguments in and the raw answer text out. The fixture registers both command groups and gives
 * every call the same temporary app-data folder, so what one call saves a later call can list or
 * delete.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/local_export_commands.hpp"
#include "command/snapshot_commands.hpp"

#include "machine/machine_scan.hpp"
#include "platform/main_loop.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The page's road for the saved diagnoses, the note and the vault: the
// arguments as the page sends them, the answers as it receives them.
class LocalExportRoad : public ::testing::Test {
  protected:
    LocalExportRoad() {
        mark_main_thread();
        EXPECT_TRUE(register_snapshot_commands(table_).has_value());
        EXPECT_TRUE(register_local_export_commands(table_).has_value());
    }

    Result<std::string> call(const std::string& name, json args) {
        // A new context for each call, so state seen across calls within a test doesn't come from
        // the context.
        auto context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}});
        return test::dispatch_and_wait(table_, context, name, std::move(args));
    }

    static json page_scan() {
        MachineScan scan;
        scan.name = "PC";
        json value = json::parse(serialize_machine_scan(scan));
        // An extra key on top of the serialized scan; the snapshot test expects it to be gone from
        // the saved record.
        value["observed_at_ms"] = 7;
        return value;
    }

    CommandTable table_;
    test::TempAppDir temp_;
};

TEST_F(LocalExportRoad, ArgumentsThatDoNotDecodeGetTheFrameworkText) {
    const std::pair<std::string, json> cases[] = {
        {"save_local_snapshot", json::object()},
        {"delete_local_snapshot", json::object()},
        {"generate_sarvolen", json{{"scan", 3}}},
        {"export_obsidian_vault", json{{"scan", page_scan()}, {"memoryMarkdown", 4}}},
        {"open_obsidian_vault", json{{"path", false}}},
    };
    // Each case has a required argument missing or a value of the wrong type. The vault case sends
    // a good scan, so the error has to come from the optional `memoryMarkdown`: optional means it
    // may be absent, not that it may be a number.
    for (const auto& [name, args] : cases) {
        const auto answer = call(name, args);
        ASSERT_FALSE(answer) << name;
        EXPECT_TRUE(answer.error().starts_with("invalid args `")) << answer.error();
        EXPECT_NE(answer.error().find("for command `" + name + "`"), std::string::npos);
    }
}

TEST_F(LocalExportRoad, SnapshotRoadAnswersRecordsAndLists) {
    EXPECT_EQ(call("list_local_snapshots", json::object()), Result<std::string>("[]"));
    // `compatibility` is left out and `benchmark` is sent as null; both must be stored as null.
    const auto saved = call("save_local_snapshot", {{"scan", page_scan()}, {"benchmark", nullptr}});
    ASSERT_TRUE(saved) << saved.error();
    const json record = json::parse(*saved);
    // Matched on the raw text, because parsing would hide the order of the keys.
    EXPECT_TRUE(saved->starts_with(R"({"id":"snapshot-)"));
    EXPECT_NE(saved->find(R"(,"compatibility":null,"benchmark":null})"), std::string::npos);
    // "snapshot-" is 9 characters long, so `substr(9)` starts at the number: "snapshot-1700" gives
    // 1700. The save time may equal that number or be later, never earlier.
    EXPECT_GE(record["saved_at_ms"].get<std::uint64_t>(),
              std::stoull(record["id"].get<std::string>().substr(9)));
    EXPECT_FALSE(record["scan"].contains("observed_at_ms"));
    const auto listed = call("list_local_snapshots", json::object());
    ASSERT_TRUE(listed);
    EXPECT_EQ(*listed, "[" + *saved + "]");
    // The id is sent with a leading space and must still match the record; the answer is the list
    // left after the delete, here empty.
    EXPECT_EQ(
        call("delete_local_snapshot", {{"snapshotId", " " + record["id"].get<std::string>()}}),
        Result<std::string>("[]"));
    EXPECT_EQ(call("clear_local_snapshots", json::object()), Result<std::string>("[]"));
}

TEST_F(LocalExportRoad, NoteAndVaultAnswer) {
    const auto note =
        call("generate_sarvolen", {{"scan", page_scan()}, {"compatibility", nullptr}});
    ASSERT_TRUE(note) << note.error();
    EXPECT_TRUE(
        json::parse(*note).get<std::string>().starts_with("# Machine IA locale\n\n- Nom: PC\n"));
    // Every optional argument is left out, and the export must still give its full set of files.
    const auto exported = call("export_obsidian_vault", {{"scan", page_scan()}});
    ASSERT_TRUE(exported) << exported.error();
    const json result = json::parse(*exported);
    EXPECT_EQ(result["files"].size(), 15u);
    EXPECT_TRUE(exported->starts_with(R"({"path":")"));
    // `rfind` with position 0 can match only at the start, so a result of 0 means the error begins
    // with this text. The folder was never created.
    EXPECT_EQ(call("open_obsidian_vault", {{"path", (temp_.root() / "ailleurs").string()}})
                  .error()
                  .rfind("Vault introuvable: ", 0),
              0u);
}

} // namespace
} // namespace kelvanor
