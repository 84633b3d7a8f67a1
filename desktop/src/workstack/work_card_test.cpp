#include "workstack/work_card.hpp"

#include "support/temp_app_dir.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The cards of the board observer's own answer, as the page holds them and
// sends one back to the composer.
TEST(WorkCard, ReadsEveryCardTheObserverWrites) {
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    const json board = json::parse(
        test::read_text_file(std::filesystem::path(root ? root : ".") /
                             "desktop/tests/fixtures/workstack/board_observer_result.json"));
    const json& cards = board["snapshot"]["cards"];
    ASSERT_FALSE(cards.empty());
    for (const json& card : cards) {
        const WorkCard read = read_work_card(card);
        const std::string key = card["source_key"];
        EXPECT_EQ(read.source_key, key);
        EXPECT_EQ(read.name, card["name"].get<std::string>()) << key;
        EXPECT_EQ(read.ready_for_agent, card["work_state"] == "ready_for_agent") << key;
        const json& contract = card["contract"];
        EXPECT_EQ(json(read.missing), contract["missing"]) << key;
        EXPECT_EQ(read.context_present, contract["context_present"].get<bool>()) << key;
        EXPECT_EQ(read.acceptance_checks_total,
                  contract["acceptance_checks_total"].get<std::uint64_t>())
            << key;
        EXPECT_EQ(read.permission_boundaries, contract["permission_boundaries"]) << key;
    }
}

// A member of the wrong type reads as absent, never as a value: "true" is no
// context, 2.0 and -1 are no count, a number is no name.
TEST(WorkCard, AWrongTypeReadsAsAbsent) {
    const json card = {{"source_key", 7},
                       {"name", json::array({"x"})},
                       {"work_state", true},
                       {"contract",
                        {{"missing", {"context", 3, nullptr, "acceptance_checks"}},
                         {"context_present", "true"},
                         {"acceptance_checks_total", 2.0},
                         {"permission_boundaries", "read_only"}}}};
    const WorkCard read = read_work_card(card);
    EXPECT_EQ(read.source_key, std::nullopt);
    EXPECT_EQ(read.name, std::nullopt);
    EXPECT_FALSE(read.ready_for_agent);
    EXPECT_EQ(read.missing, (std::vector<std::string>{"context", "acceptance_checks"}));
    EXPECT_FALSE(read.context_present);
    EXPECT_EQ(read.acceptance_checks_total, std::nullopt);
    // Kept as sent: the composer refuses it as a boundary and repeats it.
    EXPECT_EQ(read.permission_boundaries, json("read_only"));

    json negative = card;
    negative["contract"]["acceptance_checks_total"] = -1;
    EXPECT_EQ(read_work_card(negative).acceptance_checks_total, std::nullopt);
    EXPECT_EQ(read_work_card(json::array({card})).source_key, std::nullopt);
    json no_contract = card;
    no_contract["contract"] = json::array();
    EXPECT_TRUE(read_work_card(no_contract).missing.empty());
    EXPECT_EQ(read_work_card(no_contract).permission_boundaries, std::nullopt);
}

} // namespace
} // namespace kelvanor
