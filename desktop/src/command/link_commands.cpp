#include "command/link_commands.hpp"

namespace kelvanor {

Result<void> register_link_commands(CommandTable& table, LinkCommandSettings settings) {
    TRY(table.add({"open_external_url", CommandKind::synchronous,
                   [settings](const CommandArgs& args) -> Result<CommandBody> {
                       auto url = TRY(args.required<std::string>("url"));
                       return CommandBody(
                           [settings, url = std::move(url)]() -> Result<CommandOutput> {
                               TRY(open_external_url(url, settings.rules(), settings.opener));
                               return CommandOutput(json(nullptr));
                           });
                   }}));
    return {};
}

} // namespace kelvanor
