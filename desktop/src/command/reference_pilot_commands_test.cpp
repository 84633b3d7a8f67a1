// The reference pilot's document on the ledger's road: the pilot's own
// document is appended through the installed arm, a tampered copy is refused
// with the pilot validator's message.
#include "command/ledger_append_road_test.hpp"
#include "tolvenar/reference_pilot_result.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Builds a fixed run and seals its document in place, so the returned json already carries the
// digest that the ledger checks. The seal is tested with EXPECT, which marks a failure but still
// lets the function return.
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

TEST(ReferencePilotLedgerRoad, ThePilotsDocumentIsAppendedATamperedOneIsNot) {
    const test::LedgerAppendRoad road("tolvenar_reference_pilot_verified");
    const json document = pilot_document();
    const auto appended = road.append(document);
    // Stops the test if the untouched document is refused, because the refusal below only means
    // something once the same document has passed.
    ASSERT_TRUE(appended.has_value()) << appended.error();

    json tampered = document;
    // The sealed value is 120. Moving it to 121 without sealing again leaves the old digest on
    // changed content, and the refusal names the digest, not the duration.
    tampered["worker"]["duration_ms"] = 121;
    const auto refused = road.append(tampered);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Empreinte du resultat pilote incoherente.");
}

} // namespace
} // namespace kelvanor
