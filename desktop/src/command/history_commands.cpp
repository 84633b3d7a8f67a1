/*
 * Adds the commands that import, list and clear the benchmark history to a command table. Each
 * entry decodes its arguments first and returns a body that calls the archive and serializes the
 * answer. The archive pointer is copied into each closure, so the commands share one archive whose
 * lifetime doesn't hang on the `composition` argument.
 */
#include "command/history_commands.hpp"

#include "history/history_archive.hpp"

namespace kelvanor {

Result<void> register_history_commands(CommandTable& table, const Composition& composition) {
    auto archive = composition.history;
    TRY(table.add(
        {"import_velmora_benchmark_history", CommandKind::decode_on_main_run_on_pool,
         [archive](const CommandArgs& args) -> Result<CommandBody> {
             const json raw = TRY(args.required<json>("entries"));
             // Converted by hand so that a bad entry is reported under `entries` with the
             // command's name; returning here means no body exists and the archive isn't touched.
             auto entries = history_entries_from_json(raw);
             if (!entries)
                 return fail(invalid_args_text("entries", args.command(), entries.error()));
             return CommandBody([app = args.app(), archive,
                                 entries = std::move(*entries)]() -> Result<CommandOutput> {
                 const auto status = TRY(import_velmora_benchmark_history(app, *archive, entries));
                 return reply(serialize_history_status(status));
             });
         }}));
    TRY(table.add(
        {"list_velmora_benchmark_history", CommandKind::decode_on_main_run_on_pool,
         [archive](const CommandArgs& args) -> Result<CommandBody> {
             // A limit of -1 or 2.5 fails here as not being a u64, before the history is read.
             const auto limit = TRY(args.optional<std::uint64_t>("limit"));
             return CommandBody([app = args.app(), archive, limit]() -> Result<CommandOutput> {
                 const auto page = TRY(list_velmora_benchmark_history(app, *archive, limit));
                 return reply(serialize_history_page(page));
             });
         }}));
    TRY(table.add({"clear_velmora_benchmark_history", CommandKind::decode_and_run_on_pool,
                   [archive](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app(), archive]() -> Result<CommandOutput> {
                           const auto status = TRY(clear_velmora_benchmark_history(app, *archive));
                           return reply(serialize_history_status(status));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
