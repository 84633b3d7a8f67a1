#pragma once
// The account's page commands: the link store, pairing, the account's
// machines, benchmark sync, feedback, and the service's public documents.
// Every command that talks to the service is asynchronous and builds its own
// client; the link store's two commands answer on the main thread.
#include "account/service_road.hpp"
#include "command/command_table.hpp"

#include <cstdint>
#include <functional>

namespace kelvanor {

struct AccountCommandSettings {
    // Read at each call, so a changed service address applies to the next call.
    std::function<ServiceRoad()> road = ServiceRoad::from_environment;
    std::function<std::uint64_t()> now_ms;
};

Result<void> register_account_commands(CommandTable& table, AccountCommandSettings settings = {});

} // namespace kelvanor
