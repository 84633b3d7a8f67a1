#include "evidence/board_observed_claims.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_claim_rules.hpp"

#include <utility>

namespace kelvanor {
namespace {

bool holds_string(const json& source, std::string_view pointer, std::string_view expected) {
    const json* value = find_json_pointer(source, pointer);
    return value && value->is_string() && value->get_ref<const std::string&>() == expected;
}

bool holds_bool(const json& source, std::string_view pointer, bool expected) {
    const json* value = find_json_pointer(source, pointer);
    return value && value->is_boolean() && value->get<bool>() == expected;
}

} // namespace

Result<json> board_observed_claims(const json& source) {
    const bool conforming =
        holds_string(source, "/schema", "kelvanor.board_observer_result.v1") &&
        holds_bool(source, "/read_only", true) &&
        holds_bool(source, "/credential_persisted", false) &&
        holds_bool(source, "/raw_payload_returned", false) &&
        holds_string(source, "/snapshot/schema", "kelvanor.board_snapshot.v1") &&
        holds_bool(source, "/snapshot/permissions/write_board", false) &&
        holds_bool(source, "/snapshot/privacy/api_key_returned", false) &&
        holds_bool(source, "/snapshot/privacy/raw_descriptions_returned", false);
    if (!conforming)
        return fail("Preuve Board Observer non conforme.");

    const json* digest = find_json_pointer(source, "/snapshot/evidence/source_response_sha256");
    if (!digest || !digest->is_string())
        return fail("Empreinte de reponse Board Observer absente.");
    // Either case is accepted and kept as the observer wrote it.
    if (!is_hex_digest(digest->get_ref<const std::string&>()))
        return fail("Empreinte de reponse Board Observer invalide.");

    return json{
        {"actor", {{"kind", "kelvanor_component"}, {"id", "board_observer"}}},
        {"workstack_id", nullptr},
        {"proof_level", "remote_response_digest"},
        {"source_integrity_sha256", *digest},
        {"claims",
         {{"lanes", count_claim(source, "/snapshot/counts/lanes")},
          {"cards", count_claim(source, "/snapshot/counts/cards")},
          {"incomplete_contracts", count_claim(source, "/snapshot/counts/incomplete_contracts")},
          {"ready_for_agent", count_claim(source, "/snapshot/states/ready_for_agent")},
          {"warnings_total", list_length_claim(source, "/snapshot/warnings")}}},
    };
}

} // namespace kelvanor
