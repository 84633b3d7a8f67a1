#pragma once
// The registry side of withdrawing a contribution on the maker's service:
// the preparation that guards the contribution id, the release of that
// guard, and the store of the service's revocation receipt. The request
// itself travels elsewhere, without the commons lock.
#include "commons/commons_requests.hpp"
#include "commons/commons_state.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <string_view>

namespace kelvanor {

// "bc-" and 24 hex digits, and 64 hex digits; else
// "Identite de contribution reseau invalide.".
Result<void> check_commons_network_identity(std::string_view contribution_id,
                                            std::string_view document_sha256);

// On success the trimmed contribution id is guarded until the store or the
// release.
Result<void> prepare_commons_network_revoke(const AppHandle& app, BenchmarkCommonsState& state,
                                            const RevokeContributionNetworkRequest& request);

Result<void> release_commons_network_operation(BenchmarkCommonsState& state,
                                               std::string_view contribution_id);

// {recorded, duplicate, server_receipt_digest}. The guard is released
// whatever the outcome once the identity check passed.
Result<json> store_commons_server_revocation(const AppHandle& app, BenchmarkCommonsState& state,
                                             std::string_view contribution_id,
                                             std::string_view document_sha256, const json& receipt);

} // namespace kelvanor
