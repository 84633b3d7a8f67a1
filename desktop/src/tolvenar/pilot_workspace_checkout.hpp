#pragma once
// A pilot never works inside the sandbox: it takes a checked copy of one
// workspace of the active batch into a fresh folder of its own.
#include "core/result.hpp"
#include "tolvenar/worker_sandbox_store.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kelvanor {

struct PilotWorkspaceCheckout {
    std::string batch_id;
    std::string experiment_digest;
    std::string protocol_digest;
    std::string stack_key;
    std::uint64_t public_seed = 0;
};

// Copies the first workspace of `stack_key` (none: the batch's first) into
// `destination`, which must not exist yet, after the whole batch verified;
// the copy must give the workspace digest the manifest recorded.
Result<PilotWorkspaceCheckout> checkout_pilot_workspace(WorkerSandboxLock& lock,
                                                        const WorkerSandboxSetup& setup,
                                                        const std::filesystem::path& destination,
                                                        std::optional<std::string_view> stack_key);

} // namespace kelvanor
