// The local-model candidate's result on the ledger's road: the document the
// run seals is appended through the installed arm with its claims; a copy the
// page changed is refused with the result check's own message.
#include "command/ledger_append_road_test.hpp"
#include "tolvenar/tolvenar_candidate_result_test_fixture.hpp"

#include "support/page_round_trip.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(CandidateLedgerRoad, TheSealedResultIsAppendedAChangedOneIsNot) {
    const test::LedgerAppendRoad road("tolvenar_ollama_candidate_verified");
    const auto from_page = test::through_the_page(test::sealed_candidate_result());
    ASSERT_TRUE(from_page) << from_page.error();
    const auto appended = road.append(*from_page);
    ASSERT_TRUE(appended.has_value()) << appended.error();
    EXPECT_NE(appended->dump().find("local-model:ollama_native:hermes3:8b"), std::string::npos);

    json changed = *from_page;
    changed["generation"]["duration_ms"] = 64001;
    const auto refused = road.append(changed);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Empreinte candidate incoherente.");
}

} // namespace
} // namespace kelvanor
