/*
 * Registers the commands that load and save the kept journey in the application's data directory.
 * Arguments are decoded first, then the returned body does the work with its own copies of them.
 */
#include "command/journey_commands.hpp"

#include "core/clock.hpp"
#include "journey/kept_journey.hpp"

namespace kelvanor {

Result<void> register_journey_commands(CommandTable& table) {
    TRY(table.add({"load_kept_journey", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app()]() -> Result<CommandOutput> {
                           return reply(load_kept_journey(app.data_dir));
                       });
                   }}));
    TRY(table.add({"keep_journey_record", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto name = TRY(args.required<std::string>("name"));
                       // The key has to be present, but its value may be null: that is how a
                       // record is forgotten.
                       auto value = TRY(args.required<json>("value"));
                       return CommandBody([app = args.app(), name = std::move(name),
                                           value = std::move(value)]() -> Result<CommandOutput> {
                           return reply(keep_journey_record(app.data_dir, name, value, now_ms()));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
