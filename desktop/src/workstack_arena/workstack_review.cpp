/*
 * Turns a human decision about an arena receipt into a sealed review document, and checks such
 * documents. Recording validates the receipt, the acknowledgements and the decision pair, builds
 * the document, seals it, then passes it through the same validator that outside callers use. The
 * validator goes from member sets to the decision, then the values, then the digest, and each step
 * relies on the one before. The decision table is shared by both paths, so a recorded outcome and
 * a checked one cannot drift apart.
 */
#include "workstack_arena/workstack_review.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "tolvenar/tolvenar_checks.hpp"
#include "workstack_arena/workstack_arena_receipt.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

namespace kelvanor {
namespace {

// One message for every value that is off, so a caller learns that the content does not conform
// but not which member caused it.
constexpr std::string_view kNonConforming = "Resultat de revue humaine non conforme.";

// Ties a decision and its reason to the outcome they produce. The views point at string literals,
// so an outcome copied out of the table stays valid for the whole run.
struct DecisionRow {
    std::string_view decision;
    std::string_view reason_code;
    WorkstackReviewOutcome outcome;
};

// The flags follow the field order of WorkstackReviewOutcome: comparison_eligible,
// rerun_recommended, run_rejected. Each row sets exactly one of them, so request_correction gives
// false, true, false. A new decision needs a row here and nothing else in the lookup.
constexpr std::array<DecisionRow, 3> kDecisions = {{
    {"accept_for_future_comparison",
     "signed_public_receipt_accepted",
     {"accepted_for_future_comparison", true, false, false}},
    {"request_correction", "new_public_run_requested", {"revision_requested", false, true, false}},
    {"reject_run", "signed_public_receipt_rejected", {"rejected_by_human", false, false, true}},
}};

// These are both the exact member set of the request's acknowledgements and the list of those that
// must be true, so a name added here becomes required at once.
constexpr std::array<std::string_view, 4> kAcknowledgements = {
    "receipt_metrics_reviewed", "limitations_reviewed", "no_visual_artifact_claimed",
    "no_delivery_or_winner_authorized"};
// The consequences that must be false whatever the decision is. The other three members of that
// object depend on the outcome and are compared separately.
constexpr std::array<std::string_view, 5> kAuthorisations = {
    "delivery_authorized", "winner_authorized", "board_write_authorized", "merge_authorized",
    "publish_authorized"};
// Used twice by the validator: as the exact member set of the security object and as the list of
// flags that must be false. The document built in record_workstack_human_review spells the same
// names out, so a change here has to be made there too.
constexpr std::array<std::string_view, 6> kSecurityFlags = {
    "source_result_stored", "raw_cli_output_stored", "screenshot_stored",
    "free_text_stored",     "execution_started",     "credentials_read"};

// True as soon as one named member is something other than the boolean false. Asking for "not
// false" instead of "true" also catches a value of another type.
template <std::size_t N>
bool any_flag_not_false(const json& object, const std::array<std::string_view, N>& names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
        return !json_bool_is(find_json_member(object, name), false);
    });
}

// The prefix, then ASCII letters, digits, ".", "_", ":" and "-", at most
// `max_bytes` in all.
bool is_prefixed_id(std::string_view text, std::string_view prefix, std::size_t max_bytes) {
    // The prefix counts towards max_bytes: with "wsr-" and 80, at most 76 characters may follow.
    // The ranges are spelled out so that the result does not depend on the locale, and a byte of a
    // non-ASCII character fails.
    return text.starts_with(prefix) && text.size() <= max_bytes &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == ':' || c == '-';
           });
}

// Gives the field check a list made from one of the arrays above. Only the views are copied; the
// text stays in the literals.
template <std::size_t N>
std::vector<std::string_view> names(const std::array<std::string_view, N>& a) {
    return {a.begin(), a.end()};
}

// Requires each object to hold its listed members and no others, outermost first. This has to come
// before conforming, which indexes the const document directly: in nlohmann::json, operator[] on a
// const object has no defined result for an absent key.
Result<void> check_member_sets(const json& document) {
    TRY(require_exact_object_fields(document,
                                    {"schema", "contract_version", "review_id", "recorded_at_ms",
                                     "source_ref", "review", "consequences", "security",
                                     "integrity"},
                                    "resultat de revue humaine"));
    // A nested object is fetched in a way that tolerates null, so a null source_ref ends in a
    // refusal that names the source and not in a failed access.
    TRY(require_exact_object_fields(json_at_or_null(document, "/source_ref"),
                                    {"schema", "run_id", "arena_integrity_digest", "workstack_id",
                                     "candidate_id", "submission_digest", "static_checks_passed",
                                     "browser_checks_passed"},
                                    "source de revue humaine"));
    TRY(require_exact_object_fields(json_at_or_null(document, "/review"),
                                    {"scope", "reviewer_role", "decision", "reason_code", "status",
                                     "receipt_metrics_reviewed", "limitations_reviewed",
                                     "artifact_visual_inspected", "artifact_quality_approved"},
                                    "decision de revue humaine"));
    TRY(require_exact_object_fields(
        json_at_or_null(document, "/consequences"),
        {"comparison_eligible", "rerun_recommended", "run_rejected", "delivery_authorized",
         "winner_authorized", "board_write_authorized", "merge_authorized", "publish_authorized"},
        "consequences de revue humaine"));
    // The expected names come from the array that conforming also walks, so a flag cannot be
    // allowed here and then left unchecked there.
    TRY(require_exact_object_fields(json_at_or_null(document, "/security"), names(kSecurityFlags),
                                    "securite de revue humaine"));
    TRY(require_exact_object_fields(json_at_or_null(document, "/integrity"),
                                    {"algorithm", "canonicalization", "scope", "digest"},
                                    "integrite de revue humaine"));
    return {};
}

// Compares the values with what a review of this outcome must contain. It expects
// check_member_sets to have passed and the outcome to come from the document's own decision pair.
// The source's ids and digests are tested for form, as the receipt is not at hand here, and the
// document's own digest is left to check_document_integrity.
bool conforming(const json& document, const WorkstackReviewOutcome& outcome) {
    const json& source = document["source_ref"];
    const json& review = document["review"];
    const json& consequences = document["consequences"];
    const json& integrity = document["integrity"];
    // The time must be stored as an integer: 1767225600123.0 is refused although its value is
    // whole. Zero is refused as well, and a number that yields no count falls back to 0 and meets
    // the same end.
    const json* recorded = find_json_member(document, "recorded_at_ms");
    return json_text_or(document, "/schema") == "kelvanor.workstack_human_review_result.v1" &&
           json_text_or(document, "/contract_version") == "2026-07-14" &&
           is_prefixed_id(json_text_or(document, "/review_id"), "wsr-", 80) &&
           recorded != nullptr && recorded->is_number_integer() &&
           json_whole_count(recorded).value_or(0) > 0 &&
           json_text_or(source, "/schema") == kWorkstackArenaResultSchema &&
           is_prefixed_id(json_text_or(source, "/run_id"), "wsa-", 80) &&
           is_prefixed_id(json_text_or(source, "/workstack_id"), "ws-", 96) &&
           is_prefixed_id(json_text_or(source, "/candidate_id"), "codex-cli:", 160) &&
           json_is_sha256_hex(find_json_member(source, "arena_integrity_digest")) &&
           json_is_sha256_hex(find_json_member(source, "submission_digest")) &&
           json_count_within(find_json_member(source, "static_checks_passed"), 7, 7) &&
           json_count_within(find_json_member(source, "browser_checks_passed"), 39, 39) &&
           json_text_or(review, "/scope") == "signed_public_receipt_only" &&
           json_text_or(review, "/reviewer_role") == "local_human_operator" &&
           json_text_or(review, "/status") == outcome.status &&
           json_bool_is(find_json_member(review, "receipt_metrics_reviewed"), true) &&
           json_bool_is(find_json_member(review, "limitations_reviewed"), true) &&
           json_bool_is(find_json_member(review, "artifact_visual_inspected"), false) &&
           json_bool_is(find_json_member(review, "artifact_quality_approved"), false) &&
           json_bool_is(find_json_member(consequences, "comparison_eligible"),
                        outcome.comparison_eligible) &&
           json_bool_is(find_json_member(consequences, "rerun_recommended"),
                        outcome.rerun_recommended) &&
           json_bool_is(find_json_member(consequences, "run_rejected"), outcome.run_rejected) &&
           !any_flag_not_false(consequences, kAuthorisations) &&
           !any_flag_not_false(document["security"], kSecurityFlags) &&
           json_text_or(integrity, "/algorithm") == "SHA-256" &&
           json_text_or(integrity, "/canonicalization") == "recursive-key-sort-json-v1" &&
           json_text_or(integrity, "/scope") == "canonical_document_without_integrity";
}

} // namespace

Result<RecordWorkstackHumanReviewRequest>
RecordWorkstackHumanReviewRequest::from_value(const json& value) {
    // Five is the number of values the array form must have; the indexes passed to required below
    // are the positions in that form.
    auto reader = TRY(RecordReader::open(value, "RecordWorkstackHumanReviewRequest", 5));
    // An unknown member is an error and not skipped, so free text cannot travel along with a
    // decision.
    TRY(reader.refuse_unknown(
        {"schema", "arena_result", "decision", "reason_code", "acknowledgements"}));
    RecordWorkstackHumanReviewRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    // Taken as raw json, so even null decodes. The receipt is judged only when the review is
    // recorded.
    request.arena_result = TRY(reader.required<json>(1, "arena_result"));
    request.decision = TRY(reader.required<std::string>(2, "decision"));
    request.reason_code = TRY(reader.required<std::string>(3, "reason_code"));
    request.acknowledgements = TRY(reader.required<json>(4, "acknowledgements"));
    return request;
}

std::optional<WorkstackReviewOutcome> workstack_review_decision(std::string_view decision,
                                                                std::string_view reason_code) {
    // Both texts must match in the same row. "reject_run" with "signed_public_receipt_accepted"
    // finds nothing, although each text exists in the table, and a trailing space is enough to
    // miss.
    for (const DecisionRow& row : kDecisions) {
        if (row.decision == decision && row.reason_code == reason_code) {
            return row.outcome;
        }
    }
    return std::nullopt;
}

// The time comes from the caller, which makes the result depend on the arguments alone: the same
// request and millisecond give the same document. The first failed step is returned and later ones
// are not run.
Result<json> record_workstack_human_review(const RecordWorkstackHumanReviewRequest& request,
                                           std::uint64_t recorded_at_ms) {
    if (request.schema != "kelvanor.workstack_human_review_request.v1") {
        return fail("Contrat de revue humaine invalide.");
    }
    // Comes before anything else is read from the receipt, because the copies made further down
    // take its values as they stand.
    TRY(validate_workstack_arena_run_result(request.arena_result));
    // The exact member set is settled first, so a missing or extra acknowledgement gets its own
    // message and the loop below only has to judge values.
    TRY(require_exact_object_fields(request.acknowledgements, names(kAcknowledgements),
                                    "accuses de revue humaine"));
    if (any_of(kAcknowledgements.begin(), kAcknowledgements.end(), [&](std::string_view name) {
            // Only the boolean true counts; the number 1 and the text "true" are refused.
            return !json_bool_is(find_json_member(request.acknowledgements, name), true);
        })) {
        return fail("Tous les accuses de revue humaine sont requis.");
    }
    const auto outcome = workstack_review_decision(request.decision, request.reason_code);
    if (!outcome) {
        return fail("Decision de revue humaine inconnue.");
    }
    const json* arena_digest = find_json_pointer(request.arena_result, "/integrity/digest");
    // Guards the dereferences below, where the digest goes into both the seed and the source
    // reference.
    if (arena_digest == nullptr || !arena_digest->is_string()) {
        return fail("Empreinte Workstack Arena absente.");
    }
    // The review id is derived from these four values. Another decision, reason, receipt or
    // millisecond gives another seed, while repeating all four gives the same id again.
    const json seed = {{"arena_integrity_digest", *arena_digest},
                       {"decision", request.decision},
                       {"reason_code", request.reason_code},
                       {"recorded_at_ms", recorded_at_ms}};
    const json& arena = request.arena_result;
    // The id is "wsr-" plus the first 24 characters of the seed's digest, 28 in all and well under
    // the 80 allowed. The member names must match the lists in check_member_sets, except for
    // integrity, which is added by the seal. Values copied from the receipt may come out as null;
    // the validation at the end then refuses the document.
    json document = {
        {"schema", "kelvanor.workstack_human_review_result.v1"},
        {"contract_version", "2026-07-14"},
        {"review_id", "wsr-" + canonical_document_digest(seed).substr(0, 24)},
        {"recorded_at_ms", recorded_at_ms},
        {"source_ref",
         {{"schema", json_copy_or_null(arena, "/schema")},
          {"run_id", json_copy_or_null(arena, "/run_id")},
          {"arena_integrity_digest", *arena_digest},
          {"workstack_id", json_copy_or_null(arena, "/workstack_ref/workstack_id")},
          {"candidate_id", json_copy_or_null(arena, "/candidate/id")},
          {"submission_digest", json_copy_or_null(arena, "/submission/digest")},
          {"static_checks_passed", json_copy_or_null(arena, "/evaluator/visible_checks_passed")},
          {"browser_checks_passed", json_copy_or_null(arena, "/browser_evaluator/checks_passed")}}},
        {"review",
         {{"scope", "signed_public_receipt_only"},
          {"reviewer_role", "local_human_operator"},
          {"decision", request.decision},
          {"reason_code", request.reason_code},
          {"status", outcome->status},
          {"receipt_metrics_reviewed", true},
          {"limitations_reviewed", true},
          {"artifact_visual_inspected", false},
          {"artifact_quality_approved", false}}},
        {"consequences",
         {{"comparison_eligible", outcome->comparison_eligible},
          {"rerun_recommended", outcome->rerun_recommended},
          {"run_rejected", outcome->run_rejected},
          {"delivery_authorized", false},
          {"winner_authorized", false},
          {"board_write_authorized", false},
          {"merge_authorized", false},
          {"publish_authorized", false}}},
        {"security",
         {{"source_result_stored", false},
          {"raw_cli_output_stored", false},
          {"screenshot_stored", false},
          {"free_text_stored", false},
          {"execution_started", false},
          {"credentials_read", false}}},
    };
    // Sealing comes after the last change to the content, because the digest covers everything but
    // the integrity member. Any edit below this step would make the check that follows fail.
    document = TRY(seal_document(std::move(document), {},
                                 {"Resultat de revue humaine non conforme.",
                                  "Empreinte de revue humaine absente.",
                                  "Empreinte de revue humaine incoherente.", ""}));
    // Catches what the earlier steps let through. A recorded_at_ms of 0, for instance, is built
    // and sealed without complaint and refused here, so no document is returned for it.
    TRY(validate_workstack_human_review_result(document));
    return document;
}

// The order decides which message a document with several faults gets. Six static checks in a
// sealed document also make its digest stale, yet the answer is the non-conforming one because
// values come before the digest.
Result<void> validate_workstack_human_review_result(const json& document) {
    TRY(check_member_sets(document));
    const json& review = document["review"];
    // The outcome is looked up again from the document's own texts and not read from its flags. A
    // reason_code that is not a string matches no row and ends as an unknown decision.
    const auto outcome = workstack_review_decision(json_text_or(review, "/decision"),
                                                   json_text_or(review, "/reason_code"));
    if (!outcome) {
        return fail("Decision de revue humaine inconnue.");
    }
    // Holds the stored status and flags against the looked-up outcome, so "rejected_by_human"
    // beside an accepting decision is refused.
    if (!conforming(document, *outcome)) {
        return fail(std::string(kNonConforming));
    }
    // Last, because it tells whether the content changed after the seal: a document can conform in
    // every value and still carry the digest of another content.
    return check_document_integrity(document, {},
                                    {.invalid_document = "",
                                     .missing_digest = "Empreinte de revue humaine absente.",
                                     .mismatch = "Empreinte de revue humaine incoherente.",
                                     .bad_kind = ""});
}

} // namespace kelvanor
