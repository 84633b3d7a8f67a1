/*
 * Registers the machine scan and the compatibility check, both decoded and run on the pool. The
 * settings supply functions, not values, and each body calls its own when it runs. The scan's
 * answer is the record that the check takes back as its `scan` argument.
 */
#include "command/machine_commands.hpp"

#include "machine/machine_scan_collect.hpp"
#include "platform/settings.hpp"

#include <exception>

namespace kelvanor {

CompatibilityService MachineCommandSettings::compatibility_service_from_environment() {
    CompatibilityService service;
    service.base_url = configured_service_origin();
    return service;
}

Result<void> register_machine_commands(CommandTable& table, MachineCommandSettings settings) {
    TRY(table.add({"scan_machine", CommandKind::decode_and_run_on_pool,
                   [probe_env = settings.probe_env](const CommandArgs&) -> Result<CommandBody> {
                       // Arguments are ignored, whatever they hold.
                       return CommandBody([probe_env]() -> Result<CommandOutput> {
                           // Covers `probe_env()` as well as the scan, so a standard exception
                           // from either becomes an error answer instead of leaving the body.
                           try {
                               return reply(
                                   serialize_machine_scan(collect_machine_scan(probe_env())));
                           } catch (const std::exception& e) {
                               return fail(std::string("Scan materiel interrompu: ") + e.what());
                           }
                       });
                   }}));
    TRY(table.add({"check_compatibility", CommandKind::decode_and_run_on_pool,
                   [service = settings.service](const CommandArgs& args) -> Result<CommandBody> {
                       // A scan that doesn't decode stops here, before a body exists and so before
                       // the service is asked for or contacted.
                       auto scan = TRY(args.required<MachineScan>("scan"));
                       return CommandBody(
                           [service, scan = std::move(scan)]() -> Result<CommandOutput> {
                               return reply(check_compatibility(scan, service()));
                           });
                   }}));
    return {};
}

} // namespace kelvanor
