/*
 * Registers the commands that write the machine note, export the Obsidian vault and open it. Each
 * one works in two steps: a decoder turns the page's arguments into typed values or fails, then
 * returns a body that owns those values and does the work. The note and the export go to the page
 * as answers, while opening answers null.
 */
#include "command/local_export_commands.hpp"

#include "account/machine_note.hpp"
#include "account/obsidian_vault.hpp"
#include "core/clock.hpp"
#include "platform/settings.hpp"

namespace kelvanor {

Result<void> register_local_export_commands(CommandTable& table) {
    TRY(table.add({"generate_sarvolen", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto scan = TRY(args.required<MachineScan>("scan"));
                       // Decoded after `scan`, so when both are bad the error is about `scan`.
                       auto compatibility = TRY(args.optional<json>("compatibility"));
                       return CommandBody(
                           [scan = std::move(scan),
                            compatibility = std::move(compatibility)]() -> Result<CommandOutput> {
                               return reply(json(generate_sarvolen(scan, compatibility,
                                                                   configured_service_origin())));
                           });
                   }}));
    TRY(table.add({"export_obsidian_vault", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       // Braced initialisers run from left to right, so the first bad argument is
                       // the one reported: a bad `scan` hides a bad `memoryMarkdown`.
                       VaultInput input{TRY(args.required<MachineScan>("scan")),
                                        TRY(args.optional<json>("compatibility")),
                                        TRY(args.optional<json>("benchmark")),
                                        TRY(args.optional<std::string>("memoryMarkdown"))};
                       return CommandBody(
                           [app = args.app(), input = std::move(input)]() -> Result<CommandOutput> {
                               // Origin and clock are read when the body runs, so each export
                               // carries its own time, not that of registration.
                               const auto exported = TRY(export_obsidian_vault(
                                   app.data_dir, input, configured_service_origin(), now_ms()));
                               return reply(serialize_vault_export(exported));
                           });
                   }}));
    // On the pool rather than synchronous: the opener is watched for a moment
    // for a failure, and the window must not freeze meanwhile.
    TRY(table.add({"open_obsidian_vault", CommandKind::decode_on_main_run_on_pool,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto path = TRY(args.required<std::string>("path"));
                       // The body holds its own app handle and path because it runs after the
                       // decoder has returned, on another thread, and must not reach back into
                       // `args`.
                       return CommandBody([app = args.app(),
                                           path = std::move(path)]() -> Result<CommandOutput> {
                           TRY(open_obsidian_vault(app.data_dir, path, desktop_folder_opener()));
                           return reply(json(nullptr));
                       });
                   }}));
    // Reached only when all three adds succeeded; a failed add returns its error at once, and
    // nothing here takes back the commands added before it.
    return {};
}

} // namespace kelvanor
