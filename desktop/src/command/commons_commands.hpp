#pragma once
#include "account/service_road.hpp"
#include "command/command_table.hpp"
#include "command/composition.hpp"

#include <functional>

namespace kelvanor {

struct CommonsCommandSettings {
    // The withdrawal's client; tests point it at a loopback fake.
    std::function<ServiceRoad()> network_client;
};

// The six local commons commands, all synchronous (prepare, approve, export,
// revoke, rotate and status), and the two asynchronous commands of the
// network lane (the submission, switched off, and the withdrawal). Exports
// and withdrawals record their receipts in the composition's ledger.
Result<void> register_commons_commands(CommandTable& table, const Composition& composition,
                                       CommonsCommandSettings settings = {});

} // namespace kelvanor
