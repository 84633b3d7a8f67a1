#pragma once
// The sealed document a local revocation leaves in the commons folder and in
// the registry's `revocations` list.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <string_view>

namespace kelvanor {

Result<json> build_commons_revocation(std::string_view contribution_id,
                                      std::string_view observation_sha256,
                                      std::string_view document_sha256,
                                      std::uint64_t revoked_at_ms);

Result<void> validate_commons_revocation(const json& document);

} // namespace kelvanor
