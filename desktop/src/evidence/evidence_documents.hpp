#pragma once
// The evidence ledger's documents: the ledger, its entries, the append
// request and the append result. All are dynamic JSON values whose object
// members sit in byte order of their keys (nlohmann's sorted map), so members
// the ledger does not name survive a load and a save.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kEvidenceLedgerSchema = "kelvanor.evidence_ledger.v2";
inline constexpr std::string_view kEvidenceLedgerV1Schema = "kelvanor.evidence_ledger.v1";
inline constexpr std::string_view kEvidenceEntrySchema = "kelvanor.evidence_entry.v1";
inline constexpr std::string_view kEvidenceAppendRequestSchema =
    "kelvanor.evidence_append_request.v1";
inline constexpr std::string_view kEvidenceAppendResultSchema =
    "kelvanor.evidence_append_result.v1";
inline constexpr std::string_view kEvidenceContractVersion = "2026-07-28";
inline constexpr std::string_view kEvidenceLedgerFileName = "evidence-ledger-v1.json";

inline constexpr std::size_t kMaxEvidenceEntries = 500;
inline constexpr std::size_t kMaxEvidenceLedgerBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxEvidenceSourceBytes = 10 * 1024 * 1024;
// The claims step copies only named values, but a copied value may itself be
// a whole sub-document; one entry must stay far below the file cap.
inline constexpr std::size_t kMaxEvidenceClaimsBytes = 64 * 1024;

// The digest of every ledger document, source documents included. The
// page's number form (1.0 written as 1) makes the digest survive a trip of
// the document through the page's JSON, whichever side wrote it first.
std::string evidence_digest(const json& value);

json default_execution_block();
json default_validation_block();
json default_human_decision_block();

// A sealed ledger without entries, verified at `now_ms`.
Result<json> new_evidence_ledger(std::uint64_t now_ms);

json evidence_append_result(bool appended, json ledger);
// The compact text of that result around a ledger already written compact:
// the bytes a dump of the result gives, without a copy of the ledger's tree.
std::string evidence_append_result_text(bool appended, std::string_view compact_ledger);

// The `request` argument of `append_evidence_entry`: from an object by
// member name (other members ignored) or from an array of exactly three.
struct AppendEvidenceRequest {
    std::string schema;
    std::string event_type;
    json source_document;

    static Result<AppendEvidenceRequest> from_value(const json& value);
};

} // namespace kelvanor
