/*
 * Registers the three page commands that start, query and stop the capability bridge. Each row's
 * decode function reads the arguments and returns a body, and the three bodies share one bridge
 * slot, so status and stop act on whatever the last start left there. A start request that can't
 * be decoded fails before its body exists.
 */
#include "command/mcp_commands.hpp"

namespace kelvanor {

Result<void> register_mcp_commands(CommandTable& table, const Composition& composition) {
    auto bridge = composition.bridge;
    // The consent dialog blocks, so the start runs off the main thread.
    TRY(table.add({"start_local_capability_bridge", CommandKind::decode_and_run_on_pool,
                   [bridge](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<LocalCapabilityBridgeRequest>("request"));
                       return CommandBody([app = args.app(), bridge, request = std::move(request)] {
                           return reply(start_local_capability_bridge(app, *bridge, request));
                       });
                   }}));
    TRY(table.add({"get_local_capability_bridge_status", CommandKind::synchronous,
                   [bridge](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([bridge] { return reply(bridge->status()); });
                   }}));
    TRY(table.add({"stop_local_capability_bridge", CommandKind::synchronous,
                   [bridge](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([bridge]() -> Result<CommandOutput> {
                           // The status is read after the stop, so the page gets the stopped state
                           // in one round trip; a failed stop returns its error instead.
                           TRY(bridge->stop());
                           return reply(bridge->status());
                       });
                   }}));
    return {};
}

} // namespace kelvanor
