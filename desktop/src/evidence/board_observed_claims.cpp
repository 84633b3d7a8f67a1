/*
 * Reads the source once into a record, then refuses at the first check that fails: schemas and
 * flags together, then the presence of the response digest, then its hex form. Only a record that
 * passes all three reaches the claims, so a refusal carries no partial result.
 */
#include "evidence/board_observed_claims.hpp"

#include "evidence/board_observer_record.hpp"
#include "evidence/evidence_claim_rules.hpp"

namespace kelvanor {

Result<json> board_observed_claims(const json& source) {
    const BoardObserverRecord result = read_board_observer_result(source);
    const bool conforming = result.schema == "kelvanor.board_observer_result.v1" &&
                            result.snapshot_schema == "kelvanor.board_snapshot.v1" &&
                            json_flags_hold(result.flags);
    if (!conforming)
        return fail("Preuve Board Observer non conforme.");

    // A digest of the wrong type also ends here, because the reader leaves it empty.
    if (!result.response_digest)
        return fail("Empreinte de reponse Board Observer absente.");
    // Either case is accepted and kept as the observer wrote it.
    if (!is_hex_digest(*result.response_digest))
        return fail("Empreinte de reponse Board Observer invalide.");

    // An absent or mistyped count does not refuse the source; it is recorded as 0.
    return json{
        {"actor", {{"kind", "kelvanor_component"}, {"id", "board_observer"}}},
        {"workstack_id", nullptr},
        {"proof_level", "remote_response_digest"},
        {"source_integrity_sha256", *result.response_digest},
        {"claims",
         {{"lanes", result.lanes},
          {"cards", result.cards},
          {"incomplete_contracts", result.incomplete_contracts},
          {"ready_for_agent", result.ready_for_agent},
          {"warnings_total", result.warnings_total}}},
    };
}

} // namespace kelvanor
