/*
 * Turns a server receipt into a flat record of optional values, for a submission or for its
 * revocation. The kind selects the expected member set, the name of the time member and the list
 * of privacy promises; the rest is read the same way for both. Nothing is refused here: missing or
 * mistyped members become absent values, and unexpected ones show in the `exact_members` flags.
 * Callers must test those flags as well as the values, because a record is produced whatever the
 * input.
 */
#include "commons/commons_server_receipt_record.hpp"

#include "commons/commons_documents.hpp"
#include "core/json_pointer_lookup.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace kelvanor {
namespace {

using Names = std::initializer_list<std::string_view>;

// The whole top-level member set of a submission receipt. A member added or dropped here changes
// which receipts count as exact, so it has to move together with the reader and the checks.
const Names kSubmissionMembers = {"schema",
                                  "contract_version",
                                  "status",
                                  "contribution_id",
                                  "observation_sha256",
                                  "document_sha256",
                                  "accepted_at_ms",
                                  "verification",
                                  "network",
                                  "proof",
                                  "privacy",
                                  "revocation",
                                  "retention",
                                  "server_digest_declaration"};
// Has no verification, network, revocation or retention block, so those parts of the record stay
// absent for this kind.
const Names kRevocationMembers = {"schema",
                                  "contract_version",
                                  "status",
                                  "contribution_id",
                                  "observation_sha256",
                                  "document_sha256",
                                  "revoked_at_ms",
                                  "reason",
                                  "proof",
                                  "privacy",
                                  "server_digest_declaration"};
// Only the boolean members. The block also holds `cohort_key`, which is text, so the exactness
// that read_flags computes from this list is replaced at the end of the reader.
const Names kVerificationFlags = {"document_integrity", "machine_account_match",
                                  "benchmark_account_match", "server_deduplicated"};
const Names kProofFlags = {"field_test_proof", "community_verified", "leaderboard_eligible"};
// Names and order decide the `values` vector: seven entries here, each expected false by the
// check.
const Names kSubmissionPrivacyFlags = {
    "account_identifier_returned", "machine_identifier_returned",         "subject_key_returned",
    "ip_stored_in_commons_record", "user_agent_stored_in_commons_record", "raw_prompt_stored",
    "model_output_stored"};
// The first three of the submission's promises; a revocation receipt that carried the other four
// would not be exact.
const Names kRevocationPrivacyFlags = {"account_identifier_returned", "machine_identifier_returned",
                                       "subject_key_returned"};

// Yields one value per name, in list order, even when the block is null or no object; each is then
// absent. Two promises with one missing give, for example, {false, absent}.
CommonsServerFlags read_flags(const json& block, Names flags) {
    CommonsServerFlags read{.exact_members = commons_object_has_exact_keys(block, flags),
                            .values = {}};
    for (const std::string_view name : flags)
        read.values.push_back(json_optional_bool(find_json_member(block, name)));
    return read;
}

} // namespace

// An absent value equals neither true nor false, so {true, absent} fails for both; `all(false)` is
// not the opposite of `all(true)`. With no values the comparison holds trivially, and
// `exact_members`, false by default, decides.
bool CommonsServerFlags::all(bool expected) const {
    return exact_members &&
           std::ranges::all_of(values, [expected](const auto& v) { return v == expected; });
}

CommonsServerReceiptRecord read_commons_server_receipt(const json& receipt,
                                                       CommonsServerReceiptKind kind) {
    // Everything that is not a submission is read as a revocation receipt.
    const bool submission = kind == CommonsServerReceiptKind::submission;
    // A missing block gives null instead of an error, so the member reads below need no check of
    // their own. These references point into `receipt` and are used only during this call.
    const json& verification = json_at_or_null(receipt, "/verification");
    const json& network = json_at_or_null(receipt, "/network");
    const json& retention = json_at_or_null(receipt, "/retention");
    const json& declaration = json_at_or_null(receipt, "/server_digest_declaration");
    // The initialisers must follow the order in which the record declares its fields; the language
    // rejects any other. Reading a revocation receipt as a submission still fills the members both
    // share, but `exact_members` comes out false and `at_ms` absent, since `accepted_at_ms` is not
    // there.
    CommonsServerReceiptRecord read{
        .exact_members = commons_object_has_exact_keys(receipt, submission ? kSubmissionMembers
                                                                           : kRevocationMembers),
        .schema = json_optional_member_text(receipt, "schema"),
        .contract_version = json_optional_member_text(receipt, "contract_version"),
        .status = json_optional_member_text(receipt, "status"),
        .reason = json_optional_member_text(receipt, "reason"),
        .contribution_id = json_optional_member_text(receipt, "contribution_id"),
        .observation_sha256 = json_optional_member_text(receipt, "observation_sha256"),
        .document_sha256 = json_optional_member_text(receipt, "document_sha256"),
        .at_ms = json_whole_count(
            find_json_member(receipt, submission ? "accepted_at_ms" : "revoked_at_ms")),
        .verification = read_flags(verification, kVerificationFlags),
        .cohort_key = json_optional_member_text(verification, "cohort_key"),
        .network_exact_members = commons_object_has_exact_keys(network, {"received", "transport"}),
        .network_received = json_optional_bool(find_json_member(network, "received")),
        .network_transport = json_optional_member_text(network, "transport"),
        .proof = read_flags(json_at_or_null(receipt, "/proof"), kProofFlags),
        .privacy = read_flags(json_at_or_null(receipt, "/privacy"),
                              submission ? kSubmissionPrivacyFlags : kRevocationPrivacyFlags),
        .revocation = read_flags(json_at_or_null(receipt, "/revocation"),
                                 {"available_to_authenticated_owner"}),
        .retention_exact_members =
            commons_object_has_exact_keys(retention, {"maximum_days", "revocation_supported"}),
        .retention_maximum_days = json_whole_count(find_json_member(retention, "maximum_days")),
        .retention_revocation_supported =
            json_optional_bool(find_json_member(retention, "revocation_supported")),
        .declaration =
            {
                .exact_members = commons_object_has_exact_keys(
                    declaration, {"algorithm", "scope", "verification", "digest"}),
                .algorithm = json_optional_member_text(declaration, "algorithm"),
                .scope = json_optional_member_text(declaration, "scope"),
                .verification = json_optional_member_text(declaration, "verification"),
                .digest = json_optional_member_text(declaration, "digest"),
            },
    };
    // The cohort key sits beside the four promises.
    read.verification.exact_members = commons_object_has_exact_keys(
        verification, {"document_integrity", "machine_account_match", "benchmark_account_match",
                       "server_deduplicated", "cohort_key"});
    return read;
}

} // namespace kelvanor
