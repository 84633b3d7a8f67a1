#pragma once
// The signed proof bundle: the page's passport and the evidence ledger, the
// digests that tie them, fixed statements of what the bundle does not prove,
// this installation's public key, an integrity digest over the rest and an
// Ed25519 signature over that digest's 64 ASCII characters.
//
// Pure functions: no file, lock or clock. Every digest of a bundle uses the
// page's number form, like the passport and ledger it carries.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "proof/ledger_export_record.hpp"
#include "proof/proof_signing_key.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvanor {

inline constexpr std::size_t kProofBundleMaxBytes = 4'194'304;

// The ledger's own integrity digest as stored, or the first failed check;
// `read` is what read_ledger_for_export read from `ledger`.
Result<std::string> validate_ledger_for_export(const json& ledger, const LedgerExportRecord& read);

// Assembles, signs and verifies a bundle; no bundle when any step fails.
Result<json> build_proof_bundle(const json& passport, const json& ledger,
                                const ProofSigningKey& key, std::uint64_t generated_at_ms);

// The verification summary ("kelvanor.proof_export_verification.v1"), or
// the first failed check of fifteen, in their fixed order: size before any
// digest.
Result<json> verify_proof_bundle(const json& bundle);

} // namespace kelvanor
