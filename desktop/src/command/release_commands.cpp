#include "command/release_commands.hpp"

#include "platform/settings.hpp"
#include "release/release_fetch.hpp"

namespace kelvanor {

Result<void> register_release_commands(CommandTable& table, ReleaseCommandSettings settings) {
    TRY(table.add({"fetch_release_metadata", CommandKind::decode_and_run_on_pool,
                   [settings](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([settings]() -> Result<CommandOutput> {
                           // Both settings are read at each call, so a changed
                           // address or anchor applies to the next check. The
                           // anchor is read into its own variable: an early
                           // return from inside a braced initializer would
                           // leak the members already built.
                           auto anchor = TRY(configured_release_anchor());
                           ReleaseFetchSettings fetch{configured_service_origin(),
                                                      std::move(anchor), settings.request_timeout};
                           return reply(fetch_release_metadata(fetch));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
