#pragma once
// A signed proof bundle as verification reads it: read once, and the checks
// then work on these values alone. A member of the wrong type reads as
// absent: every check asks for one exact value, so both refuse alike. The
// passport and ledger it carries stay where they are: the record points into
// the bundle, which must outlive it.
#include "core/json_flags.hpp"
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

struct ProofBundleReferences {
    std::optional<std::string> passport_sha256;
    std::optional<std::string> ledger_sha256;
    std::optional<std::string> ledger_head_sha256;
    std::optional<std::uint64_t> ledger_entries; // a whole count only
    json ledger_entries_as_written;              // null when absent
};

struct ProofBundleIntegrity {
    std::optional<std::string> digest;
    std::optional<std::string> algorithm;
    std::optional<std::string> canonicalization;
    std::optional<std::string> scope;
};

struct ProofBundleSignature {
    std::optional<std::string> algorithm;
    std::optional<std::string> signed_payload;
    std::optional<std::string> kind;
    std::optional<std::string> signature_base64;
};

struct ProofBundleSigner {
    std::optional<std::string> key_id;
    std::optional<std::string> public_key_base64;
    std::optional<std::string> key_storage;
};

struct ProofBundleRecord {
    std::optional<std::string> schema;
    std::optional<std::string> bundle_version;
    std::optional<std::string> issuer_application;
    std::optional<std::string> issuer_scope;
    std::optional<std::string> assurance_level;
    json export_id;       // as written, null when absent
    json generated_at_ms; // as written, null when absent
    // The sixteen fixed flags, in the order verification tests them.
    std::vector<JsonFlag> flags;
    const json* passport = nullptr; // documents/passport, when present
    const json* ledger = nullptr;   // documents/evidence_ledger, when present
    ProofBundleReferences references;
    ProofBundleIntegrity integrity;
    ProofBundleSignature signature;
    ProofBundleSigner signer;
};

ProofBundleRecord read_proof_bundle(const json& bundle);

} // namespace kelvanor
