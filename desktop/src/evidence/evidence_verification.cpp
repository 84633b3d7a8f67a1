/*
 * Seals ledger documents and decides whether a stored chain holds. Both contract checks run one
 * path: schema, storage version and migration list first, then the entry cap, the entries in
 * order, the head and policy flags, and last the digest over the whole ledger. The digest returned
 * for one entry is the link demanded of the next, so the walk has to go from first to last. The
 * append check runs the same entry and head steps on the last entry alone. Local rules per event
 * type come from one table built on first use.
 */
#include "evidence/evidence_verification.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_chain_records.hpp"
#include "evidence/evidence_documents.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

namespace kelvanor {
namespace {

// Ledger documents are sealed in the page's number form, so a digest survives
// the document's trip through the page's JSON whichever side wrote it.
constexpr IntegrityOptions kEvidenceSeal{.form = FloatForm::ecmascript};

// The label is spliced into both digest texts: "du Ledger" gives "Empreinte du Ledger
// incoherente.", which tells a ledger's failure from an entry's.
IntegrityTexts evidence_integrity_texts(std::string_view label) {
    return {.invalid_document = "Document Evidence Ledger invalide.",
            .missing_digest = "Empreinte " + std::string(label) + " absente ou invalide.",
            .mismatch = "Empreinte " + std::string(label) + " incoherente.",
            .bad_kind = {}};
}

using Entry = EvidenceEntryRecord;

// One requirement of the local policy on a member of the entry read.
struct Requirement {
    // one_of reads through `text` and is_false through `flag`; the two cost kinds read the cost
    // members directly and leave both pointers null.
    enum class Kind { one_of, is_false, integer_zero, present_null };
    Kind kind;
    std::optional<std::string> Entry::*text = nullptr; // one_of
    std::optional<bool> Entry::*flag = nullptr;        // is_false
    std::vector<std::string_view> words = {};

    bool holds(const Entry& entry) const {
        switch (kind) {
        case Kind::one_of: {
            const std::optional<std::string>& value = entry.*text;
            return value && std::find(words.begin(), words.end(), *value) != words.end();
        }
        case Kind::is_false:
            // An empty optional is not equal to false, so a missing flag fails instead of passing
            // as unset.
            return entry.*flag == false;
        // A JSON integer, never a float: 0.0 fails.
        case Kind::integer_zero:
            return entry.api_cost_count == 0u;
        case Kind::present_null:
            return entry.api_cost_null;
        }
        return false;
    }
};

using K = Requirement::Kind;

// The words are copied into a vector because the list's own array ends with the calling
// expression. The views still point at the callers' characters, here string literals, which
// outlive the table.
Requirement one_of(std::optional<std::string> Entry::*text,
                   std::initializer_list<std::string_view> words) {
    return {K::one_of, text, nullptr, std::vector<std::string_view>(words)};
}
Requirement is_false(std::optional<bool> Entry::*flag) {
    return {K::is_false, nullptr, flag};
}
// The cost members are the only ones a policy holds to a number or to null.
Requirement cost_zero() {
    return {K::integer_zero};
}
Requirement cost_null() {
    return {K::present_null};
}
Requirement cost_status(std::string_view word) {
    return one_of(&Entry::cost_status, {word});
}
Requirement decision(std::initializer_list<std::string_view> words) {
    return one_of(&Entry::decision, words);
}

// `started` is the value demanded of two members at once, the started flag and the independent
// verification flag. Event types listed together share one set of requirements, so a
// benchmark_commons_export_recorded entry may carry the action "revoke".
struct PolicyRow {
    std::vector<std::string_view> event_types;
    bool started;
    std::vector<Requirement> requirements;
};

// Built once and never changed afterwards, so a row pointer handed out by policy_row stays valid
// while the program runs.
const std::vector<PolicyRow>& policy_table() {
    static const std::vector<PolicyRow> table = [] {
        // There is no cost_zero here: a stack run is held to its cost status but not to an amount,
        // so a cost of 3.5 passes.
        const std::vector<Requirement> stack_run = {
            decision({"explicitly_selected_and_confirmed_in_native_ui"}),
            cost_status("declared_observation_with_unknowns_preserved"),
            is_false(&Entry::subscription_automation), is_false(&Entry::winner_declared)};
        std::vector<Requirement> stack_failure = stack_run;
        stack_failure.push_back(is_false(&Entry::raw_error_stored));
        stack_failure.push_back(is_false(&Entry::comparison_eligible));
        return std::vector<PolicyRow>{
            {{"workstack_human_review_recorded"},
             false,
             {decision(
                  {"rejected_by_human", "revision_requested", "accepted_for_future_comparison"}),
              cost_zero(), cost_status("not_incurred")}},
            {{"local_action_decision_recorded"},
             false,
             {cost_zero(), cost_status("not_incurred"),
              decision({"explicitly_rejected_in_native_ui"})}},
            {{"tolvenar_stack_finish_review_recorded"},
             false,
             {decision({"structured_owner_finish_recorded"}), cost_zero(),
              cost_status("not_incurred"), is_false(&Entry::objective_score_modified),
              is_false(&Entry::pareto_eligible), is_false(&Entry::winner_declared)}},
            {{"local_action_execution_recorded"},
             true,
             {cost_zero(), cost_status("local_action_no_api_cost"),
              decision({"explicitly_approved_in_native_ui"}),
              one_of(&Entry::claimed_action,
                     {"install_model", "benchmark_model", "export_report"})}},
            {{"benchmark_commons_export_recorded", "benchmark_commons_revocation_recorded"},
             true,
             {cost_zero(), cost_status("local_export_no_api_cost"),
              decision({"explicitly_approved_in_native_ui", "explicitly_revoked_in_native_ui"}),
              one_of(&Entry::claimed_action, {"export", "revoke"}), is_false(&Entry::network_sent),
              is_false(&Entry::field_test_proof), is_false(&Entry::community_verified)}},
            {{"tolvenar_stack_run_verified"}, true, stack_run},
            {{"tolvenar_stack_failure_recorded"}, true, stack_failure},
            {{"tolvenar_reference_pilot_verified"},
             true,
             {cost_zero(), cost_status("not_incurred"),
              decision({"explicitly_confirmed_reference_pilot"})}},
            {{"tolvenar_ollama_candidate_verified"},
             true,
             {cost_zero(), cost_status("api_not_incurred_energy_not_measured"),
              decision({"explicitly_confirmed_local_candidate"})}},
            {{"workstack_arena_codex_pilot_verified"},
             true,
             {cost_null(), cost_status("vendor_cli_quota_or_cost_unknown"),
              decision({"explicitly_confirmed_codex_cli_pilot"})}},
        };
    }();
    return table;
}

const PolicyRow* policy_row(std::string_view event_type) {
    for (const auto& row : policy_table()) {
        for (const auto type : row.event_types) {
            if (type == event_type)
                return &row;
        }
    }
    return nullptr;
}

// A type outside the table is accepted only as a record of something not started:
// "some_future_event" passes when the three flags below read false and fails when started is true.
// The comparisons are between optional and bool, so an absent flag differs from both values and is
// refused.
bool entry_meets_local_policy(const Entry& entry, std::string_view event_type) {
    const PolicyRow* row = policy_row(event_type);
    const bool started = row ? row->started : false;
    if (entry.raw_source_stored != false || entry.started != started ||
        entry.independent_run_verification != started)
        return false;
    if (!row)
        return true;
    for (const auto& requirement : row->requirements) {
        if (!requirement.holds(entry))
            return false;
    }
    return true;
}

} // namespace

Result<json> seal_evidence_document(json document) {
    return seal_document(std::move(document), kEvidenceSeal, evidence_integrity_texts({}));
}

Result<json> seal_evidence_document_as(json document, std::string digest) {
    return seal_document_as(std::move(document), std::move(digest), kEvidenceSeal,
                            evidence_integrity_texts({}));
}

std::optional<GrowingArrayDigest> open_evidence_ledger_digest(const json& ledger) {
    // An oversized chain is refused by the check without being walked.
    const json* entries = find_json_member(ledger, "entries");
    if (entries && entries->is_array() && entries->size() > kMaxEvidenceEntries)
        return std::nullopt;
    // The form must be the seal's: a digest opened with another number form could differ from the
    // sealed one, for example where 1.0 is written as 1.
    return GrowingArrayDigest::open(ledger, "entries", kEvidenceSeal.form);
}

Result<std::string> check_evidence_integrity(const json& document, std::string_view label) {
    // Byte for byte: a digest stored in upper case is well formed but never
    // equal to the lower-case one computed here.
    TRY(check_document_integrity(document, kEvidenceSeal, evidence_integrity_texts(label)));
    // The check above has passed, so both members exist and the stored digest equals the computed
    // one; returning it saves hashing again.
    return document.at("integrity").at("digest").get<std::string>();
}

namespace {

// One entry at `position` (from 1) linked to `previous`, the digest of the
// entry before it (none for the first); its own digest when it holds.
Result<std::string> check_chained_entry(const json& entry, std::uint64_t position,
                                        const std::optional<std::string>& previous) {
    // The order decides which fault is named. Place, link, type and policy are compared before the
    // digest, so an unsealed edit to `sequence` is reported as a sequence fault, and hashing is
    // left to entries that passed the rest.
    const Entry read = read_evidence_entry(entry);
    if (read.schema != kEvidenceEntrySchema || read.sequence != position)
        return fail("Sequence Evidence Ledger invalide.");
    // A link that is no text counts as none: only the first entry has none.
    if (read.previous_digest != previous)
        return fail("Chaine Evidence Ledger rompue.");
    // Must come before the policy check, whose call dereferences the type.
    if (!read.event_type)
        return fail("Type d'entree Evidence Ledger absent.");
    if (!entry_meets_local_policy(read, *read.event_type))
        return fail("Entree Evidence Ledger non conforme a la politique locale.");

    return check_evidence_integrity(entry, "d'entree");
}

// The head names the last entry's digest (none for an empty chain) and the
// ledger's policy is the local one.
Result<void> check_head_and_policy(const EvidenceChainRecord& ledger,
                                   const std::optional<std::string>& last) {
    if (ledger.head_digest != last)
        return fail("Tete Evidence Ledger incoherente.");
    if (!json_flags_hold(ledger.policy_flags))
        return fail("Politique de confidentialite Evidence Ledger invalide.");
    return {};
}

// `digest`, when given, is held open on this very ledger and spares the
// ledger's own digest a second pass over the chain.
Result<void> verify_chain(const EvidenceChainRecord& read, const json& ledger,
                          const GrowingArrayDigest* digest) {
    if (!read.entries)
        return fail("Entrees Evidence Ledger absentes.");
    // Checked before any entry is read, so an oversized ledger is refused
    // without walking it.
    if (read.entries->size() > kMaxEvidenceEntries)
        return fail("Evidence Ledger trop volumineux.");

    // In a chain of three, entry 1 must link to none, entry 2 to the digest returned for entry 1,
    // and entry 3 to that of entry 2; `previous` then holds the value the head must name.
    std::optional<std::string> previous;
    std::uint64_t position = 1;
    for (const json& entry : *read.entries)
        previous = TRY(check_chained_entry(entry, position++, previous));
    TRY(check_head_and_policy(read, previous));
    // The ledger's own digest is compared last, so a changed entry is named as that entry's fault
    // although it upsets the ledger's digest too.
    if (digest != nullptr)
        return check_document_integrity_as(ledger, *digest, kEvidenceSeal,
                                           evidence_integrity_texts("du Ledger"));
    TRY(check_evidence_integrity(ledger, "du Ledger"));
    return {};
}

} // namespace

Result<void> verify_evidence_chain(const json& ledger) {
    return verify_chain(read_evidence_chain(ledger), ledger, nullptr);
}

Result<void> verify_evidence_append(const json& ledger) {
    const EvidenceChainRecord read = read_evidence_chain(ledger);
    const json* entries = read.entries;
    // An empty ledger fails here, unlike in the full walk, since an append leaves at least one
    // entry.
    if (!entries || entries->empty())
        return fail("Entrees Evidence Ledger absentes.");
    if (entries->size() > kMaxEvidenceEntries)
        return fail("Evidence Ledger trop volumineux.");
    const std::size_t count = entries->size();
    std::optional<std::string> previous;
    // With three entries, count - 2 is index 1, the second entry, whose stored digest the last one
    // must name. A lone entry skips this step and must link to none; the unsigned subtraction
    // would otherwise wrap.
    if (count > 1) {
        const json* digest = find_json_pointer((*entries)[count - 2], "/integrity/digest");
        if (!digest || !digest->is_string())
            return fail("Chaine Evidence Ledger rompue.");
        previous = digest->get<std::string>();
    }
    const std::string last = TRY(check_chained_entry(entries->back(), count, previous));
    return check_head_and_policy(read, last);
}

namespace {

Result<void> check_contract(const json& ledger, const GrowingArrayDigest* digest) {
    const EvidenceChainRecord read = read_evidence_chain(ledger);
    // Settled before the chain, so a ledger of another schema or storage version is refused as
    // such and none of its entries is checked.
    if (read.schema != kEvidenceLedgerSchema || read.storage_version != 2u ||
        !read.migration_history_listed)
        return fail("Contrat Evidence Ledger invalide.");
    return verify_chain(read, ledger, digest);
}

} // namespace

Result<void> check_evidence_ledger_contract(const json& ledger) {
    return check_contract(ledger, nullptr);
}

Result<void> check_evidence_ledger_contract(const json& ledger, const GrowingArrayDigest& digest) {
    return check_contract(ledger, &digest);
}

} // namespace kelvanor
