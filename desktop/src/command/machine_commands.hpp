#pragma once
// The machine scan and the compatibility check, as page commands.
#include "command/command_table.hpp"
#include "machine/compatibility_check.hpp"
#include "platform/probe_env.hpp"

#include <functional>

namespace kelvanor {

struct MachineCommandSettings {
    // Read at each call, so a changed setting applies to the next call.
    std::function<ProbeEnv()> probe_env = [] { return ProbeEnv::from_process(); };
    std::function<CompatibilityService()> service = compatibility_service_from_environment;

    // The origin of KELVANOR_SERVICE_URL (core/service_address).
    static CompatibilityService compatibility_service_from_environment();
};

// `scan_machine` and `check_compatibility` (both asynchronous).
Result<void> register_machine_commands(CommandTable& table,
                                       MachineCommandSettings settings = MachineCommandSettings{});

} // namespace kelvanor
