#pragma once
// The page's commands for the read-only capability bridge: start (after the
// native consent), status and stop.
#include "command/command_table.hpp"
#include "mcp/bridge_lifecycle.hpp"

#include <memory>

namespace kelvanor {

struct McpCommandSettings {
    std::shared_ptr<CapabilityBridgeSlot> bridge = process_capability_bridge_slot();
};

Result<void> register_mcp_commands(CommandTable& table, McpCommandSettings settings = {});

} // namespace kelvanor
