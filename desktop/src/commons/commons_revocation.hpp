#pragma once
// The sealed document a local revocation leaves in the commons folder and in
// the registry's `revocations` list.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

Result<json> build_commons_revocation(std::string_view contribution_id,
                                      std::string_view observation_sha256,
                                      std::string_view document_sha256,
                                      std::uint64_t revoked_at_ms);

// The document as its check reads it; a member of the wrong type reads as
// absent.
struct CommonsRevocationRecord {
    std::optional<std::string> contract_version;
    std::optional<std::string> contribution_id;
    std::optional<std::string> observation_sha256;
    std::optional<std::string> document_sha256;
    std::optional<std::uint64_t> revoked_at_ms; // an integer from 0 to 2^64 - 1
    std::optional<std::string> reason;
    std::optional<bool> network_sent;
};

CommonsRevocationRecord read_commons_revocation(const json& document);

Result<void> validate_commons_revocation(const json& document);

} // namespace kelvanor
