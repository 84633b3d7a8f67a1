#include "command/lane_commands.hpp"

#include "lane/lane_start.hpp"

namespace kelvanor {

Result<void> register_lane_commands(CommandTable& table, LaneCommandSettings settings) {
    auto lane = settings.lane;
    // The consent dialog blocks, so the start runs off the main thread; the
    // three others only take the lane lock and never wait on a dialog.
    TRY(table.add({"start_local_action_lane", CommandKind::asynchronous,
                   [lane](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<StartLocalActionLaneRequest>("request"));
                       return CommandBody([app = args.app(), lane, request = std::move(request)] {
                           return written_in_order(start_local_action_lane(app, lane, request));
                       });
                   }}));
    TRY(table.add({"get_local_action_lane_status", CommandKind::synchronous,
                   [lane](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([lane] { return written_in_order(lane->status()); });
                   }}));
    TRY(table.add({"list_local_action_requests", CommandKind::synchronous,
                   [lane](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody(
                           [lane] { return written_in_order(lane->list_requests()); });
                   }}));
    TRY(table.add({"stop_local_action_lane", CommandKind::synchronous,
                   [lane](const CommandArgs&) -> Result<CommandBody> {
                       return CommandBody([lane]() -> Result<CommandOutput> {
                           TRY(lane->stop());
                           return written_in_order(lane->status());
                       });
                   }}));
    return {};
}

} // namespace kelvanor
