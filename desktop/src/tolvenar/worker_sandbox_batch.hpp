#pragma once
// Writes one batch of fresh worker workspaces from a compiled experiment:
// one per stack and public seed, each the starter files and a sealed run
// contract, all listed in a sealed manifest. It is written under a temporary
// name and renamed only once complete. Nothing here runs a worker.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "tolvenar/worker_sandbox_documents.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvanor {

struct SandboxBatchSpec {
    std::string experiment_id;
    std::string experiment_digest;
    std::string protocol_digest;
    std::string benchmark_version;
    std::vector<std::string> stack_keys;
    std::vector<std::uint64_t> public_seeds;
    json public_task;
    json visible_checks;
    json viewports;
    json budgets;
    json permissions;
};

// The protocol's `seeds`: 1 to 3 distinct non-negative integers.
Result<std::vector<std::uint64_t>> collect_public_seeds(const json* seeds);
// The experiment's `candidate_stacks`: 2 to 4 distinct ready stacks.
Result<std::vector<std::string>> collect_workspace_stacks(const json* stacks);

// File steps with the sandbox's texts: a folder made when missing and never
// reached through a link, and a file that must be new.
Result<void> check_trusted_directory(const std::filesystem::path& folder);
Result<void> write_new_sandbox_file(const std::filesystem::path& path, std::string_view bytes);
Result<void> write_json_file(const std::filesystem::path& path, const json& value);

// The sealed manifest of the new batch under `root`. The caller holds the
// sandbox lock; `nonce` is 16 fresh random bytes.
Result<json> create_sandbox_batch(const std::filesystem::path& root, const SandboxBatchSpec& spec,
                                  const std::array<std::uint8_t, 16>& nonce,
                                  std::uint64_t created_at_ms, const StarterSet& starters);

} // namespace kelvanor
