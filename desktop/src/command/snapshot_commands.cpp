/*
 * Puts the page's commands for saved snapshots on the command table. Each handler works in two
 * steps: it decodes the arguments and may refuse them, then returns a body that does the storage
 * work and serializes the answer. Nothing is kept here between calls, since a body captures its
 * own copy of the app handle and works on the data directory. Delete and clear answer with a list
 * in the same form as the list command.
 */
#include "command/snapshot_commands.hpp"

#include "account/local_snapshots.hpp"
#include "core/clock.hpp"

namespace kelvanor {

Result<void> register_snapshot_commands(CommandTable& table) {
    TRY(table.add({"save_local_snapshot", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto scan = TRY(args.required<MachineScan>("scan"));
                       auto compatibility = TRY(args.optional<json>("compatibility"));
                       auto benchmark = TRY(args.optional<json>("benchmark"));
                       // An absent compatibility or benchmark becomes JSON null here, so the save
                       // receives a json value either way. The lambda is mutable because its body
                       // moves the captures out; a second run of the same body would save
                       // moved-from values.
                       return CommandBody([app = args.app(), scan = std::move(scan),
                                           compatibility = compatibility.value_or(nullptr),
                                           benchmark = benchmark.value_or(
                                               nullptr)]() mutable -> Result<CommandOutput> {
                           const auto saved = TRY(save_local_snapshot(
                               app.data_dir, std::move(scan), std::move(compatibility),
                               std::move(benchmark), &now_ms));
                           return reply(serialize_local_snapshot(saved));
                       });
                   }}));
    TRY(table.add({"list_local_snapshots", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app()]() -> Result<CommandOutput> {
                           const auto list = TRY(list_local_snapshots(app.data_dir));
                           return reply(serialize_local_snapshots(list));
                       });
                   }}));
    TRY(table.add({"delete_local_snapshot", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       // A missing or mistyped id is refused here, before a body exists, so the
                       // stored snapshots are not touched.
                       auto id = TRY(args.required<std::string>("snapshotId"));
                       return CommandBody(
                           [app = args.app(), id = std::move(id)]() -> Result<CommandOutput> {
                               const auto list = TRY(delete_local_snapshot(app.data_dir, id));
                               return reply(serialize_local_snapshots(list));
                           });
                   }}));
    TRY(table.add({"clear_local_snapshots", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app()]() -> Result<CommandOutput> {
                           const auto list = TRY(clear_local_snapshots(app.data_dir));
                           return reply(serialize_local_snapshots(list));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
