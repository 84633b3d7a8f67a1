#pragma once
// Sealing and verifying ledger documents. Pure: no file, clock or lock, and
// nothing is ever repaired; the first failing check names the fault.
#include "core/canonical_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// The document with its `integrity` replaced by the block over every other
// member, written in the page's number form; fails when it is not an object.
Result<json> seal_evidence_document(json document);
// The same seal with the digest of the document without its `integrity`
// already computed in the page's number form.
Result<json> seal_evidence_document_as(json document, std::string digest);
// The ledger's digest held open after its last entry, in the seal's number
// form; none when `ledger` holds no entries array or more entries than the
// cap.
std::optional<GrowingArrayDigest> open_evidence_ledger_digest(const json& ledger);

// The stored digest when it is well formed and matches the document without
// its `integrity`; the label goes into both failure texts.
Result<std::string> check_evidence_integrity(const json& document, std::string_view label);

// The chain, every entry's local policy and digest, the head, the ledger's
// policy and the ledger's own digest, in that order.
Result<void> verify_evidence_chain(const json& ledger);

// The last entry of a ledger whose earlier entries were verified before it
// was added: its place, its link to the entry before, its local policy and
// digest, then the head and the ledger's policy. The ledger's own digest is
// the caller's fresh seal.
Result<void> verify_evidence_append(const json& ledger);

// What every use of a version 2 ledger checks first, then the chain.
Result<void> check_evidence_ledger_contract(const json& ledger);
// The same check, the ledger's own digest taken through `digest`, opened on
// this very ledger (open_evidence_ledger_digest), which a read keeps for the
// appends that follow.
Result<void> check_evidence_ledger_contract(const json& ledger, const GrowingArrayDigest& digest);

} // namespace kelvanor
