#pragma once
#include "account/service_road.hpp"
#include "command/command_table.hpp"

#include <functional>

namespace kelvanor {

struct CommonsCommandSettings {
    // The withdrawal's client; tests point it at a loopback fake.
    std::function<ServiceRoad()> network_client;
};

// The six local commons commands, all synchronous (prepare, approve, export,
// revoke, rotate and status), and the two asynchronous commands of the
// network lane (the submission, switched off, and the withdrawal). Also gives
// the evidence ledger its claims for commons receipts, which only these
// commands record.
Result<void> register_commons_commands(CommandTable& table, CommonsCommandSettings settings = {});

} // namespace kelvanor
