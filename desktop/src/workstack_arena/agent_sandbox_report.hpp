#pragma once
// What the end of a run in the agent's sandbox found, as the receipt states
// it: what became of the user's credentials file, how many of the agent's
// requests to go out its egress proxy let through and refused, and the
// bounds that held on the host.
#include "platform/connect_proxy.hpp"
#include "workstack_arena/codex_sandbox_config.hpp"

#include <cstdint>
#include <optional>

namespace kelvanor {

struct AgentBounds {
    std::uint64_t workspace_bytes = 0;
    std::uint64_t config_bytes = 0; // 0 when the run had no configuration
    std::uint64_t memory_bytes_per_process = 0;
    // None where the limit does not hold: the kernel does not count root's
    // processes against it.
    std::optional<std::uint64_t> processes;
};

struct AgentSandboxReport {
    CredentialsReturn credentials = CredentialsReturn::unchanged;
    ConnectProxyCounts egress;
    AgentBounds bounds;
};

} // namespace kelvanor
