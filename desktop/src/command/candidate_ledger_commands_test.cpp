// The local-model candidate's result on the ledger's road: the document the
// run seals is appended through the installed arm with its claims; a copy the
// page changed is refused with the result check's own message.
#include "command/dispatch_and_wait_test.hpp"
#include "command/evidence_commands.hpp"
#include "tolvenar/tolvenar_candidate_result_test_fixture.hpp"

#include "support/page_round_trip.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

class CandidateLedgerRoad : public ::testing::Test {
  protected:
    CandidateLedgerRoad() {
        install_owned_claims_arms(composition_.ledger->arms);
        EXPECT_TRUE(register_evidence_commands(table_, composition_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}, nullptr});
    }
    Result<json> append(const json& source) {
        return test::dispatch_and_parse(table_, context_, "append_evidence_entry",
                                        {{"request",
                                          {{"schema", "kelvanor.evidence_append_request.v1"},
                                           {"event_type", "tolvenar_ollama_candidate_verified"},
                                           {"source_document", source}}}});
    }

    test::TempAppDir temp_;
    Composition composition_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

TEST_F(CandidateLedgerRoad, TheSealedResultIsAppendedAChangedOneIsNot) {
    const auto from_page = test::through_the_page(test::sealed_candidate_result());
    ASSERT_TRUE(from_page) << from_page.error();
    const auto appended = append(*from_page);
    ASSERT_TRUE(appended.has_value()) << appended.error();
    EXPECT_NE(appended->dump().find("local-model:ollama_native:hermes3:8b"), std::string::npos);

    json changed = *from_page;
    changed["generation"]["duration_ms"] = 64001;
    const auto refused = append(changed);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Empreinte candidate incoherente.");
}

} // namespace
} // namespace kelvanor
