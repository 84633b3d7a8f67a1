/*
 * Drives the history commands by name through the real command table and checks the exact text of
 * their answers and errors. A fixture gives each test its own temporary data folder and scripted
 * dialogs, and successive calls in one test see the file left by earlier ones. Tests therefore
 * check both the answer and whether the history file exists, to show what a refused or confirmed
 * command did on disk.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/history_commands.hpp"

#include "history/history_fixtures_test.hpp"
#include "platform/main_loop.hpp"
#include "support/scripted_dialogs.hpp"
#include "support/temp_app_dir.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::history_entry_json;

// The page's road: dispatch by name, the body on its pool, the answer (the
// compact text as the page receives it) back on the main loop.
class HistoryCommandRoad : public ::testing::Test {
  protected:
    HistoryCommandRoad() {
        mark_main_thread();
        EXPECT_TRUE(register_history_commands(table_, composition_).has_value());
    }

    // Each call gets a fresh context, but the data folder and the dialogs belong to the fixture,
    // so an import is visible to a later list or clear.
    Result<std::string> call(const std::string& name, json args) {
        auto context = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), dialogs_, nullptr}});
        return test::dispatch_and_wait(table_, context, name, std::move(args));
    }

    fs::path file() const { return temp_.app_data() / "velmora-benchmark-history-v1.jsonl"; }

    Composition composition_;
    CommandTable table_;
    test::TempAppDir temp_;
    std::shared_ptr<test::ScriptedDialogs> dialogs_ = std::make_shared<test::ScriptedDialogs>();
};

TEST_F(HistoryCommandRoad, ImportListAndClearAnswerTheirRecords) {
    // One malformed id refuses the whole batch. `bench-aaaaaaaa` is valid and `bench-b` isn't, and
    // the next import of the valid entry reports 1 imported and 0 duplicates, which proves the
    // refused batch stored nothing.
    const auto imported =
        call("import_velmora_benchmark_history",
             {{"entries", {history_entry_json("bench-aaaaaaaa"), history_entry_json("bench-b")}}});
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), "Identifiant de mesure invalide.");

    EXPECT_EQ(call("import_velmora_benchmark_history",
                   {{"entries", {history_entry_json("bench-aaaaaaaa")}}}),
              Result<std::string>(
                  R"({"schema":"kelvanor.velmora_benchmark_history_status.v1","local_only":true,)"
                  R"("total":1,"imported":1,"duplicates":0,"invalid_entries":0})"));

    // A null limit is accepted as no limit given.
    const auto listed = call("list_velmora_benchmark_history", {{"limit", nullptr}});
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_TRUE(listed->starts_with(
        R"({"schema":"kelvanor.velmora_benchmark_history_page.v1","local_only":true,)"
        R"("total":1,"returned":1,"invalid_entries":0,"entries":[{"schema":)"));
    // Whole numbers in these fields keep their decimal part, so 32 must be written as `32.0`.
    EXPECT_NE(listed->find(R"("ram_gb":32.0,"vram_gb":16.0)"), std::string::npos);

    // Declining is an error that leaves the file alone; confirming deletes the file itself rather
    // than leaving an empty one.
    dialogs_->will_confirm(false);
    EXPECT_EQ(call("clear_velmora_benchmark_history", json::object()).error(),
              "Suppression de l'historique annulee.");
    EXPECT_TRUE(fs::exists(file()));
    dialogs_->will_confirm(true);
    EXPECT_EQ(call("clear_velmora_benchmark_history", json::object()),
              Result<std::string>(
                  R"({"schema":"kelvanor.velmora_benchmark_history_status.v1","local_only":true,)"
                  R"("total":0,"imported":0,"duplicates":0,"invalid_entries":0})"));
    EXPECT_FALSE(fs::exists(file()));
}

// The full message is compared because it names the argument and the command as well as the cause.
TEST_F(HistoryCommandRoad, BadArgumentsAreRefusedBeforeTheBodyRuns) {
    const std::vector<std::tuple<const char*, json, const char*>> cases = {
        {"import_velmora_benchmark_history", json::object(),
         "invalid args `entries` for command `import_velmora_benchmark_history`: command "
         "import_velmora_benchmark_history missing required key entries"},
        {"import_velmora_benchmark_history",
         {{"entries", json::object()}},
         "invalid args `entries` for command `import_velmora_benchmark_history`: invalid type: "
         "map, expected a sequence"},
        {"list_velmora_benchmark_history",
         {{"limit", -1}},
         "invalid args `limit` for command `list_velmora_benchmark_history`: invalid value: "
         "integer `-1`, expected u64"},
        {"list_velmora_benchmark_history",
         {{"limit", 2.5}},
         "invalid args `limit` for command `list_velmora_benchmark_history`: invalid type: "
         "floating point `2.5`, expected u64"},
    };
    for (const auto& [name, args, error] : cases) {
        SCOPED_TRACE(args.dump());
        const auto answer = call(name, args);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), error);
    }
    // An unknown key is refused even when nested inside an otherwise valid entry.
    json bad = history_entry_json();
    bad["machine"]["serial"] = "x";
    const auto unknown = call("import_velmora_benchmark_history", {{"entries", {bad}}});
    ASSERT_FALSE(unknown);
    EXPECT_TRUE(unknown.error().starts_with(
        "invalid args `entries` for command `import_velmora_benchmark_history`: unknown field "
        "`serial`"));
    // None of the refused imports may have created the history file.
    EXPECT_FALSE(fs::exists(file()));
}

} // namespace
} // namespace kelvanor
