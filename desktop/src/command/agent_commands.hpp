#pragma once
// The agent area's commands: `inspect_agent_runtime` (the bounded read-only
// doctor of the Hermes Agent program), `route_workstack_capabilities` (the
// dry-run proposal of who could plan, work and verify a compiled plan) and
// `get_agent_adapter_policy_catalog` (the sealed list of what each known agent
// tool may be asked to do).
#include "command/command_table.hpp"

namespace kelvanor {

Result<void> register_agent_commands(CommandTable& table);

} // namespace kelvanor
