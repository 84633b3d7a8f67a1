/*
 * Builds the ledger's fixed JSON documents and blocks, and decodes the append request. The append
 * result exists in two forms, a JSON tree and a text spliced around an already written ledger, and
 * the text form derives its frame from the tree form so that the two cannot drift apart. Request
 * decoding follows a set order of checks, which decides the message a caller sees when several
 * things are wrong.
 */
#include "evidence/evidence_documents.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "evidence/evidence_verification.hpp"

namespace kelvanor {

std::string evidence_digest(const json& value) {
    return canonical_document_digest(value, FloatForm::ecmascript);
}

json default_execution_block() {
    return {{"started", false},
            {"latency_ms", nullptr},
            {"api_cost_eur", 0},
            {"cost_status", "not_incurred"}};
}

json default_validation_block() {
    return {{"source_contract_valid", true}, {"independent_run_verification", false}};
}

json default_human_decision_block() {
    return {{"status", "not_recorded"}};
}

// Id, times and head digest start as null; `now_ms` goes only into the verification block. Sealing
// comes last, when all these members are in place, and its failure is passed on.
Result<json> new_evidence_ledger(std::uint64_t now_ms) {
    json ledger = {
        {"schema", kEvidenceLedgerSchema},
        {"storage_version", 2},
        {"contract_version", kEvidenceContractVersion},
        {"migration_history", json::array()},
        {"ledger_id", nullptr},
        {"created_at_ms", nullptr},
        {"updated_at_ms", nullptr},
        {"head_digest", nullptr},
        {"entries", json::array()},
        {"verification",
         {{"chain_valid", true}, {"entries_verified", 0}, {"last_verified_at_ms", now_ms}}},
        {"policy",
         {{"local_only", true},
          {"append_only_between_resets", true},
          {"raw_source_documents_stored", false},
          {"raw_prompts_stored", false},
          {"raw_model_outputs_stored", false},
          {"credentials_stored", false},
          {"human_decision_required_for_execution", true}}},
    };
    return seal_evidence_document(std::move(ledger));
}

json evidence_append_result(bool appended, json ledger) {
    return {{"schema", kEvidenceAppendResultSchema},
            {"contract_version", kEvidenceContractVersion},
            {"appended", appended},
            {"duplicate", !appended},
            {"ledger", std::move(ledger)}};
}

std::string evidence_append_result_text(bool appended, std::string_view compact_ledger) {
    // Every other member is a constant, so the ledger's place is the one
    // `"ledger":null` of the result written around a null ledger.
    const std::string around = evidence_append_result(appended, nullptr).dump();
    // Keys are written in sorted order, so the frame reads
    // `"duplicate":false,"ledger":null,"schema":...` for an appended entry. The match plus the 9
    // characters of the key lands on `null`, whose 4 characters are replaced. The ledger text goes
    // in unchecked and must already be compact JSON.
    constexpr std::string_view key = "\"ledger\":";
    constexpr std::string_view null = "null";
    const std::size_t at = around.find(std::string(key) + std::string(null)) + key.size();
    std::string text;
    text.reserve(around.size() + compact_ledger.size());
    text.append(around, 0, at).append(compact_ledger).append(around, at + null.size());
    return text;
}

namespace {

constexpr std::string_view kRequestStruct = "AppendEvidenceRequest";

// The schema is decoded before the event type, so in the array form a bad schema is reported
// first. The source may be any JSON value, null included.
Result<AppendEvidenceRequest> from_members(const json& schema, const json& event_type,
                                           const json& source) {
    auto schema_text = TRY(decode_as<std::string>(schema));
    auto type_text = TRY(decode_as<std::string>(event_type));
    return AppendEvidenceRequest{std::move(schema_text), std::move(type_text), source};
}

} // namespace

Result<AppendEvidenceRequest> AppendEvidenceRequest::from_value(const json& value) {
    if (value.is_array()) {
        const std::size_t n = value.size();
        // Two elements give "invalid length 2, expected struct AppendEvidenceRequest with 3
        // elements"; four give the other wording.
        if (n < 3)
            return fail("invalid length " + std::to_string(n) + ", expected struct " +
                        std::string(kRequestStruct) + " with 3 elements");
        if (n > 3)
            return fail("invalid length " + std::to_string(n) +
                        ", expected fewer elements in array");
        return from_members(value[0], value[1], value[2]);
    }
    auto reader = TRY(FieldReader::open(value, kRequestStruct));
    const json& object = reader.object();
    // Faults in present members come first, in key order; missing members
    // after them, in declaration order.
    for (const char* key : {"event_type", "schema"}) {
        // An absent key is left to the next loop. With `{"event_type": 5}` the caller hears about
        // the wrong type, not about the missing schema.
        const auto it = object.find(key);
        if (it == object.end())
            continue;
        TRY(decode_as<std::string>(*it));
    }
    // Only presence is tested, so a null `source_document` passes. After this loop the `at` calls
    // below cannot throw.
    for (const char* key : {"schema", "event_type", "source_document"}) {
        if (!object.contains(key))
            return fail(missing_field(key));
    }
    return from_members(object.at("schema"), object.at("event_type"), object.at("source_document"));
}

} // namespace kelvanor
