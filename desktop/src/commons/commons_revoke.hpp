#pragma once
// Local revocation of an exported contribution: the exported file deleted
// when still there, a sealed revocation document written beside the
// registry, the entry marked revoked, and a revocation receipt recorded in
// the evidence ledger once the commons lock is released.
#include "commons/commons_export.hpp"
#include "commons/commons_requests.hpp"
#include "commons/commons_state.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "evidence/evidence_ledger.hpp"
#include "platform/app_handle.hpp"

#include <optional>
#include <string_view>

namespace kelvanor {

// The newest entry whose id and digest equal the given ones, trimmed.
std::optional<std::size_t> find_commons_export(const json& exports,
                                               std::string_view contribution_id,
                                               std::string_view document_sha256);

Result<json> revoke_commons_export(const AppHandle& app, BenchmarkCommonsState& state,
                                   const RevokeContributionRequest& request,
                                   const CommonsFileOps& ops = default_commons_file_ops());

Result<json> revoke_benchmark_contribution(const AppHandle& app, BenchmarkCommonsState& state,
                                           const RevokeContributionRequest& request,
                                           const EvidenceLedgerEnv& ledger,
                                           const CommonsFileOps& ops = default_commons_file_ops());

} // namespace kelvanor
