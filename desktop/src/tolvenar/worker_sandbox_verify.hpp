#pragma once
// A batch on disk is trusted only once checked there: its workspaces' files,
// its run contracts, its receipt and the digests that tie them together. All
// of it only reads; the callers hold the sandbox lock.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar/worker_sandbox_documents.hpp"

#include <filesystem>
#include <string>

namespace kelvanor {

// The digest of the workspace's four files ("name:sha256" lines in byte
// order, each ending with LF); any other entry refuses the workspace.
Result<std::string> workspace_digest(const std::filesystem::path& workspace);

Result<void> validate_sandbox_receipt(const json& receipt, const StarterSet& starters);

// "workspaces/<run id>", nothing else.
Result<std::filesystem::path> check_relative_workspace_path(std::string_view text);

// The batch digest input: the receipt's ids and digests with the runs.
json batch_digest_input(const json& receipt, const json& runs);

// Checks the manifest against the batch folder it names under `root`; a
// copy of its receipt.
Result<json> load_verified_sandbox_manifest(const std::filesystem::path& root, const json& manifest,
                                            const StarterSet& starters);

} // namespace kelvanor
