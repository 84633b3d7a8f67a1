/*
 * Maps the observer's JSON onto a plain record by fixed pointers and judges nothing itself: flags
 * are collected here and weighed by the caller.
 */
#include "evidence/board_observer_record.hpp"

#include "evidence/evidence_claim_rules.hpp"

#include <array>

namespace kelvanor {
namespace {

// Only read_only must be true; the other five must be false. A seventh rule needs the array size
// raised too, and the reader's test expects six flags.
constexpr std::array<JsonFlagRule, 6> kObserverFlags{{
    {"/read_only", true},
    {"/credential_persisted", false},
    {"/raw_payload_returned", false},
    {"/snapshot/permissions/write_board", false},
    {"/snapshot/privacy/api_key_returned", false},
    {"/snapshot/privacy/raw_descriptions_returned", false},
}};

} // namespace

BoardObserverRecord read_board_observer_result(const json& result) {
    return {
        .schema = text_claim(result, "/schema"),
        .snapshot_schema = text_claim(result, "/snapshot/schema"),
        .flags = read_json_flags(result, kObserverFlags),
        .response_digest = text_claim(result, "/snapshot/evidence/source_response_sha256"),
        .lanes = count_claim(result, "/snapshot/counts/lanes"),
        .cards = count_claim(result, "/snapshot/counts/cards"),
        .incomplete_contracts = count_claim(result, "/snapshot/counts/incomplete_contracts"),
        .ready_for_agent = count_claim(result, "/snapshot/states/ready_for_agent"),
        .warnings_total = list_length_claim(result, "/snapshot/warnings"),
    };
}

} // namespace kelvanor
