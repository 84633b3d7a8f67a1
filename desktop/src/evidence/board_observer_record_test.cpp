// The board observer's result read by the ledger's board reader, on the
// result the observer writes: a promise of another type does not hold.
#include "evidence/board_observer_record.hpp"

#include "evidence/ledger_fixtures_test.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(BoardObserverRecord, TheObserversResultReadsWhereItIsWritten) {
    const BoardObserverRecord result = read_board_observer_result(test::board_source());
    EXPECT_EQ(result.schema, "kelvanor.board_observer_result.v1");
    EXPECT_EQ(result.snapshot_schema, "kelvanor.board_snapshot.v1");
    EXPECT_TRUE(json_flags_hold(result.flags));
    EXPECT_EQ(result.flags.size(), 6u);
    // The digest is upper case on purpose: it must come back exactly as written, without case
    // folding.
    EXPECT_EQ(result.response_digest,
              "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08");
    EXPECT_EQ(result.lanes, 4u);
    EXPECT_EQ(result.cards, 12u);
    EXPECT_EQ(result.incomplete_contracts, 2u);
    EXPECT_EQ(result.ready_for_agent, 3u);
    EXPECT_EQ(result.warnings_total, 2u);
}

TEST(BoardObserverRecord, APromiseOfAnotherTypeDoesNotHold) {
    // Each row spoils a promise by type or shape, not by the opposite boolean: "true" and 1 are
    // not true, and null or a missing member is not false. The last row turns the snapshot into a
    // list, so the three flags under it cannot be found while read_only still holds.
    const std::vector<std::pair<const char*, std::function<void(json&)>>> twins = {
        {"read_only as a string", [](json& s) { s["read_only"] = "true"; }},
        {"read_only as 1", [](json& s) { s["read_only"] = 1; }},
        {"write_board as null",
         [](json& s) { s["snapshot"]["permissions"]["write_board"] = nullptr; }},
        {"api key absent", [](json& s) { s["snapshot"]["privacy"].erase("api_key_returned"); }},
        {"snapshot as a list", [](json& s) { s["snapshot"] = json::array(); }},
    };
    for (const auto& [name, change] : twins) {
        // Every row starts from a new fixture, so one change cannot hide the effect of the next.
        json source = test::board_source();
        change(source);
        EXPECT_FALSE(json_flags_hold(read_board_observer_result(source).flags)) << name;
    }
    // The number 7 gives an empty digest, which the claims code then refuses as absent rather than
    // as badly formed.
    json numeric_digest = test::board_source();
    numeric_digest["snapshot"]["evidence"]["source_response_sha256"] = 7;
    EXPECT_FALSE(read_board_observer_result(numeric_digest).response_digest);
}

} // namespace
} // namespace kelvanor
