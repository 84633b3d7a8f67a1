#include "evidence/evidence_verification.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "evidence/evidence_documents.hpp"

#include <initializer_list>
#include <optional>
#include <vector>

namespace kelvanor {
namespace {

// Ledger documents are sealed in the page's number form, so a digest survives
// the document's trip through the page's JSON whichever side wrote it.
constexpr IntegrityOptions kEvidenceSeal{.form = FloatForm::ecmascript};

IntegrityTexts evidence_integrity_texts(std::string_view label) {
    return {.invalid_document = "Document Evidence Ledger invalide.",
            .missing_digest = "Empreinte " + std::string(label) + " absente ou invalide.",
            .mismatch = "Empreinte " + std::string(label) + " incoherente.",
            .bad_kind = {}};
}

// A JSON integer, never a float: 0.0 and 2.0 fail.
bool is_exact_uint(const json* value, std::uint64_t expected) {
    if (!value)
        return false;
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() == expected;
    if (value->is_number_integer())
        return value->get<std::int64_t>() >= 0 &&
               static_cast<std::uint64_t>(value->get<std::int64_t>()) == expected;
    return false;
}

// One requirement of the local policy on the member at `pointer`.
struct Requirement {
    enum class Kind { one_of, is_false, integer_zero, present_null };
    std::string_view pointer;
    Kind kind;
    std::vector<std::string_view> words = {};

    bool holds(const json& entry) const {
        const json* value = find_json_pointer(entry, pointer);
        switch (kind) {
        case Kind::one_of:
            if (!value || !value->is_string())
                return false;
            for (const auto word : words) {
                if (value->get_ref<const std::string&>() == word)
                    return true;
            }
            return false;
        case Kind::is_false:
            return json_bool_is(value, false);
        case Kind::integer_zero:
            return is_exact_uint(value, 0);
        case Kind::present_null:
            return value && value->is_null();
        }
        return false;
    }
};

using K = Requirement::Kind;

Requirement one_of(std::string_view pointer, std::initializer_list<std::string_view> words) {
    return {pointer, K::one_of, std::vector<std::string_view>(words)};
}
Requirement is_false(std::string_view pointer) {
    return {pointer, K::is_false};
}
Requirement cost_zero() {
    return {"/execution/api_cost_eur", K::integer_zero};
}
Requirement cost_status(std::string_view word) {
    return one_of("/execution/cost_status", {word});
}
Requirement decision(std::initializer_list<std::string_view> words) {
    return one_of("/human_decision/status", words);
}

struct PolicyRow {
    std::vector<std::string_view> event_types;
    bool started;
    std::vector<Requirement> requirements;
};

const std::vector<PolicyRow>& policy_table() {
    static const std::vector<PolicyRow> table = [] {
        const std::vector<Requirement> stack_run = {
            decision({"explicitly_selected_and_confirmed_in_native_ui"}),
            cost_status("declared_observation_with_unknowns_preserved"),
            is_false("/evidence/claims/subscription_automation"),
            is_false("/evidence/claims/winner_declared")};
        std::vector<Requirement> stack_failure = stack_run;
        stack_failure.push_back(is_false("/evidence/claims/raw_error_stored"));
        stack_failure.push_back(is_false("/evidence/claims/comparison_eligible"));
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
              cost_status("not_incurred"), is_false("/evidence/claims/objective_score_modified"),
              is_false("/evidence/claims/pareto_eligible"),
              is_false("/evidence/claims/winner_declared")}},
            {{"local_action_execution_recorded"},
             true,
             {cost_zero(), cost_status("local_action_no_api_cost"),
              decision({"explicitly_approved_in_native_ui"}),
              one_of("/evidence/claims/action",
                     {"install_model", "benchmark_model", "export_report"})}},
            {{"benchmark_commons_export_recorded", "benchmark_commons_revocation_recorded"},
             true,
             {cost_zero(), cost_status("local_export_no_api_cost"),
              decision({"explicitly_approved_in_native_ui", "explicitly_revoked_in_native_ui"}),
              one_of("/evidence/claims/action", {"export", "revoke"}),
              is_false("/evidence/claims/network_sent"),
              is_false("/evidence/claims/field_test_proof"),
              is_false("/evidence/claims/community_verified")}},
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
             {{"/execution/api_cost_eur", K::present_null},
              cost_status("vendor_cli_quota_or_cost_unknown"),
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

bool entry_meets_local_policy(const json& entry, std::string_view event_type) {
    const PolicyRow* row = policy_row(event_type);
    const bool started = row ? row->started : false;
    if (!json_bool_is(find_json_pointer(entry, "/privacy/raw_source_stored"), false))
        return false;
    if (!json_bool_is(find_json_pointer(entry, "/execution/started"), started))
        return false;
    if (!json_bool_is(find_json_pointer(entry, "/validation/independent_run_verification"),
                      started))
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

Result<std::string> check_evidence_integrity(const json& document, std::string_view label) {
    // Byte for byte: a digest stored in upper case is well formed but never
    // equal to the lower-case one computed here.
    TRY(check_document_integrity(document, kEvidenceSeal, evidence_integrity_texts(label)));
    return document.at("integrity").at("digest").get<std::string>();
}

namespace {

// One entry at `position` (from 1) linked to `previous`, the digest of the
// entry before it (none for the first); its own digest when it holds.
Result<std::string> check_chained_entry(const json& entry, std::uint64_t position,
                                        const std::optional<std::string>& previous) {
    const json* schema = find_json_member(entry, "schema");
    if (!entry.is_object() || !schema || !schema->is_string() ||
        schema->get_ref<const std::string&>() != kEvidenceEntrySchema ||
        !is_exact_uint(find_json_member(entry, "sequence"), position))
        return fail("Sequence Evidence Ledger invalide.");

    const json* link = find_json_member(entry, "previous_digest");
    const bool linked = link && link->is_string()
                            ? previous && *previous == link->get_ref<const std::string&>()
                            : !previous.has_value();
    if (!linked)
        return fail("Chaine Evidence Ledger rompue.");

    const json* event_type = find_json_member(entry, "event_type");
    if (!event_type || !event_type->is_string())
        return fail("Type d'entree Evidence Ledger absent.");
    if (!entry_meets_local_policy(entry, event_type->get_ref<const std::string&>()))
        return fail("Entree Evidence Ledger non conforme a la politique locale.");

    return check_evidence_integrity(entry, "d'entree");
}

// The head names the last entry's digest (none for an empty chain) and the
// ledger's policy is the local one.
Result<void> check_head_and_policy(const json& ledger, const std::optional<std::string>& last) {
    const json* head = find_json_member(ledger, "head_digest");
    const bool head_ok = head && head->is_string()
                             ? last && *last == head->get_ref<const std::string&>()
                             : !last.has_value();
    if (!head_ok)
        return fail("Tete Evidence Ledger incoherente.");

    if (!json_bool_is(find_json_pointer(ledger, "/policy/raw_source_documents_stored"), false) ||
        !json_bool_is(find_json_pointer(ledger, "/policy/append_only_between_resets"), true))
        return fail("Politique de confidentialite Evidence Ledger invalide.");
    return {};
}

const json* checked_entries(const json& ledger) {
    const json* entries = find_json_member(ledger, "entries");
    return entries && entries->is_array() ? entries : nullptr;
}

} // namespace

Result<void> verify_evidence_chain(const json& ledger) {
    const json* entries = checked_entries(ledger);
    if (!entries)
        return fail("Entrees Evidence Ledger absentes.");
    // Checked before any entry is read, so an oversized ledger is refused
    // without walking it.
    if (entries->size() > kMaxEvidenceEntries)
        return fail("Evidence Ledger trop volumineux.");

    std::optional<std::string> previous;
    std::uint64_t position = 1;
    for (const json& entry : *entries)
        previous = TRY(check_chained_entry(entry, position++, previous));
    TRY(check_head_and_policy(ledger, previous));
    TRY(check_evidence_integrity(ledger, "du Ledger"));
    return {};
}

Result<void> verify_evidence_append(const json& ledger) {
    const json* entries = checked_entries(ledger);
    if (!entries || entries->empty())
        return fail("Entrees Evidence Ledger absentes.");
    if (entries->size() > kMaxEvidenceEntries)
        return fail("Evidence Ledger trop volumineux.");
    const std::size_t count = entries->size();
    std::optional<std::string> previous;
    if (count > 1) {
        const json* digest = find_json_pointer((*entries)[count - 2], "/integrity/digest");
        if (!digest || !digest->is_string())
            return fail("Chaine Evidence Ledger rompue.");
        previous = digest->get<std::string>();
    }
    const std::string last = TRY(check_chained_entry(entries->back(), count, previous));
    return check_head_and_policy(ledger, last);
}

Result<void> check_evidence_ledger_contract(const json& ledger) {
    const json* schema = find_json_member(ledger, "schema");
    const json* history = find_json_member(ledger, "migration_history");
    if (!schema || !schema->is_string() ||
        schema->get_ref<const std::string&>() != kEvidenceLedgerSchema ||
        !is_exact_uint(find_json_member(ledger, "storage_version"), 2) || !history ||
        !history->is_array())
        return fail("Contrat Evidence Ledger invalide.");
    return verify_evidence_chain(ledger);
}

} // namespace kelvanor
