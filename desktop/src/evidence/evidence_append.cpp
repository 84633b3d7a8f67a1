/*
 * Both ways in share one append path; append_evidence_core only puts a check of the ledger
 * contract in front of it and passes no running digest. The path runs its refusals first: source
 * size, claims arm, claims size, repeated decision, duplicate, full ledger. Only then is the
 * ledger changed. The new entry is sealed before the ledger, because the ledger's head digest is
 * taken from the sealed entry and the ledger's own seal comes after that. The ledger travels by
 * value and comes back in the outcome, while a failure returns just the error.
 */
#include "evidence/evidence_append.hpp"

#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_documents.hpp"
#include "evidence/evidence_verification.hpp"

#include <initializer_list>
#include <string>

namespace kelvanor {
namespace {

// The member names from an entry down to the claim a decision is known by.
using ClaimPath = std::initializer_list<std::string_view>;

// An entry of `event_type` whose string at `claim` equals `digest`. Every
// append walks the whole chain here, so the path is walked member by member
// rather than parsed as a pointer once per entry.
bool decision_recorded(const json& entries, std::string_view event_type, ClaimPath claim,
                       std::string_view digest) {
    for (const json& entry : entries) {
        const std::string* type = find_json_member_text(entry, "event_type");
        if (type == nullptr || *type != event_type)
            continue;
        const json* claimed = &entry;
        for (const std::string_view key : claim) {
            claimed = find_json_member(*claimed, key);
            // Stops at the first missing member, since another step would dereference a null
            // pointer.
            if (claimed == nullptr)
                break;
        }
        if (json_string_is(claimed, digest))
            return true;
    }
    return false;
}

std::string seed_digest_prefix(const json& seed) {
    return evidence_digest(seed).substr(0, 24);
}

} // namespace

bool finish_review_exists_for_run(const json& entries, std::string_view run_digest) {
    return decision_recorded(entries, "tolvenar_stack_finish_review_recorded",
                             {"evidence", "claims", "source_run_integrity_sha256"}, run_digest);
}

Result<EvidenceAppendOutcome> append_evidence_core(json ledger, std::string_view event_type,
                                                   const json& source, std::uint64_t now_ms,
                                                   const EvidenceClaimsArms& arms) {
    TRY(check_evidence_ledger_contract(ledger));
    return append_to_verified_evidence_ledger(std::move(ledger), event_type, source, now_ms, arms,
                                              nullptr);
}

Result<EvidenceAppendOutcome>
append_to_verified_evidence_ledger(json ledger, std::string_view event_type, const json& source,
                                   std::uint64_t now_ms, const EvidenceClaimsArms& arms,
                                   GrowingArrayDigest* ledger_digest) {
    // The source is validated before the ledger is looked at, so an invalid
    // source is refused even when it duplicates an entry or the ledger is full.
    try {
        // The limit is on the bytes of the compact dump, and a source of exactly the limit passes.
        // dump() throws on text that is not valid UTF-8, which the catch turns into an ordinary
        // refusal.
        if (source.dump().size() > kMaxEvidenceSourceBytes)
            return fail("Source Evidence Ledger trop volumineuse.");
    } catch (const json::exception& e) {
        return fail(std::string("Source Evidence Ledger non serialisable: ") + e.what());
    }
    const json claims = TRY(derive_evidence_claims(arms, event_type, source));
    try {
        if (claims.dump().size() > kMaxEvidenceClaimsBytes)
            return fail("Preuves copiees trop volumineuses pour Evidence Ledger.");
    } catch (const json::exception& e) {
        return fail(std::string("Source Evidence Ledger non serialisable: ") + e.what());
    }

    const std::string source_digest = evidence_digest(source);
    const json& entries = ledger["entries"];

    // This runs before the duplicate check, so sending the same finish review twice is refused
    // here when its claims carry the run digest, instead of ending as a silent duplicate.
    if (event_type == "tolvenar_stack_finish_review_recorded" &&
        finish_review_exists_for_run(entries,
                                     json_text_or(claims, "/claims/source_run_integrity_sha256")))
        return fail("Une revue de finition existe deja pour ce run Tolvenar.");
    if (event_type == "workstack_human_review_recorded" &&
        decision_recorded(entries, "workstack_human_review_recorded",
                          {"evidence", "claims", "source_arena_integrity_sha256"},
                          json_text_or(claims, "/claims/source_arena_integrity_sha256")))
        return fail("Une decision humaine existe deja pour ce run Workstack Arena.");

    // A duplicate is the same source under the same event type; the same source under another type
    // makes a new entry. Since this comes before the size limit, a duplicate sent to a full ledger
    // still succeeds with nothing appended.
    if (decision_recorded(entries, event_type, {"evidence", "source_document_sha256"},
                          source_digest))
        return EvidenceAppendOutcome{false, std::move(ledger)};

    const std::size_t count = entries.size();
    if (count >= kMaxEvidenceEntries)
        return fail("Evidence Ledger a atteint sa limite locale.");

    // The link to the entry before, or null when the ledger has no head yet. Sequences start at 1:
    // with 4 entries stored, the new one gets 5.
    json previous = ledger.contains("head_digest") ? ledger["head_digest"] : json(nullptr);
    const std::uint64_t sequence = count + 1;
    // The ledger's id and creation time are set by its first entry, and later appends leave them
    // alone.
    if (count == 0) {
        ledger["ledger_id"] =
            "ledger-" + seed_digest_prefix({{"recorded_at_ms", now_ms},
                                            {"source_document_sha256", source_digest}});
        ledger["created_at_ms"] = now_ms;
    }
    // The id depends on the entry's place in the chain as well as on its source. It must be built
    // before `previous` is moved into the entry below.
    const std::string entry_id =
        "ev-" + seed_digest_prefix({{"sequence", sequence},
                                    {"event_type", event_type},
                                    {"source_document_sha256", source_digest},
                                    {"previous_digest", previous}});

    // The source itself is not stored, only its schema, its digests and the claims drawn from it.
    // Blocks the arm leaves out take defaults: the board observer's claims have no validation,
    // execution or human_decision, so all three are filled in here. source_contract_valid can be a
    // plain true because a source refused by its arm never gets this far.
    json entry = {
        {"schema", kEvidenceEntrySchema},
        {"contract_version", kEvidenceContractVersion},
        {"entry_id", entry_id},
        {"sequence", sequence},
        {"recorded_at_ms", now_ms},
        {"event_type", event_type},
        {"workstack_id", json_copy_or(claims, "/workstack_id", nullptr)},
        {"actor", json_copy_or(claims, "/actor", nullptr)},
        {"evidence",
         {{"source_schema",
           source.is_object() && source.contains("schema") ? source["schema"] : json(nullptr)},
          {"source_document_sha256", source_digest},
          {"source_integrity_sha256", json_copy_or(claims, "/source_integrity_sha256", nullptr)},
          {"proof_level", json_copy_or(claims, "/proof_level", nullptr)},
          {"claims", json_copy_or(claims, "/claims", json::object())},
          {"source_contract_valid", true}}},
        {"validation", json_copy_or(claims, "/validation", default_validation_block())},
        {"execution", json_copy_or(claims, "/execution", default_execution_block())},
        {"human_decision", json_copy_or(claims, "/human_decision", default_human_decision_block())},
        {"critique", {{"status", "not_performed"}}},
        {"privacy",
         {{"raw_source_stored", false},
          {"raw_prompt_stored", false},
          {"raw_model_output_stored", false},
          {"credentials_stored", false}}},
        {"previous_digest", std::move(previous)},
    };
    entry = TRY(seal_evidence_document(std::move(entry)));
    // Copied after sealing, when the digest exists, and before the entry is moved into the array.
    json head = entry["integrity"]["digest"];

    ledger["entries"].push_back(std::move(entry));
    ledger["head_digest"] = std::move(head);
    ledger["updated_at_ms"] = now_ms;
    // Written before the seal so that the ledger is sealed with its final values. It states a
    // valid chain ahead of the check below; if that check fails, the error is returned in place of
    // this ledger.
    ledger["verification"] = {
        {"chain_valid", true}, {"entries_verified", sequence}, {"last_verified_at_ms", now_ms}};
    // The caller's running digest first changes here, so the refusals and the duplicate case above
    // leave it untouched. It takes in the entry as stored, then closes over the ledger, whose
    // other members must already be final.
    if (ledger_digest != nullptr) {
        ledger_digest->append(ledger["entries"].back());
        std::string digest = ledger_digest->digest(ledger);
        ledger = TRY(seal_evidence_document_as(std::move(ledger), std::move(digest)));
    } else {
        ledger = TRY(seal_evidence_document(std::move(ledger)));
    }
    TRY(verify_evidence_append(ledger));
    return EvidenceAppendOutcome{true, std::move(ledger)};
}

} // namespace kelvanor
