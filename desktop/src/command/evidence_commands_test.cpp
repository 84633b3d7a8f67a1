/*
 * Sends the evidence commands through the real command table and checks the JSON or the error text
 * that comes back. The fixture registers the rows and points the context at a temporary data
 * folder, so each test starts without a ledger file. Calls within one test share that folder, and
 * the first test relies on this to have its second append recognised as a duplicate.
 */
#include "command/dispatch_and_wait_test.hpp"
#include "command/evidence_commands.hpp"

#include "support/temp_app_dir.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace kelvanor {
namespace {

struct Answer {
    bool handled = false;
    std::optional<Result<std::string>> reply;
};

class EvidenceCommandRoad : public ::testing::Test {
  protected:
    EvidenceCommandRoad() {
        EXPECT_TRUE(register_evidence_commands(table_, composition_).has_value());
        // The handle carries a data folder and two nulls. That is enough here because the three
        // rows are synchronous and never submit a job to the pool.
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}});
    }
    Result<json> call(const std::string& name, json args) {
        return test::dispatch_and_parse(table_, context_, name, std::move(args));
    }
    // `KELVANOR_SOURCE_DIR` must be set to the source tree before the tests run, since the fixture
    // file is found through it.
    json board() const {
        std::ifstream in(std::string(std::getenv("KELVANOR_SOURCE_DIR")) +
                         "/desktop/tests/fixtures/evidence/board_observer_result.json");
        return json::parse(in);
    }

    // Declared before `context_`, which is built from its path, and therefore destroyed after it.
    test::TempAppDir temp_;
    Composition composition_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

// The same request is sent twice, once by member names and once by position. The second answer
// says `duplicate` and the ledger keeps one entry, which shows that both shapes decode to the same
// content. The extra member and the extra argument are ignored.
TEST_F(EvidenceCommandRoad, RequestDecodesFromObjectOrThreeItemArray) {
    auto by_name =
        call("append_evidence_entry", {{"request",
                                        {{"schema", "kelvanor.evidence_append_request.v1"},
                                         {"event_type", "board_observed"},
                                         {"source_document", board()},
                                         {"ignored_member", 1}}},
                                       {"unused_argument", true}});
    ASSERT_TRUE(by_name.has_value()) << by_name.error();
    EXPECT_EQ((*by_name)["appended"], true);

    auto by_position =
        call("append_evidence_entry",
             {{"request",
               json::array({"kelvanor.evidence_append_request.v1", "board_observed", board()})}});
    ASSERT_TRUE(by_position.has_value()) << by_position.error();
    EXPECT_EQ((*by_position)["duplicate"], true);

    auto ledger = call("get_evidence_ledger", json::object());
    ASSERT_TRUE(ledger.has_value());
    EXPECT_EQ((*ledger)["entries"].size(), 1u);
}

// The array form must have exactly three items, and the two ways to miss that have different
// texts: two items report the expected struct, four report too many elements.
TEST_F(EvidenceCommandRoad, DecodingFailuresUseTheFrameworkText) {
    const std::string prefix = "invalid args `request` for command `append_evidence_entry`: ";
    const std::vector<std::pair<json, std::string>> cases = {
        {json::object(), "command append_evidence_entry missing required key request"},
        {{{"request", {{"schema", "s"}, {"event_type", "board_observed"}}}},
         "missing field `source_document`"},
        {{{"request", {{"schema", 5}, {"event_type", "e"}, {"source_document", 1}}}},
         "invalid type: integer `5`, expected a string"},
        {{{"request", json::array({"s", "e"})}},
         "invalid length 2, expected struct AppendEvidenceRequest with 3 elements"},
        {{{"request", json::array({"s", "e", 1, 2})}},
         "invalid length 4, expected fewer elements in array"},
    };
    for (const auto& [args, detail] : cases) {
        auto reply = call("append_evidence_entry", args);
        ASSERT_FALSE(reply.has_value()) << args;
        EXPECT_EQ(reply.error(), prefix + detail) << args;
    }
}

// Clearing works when nothing was ever appended: the answer is an empty ledger whose chain counts
// as valid, and no file is created for it.
TEST_F(EvidenceCommandRoad, ClearAnswersAnUnwrittenEmptyLedger) {
    auto cleared = call("clear_evidence_ledger", json::object());
    ASSERT_TRUE(cleared.has_value()) << cleared.error();
    EXPECT_EQ((*cleared)["schema"], "kelvanor.evidence_ledger.v2");
    EXPECT_EQ((*cleared)["verification"]["chain_valid"], true);
    EXPECT_FALSE(std::filesystem::exists(temp_.app_data() / "evidence-ledger-v1.json"));
}

} // namespace
} // namespace kelvanor
