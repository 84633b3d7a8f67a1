#pragma once
// The maker's service's two receipts as their checks read them: the receipt
// of an accepted submission and the receipt of its withdrawal, each read
// here once. A member of the wrong type reads as absent; a nested block
// that is not an object has none of its members.
#include "core/json_reader.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

enum class CommonsServerReceiptKind { submission, revocation };

// A nested block of boolean promises: whether it holds exactly its expected
// members, and the value of each promise in its order.
struct CommonsServerFlags {
    bool exact_members = false;
    std::vector<std::optional<bool>> values;

    // Exactly its members, each promise the boolean `expected`.
    bool all(bool expected) const;
};

struct CommonsServerDigestDeclaration {
    bool exact_members = false; // algorithm, scope, verification, digest
    std::optional<std::string> algorithm;
    std::optional<std::string> scope;
    std::optional<std::string> verification;
    std::optional<std::string> digest;
};

struct CommonsServerReceiptRecord {
    bool exact_members = false; // the kind's member set, no more, no fewer
    std::optional<std::string> schema;
    std::optional<std::string> contract_version;
    std::optional<std::string> status;
    std::optional<std::string> reason; // a withdrawal's only
    std::optional<std::string> contribution_id;
    std::optional<std::string> observation_sha256;
    std::optional<std::string> document_sha256;
    // accepted_at_ms or revoked_at_ms: an integer from 0 to 2^64 - 1.
    std::optional<std::uint64_t> at_ms;
    // A submission's only: the four account and integrity promises, then
    // the cohort key beside them.
    CommonsServerFlags verification;
    std::optional<std::string> cohort_key;
    bool network_exact_members = false; // received, transport
    std::optional<bool> network_received;
    std::optional<std::string> network_transport;
    CommonsServerFlags proof;
    CommonsServerFlags privacy; // the kind's own set of promises
    CommonsServerFlags revocation;
    bool retention_exact_members = false; // maximum_days, revocation_supported
    std::optional<std::uint64_t> retention_maximum_days;
    std::optional<bool> retention_revocation_supported;
    CommonsServerDigestDeclaration declaration;
};

CommonsServerReceiptRecord read_commons_server_receipt(const json& receipt,
                                                       CommonsServerReceiptKind kind);

} // namespace kelvanor
