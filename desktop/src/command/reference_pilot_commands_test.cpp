// The reference pilot's document on the ledger's road: the pilot's own
// document is appended through the installed arm, a tampered copy is refused
// with the pilot validator's message.
#include "command/dispatch_and_wait_test.hpp"
#include "command/evidence_commands.hpp"
#include "tolvenar/reference_pilot_result.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

json pilot_document() {
    ReferencePilotRun run;
    run.pilot_id = "tvp-00112233445566778899aabb";
    run.selected_backend = "linux-bwrap-native";
    run.batch_id = "tvsb-ledger";
    run.experiment_digest = std::string(64, 'e');
    run.protocol_digest = std::string(64, 'f');
    run.public_seed = 17;
    run.consent = {{"confirmed", true},
                   {"scope", "reference_worker_pilot_v1"},
                   {"network_access", false},
                   {"paid_api_allowed", false},
                   {"candidate_cli_allowed", false}};
    run.worker_duration_ms = 120;
    run.evaluator_duration_ms = 95;
    run.output_bytes = 4096;
    run.submission_digest = std::string(64, '1');
    json document = reference_pilot_document(run);
    EXPECT_TRUE(seal_reference_pilot_result(document).has_value());
    return document;
}

class ReferencePilotLedgerRoad : public ::testing::Test {
  protected:
    ReferencePilotLedgerRoad() {
        install_owned_claims_arms(composition_.ledger->arms);
        EXPECT_TRUE(register_evidence_commands(table_, composition_).has_value());
        context_ = std::make_shared<CommandContext>(
            CommandContext{AppHandle{temp_.app_data(), nullptr, nullptr}, nullptr});
    }
    Result<json> append(const json& source) {
        return test::dispatch_and_parse(table_, context_, "append_evidence_entry",
                                        {{"request",
                                          {{"schema", "kelvanor.evidence_append_request.v1"},
                                           {"event_type", "tolvenar_reference_pilot_verified"},
                                           {"source_document", source}}}});
    }

    test::TempAppDir temp_;
    Composition composition_;
    CommandTable table_;
    std::shared_ptr<CommandContext> context_;
};

TEST_F(ReferencePilotLedgerRoad, ThePilotsDocumentIsAppendedATamperedOneIsNot) {
    const json document = pilot_document();
    const auto appended = append(document);
    ASSERT_TRUE(appended.has_value()) << appended.error();

    json tampered = document;
    tampered["worker"]["duration_ms"] = 121;
    const auto refused = append(tampered);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Empreinte du resultat pilote incoherente.");
}

} // namespace
} // namespace kelvanor
