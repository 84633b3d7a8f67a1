#include "command/history_commands.hpp"

#include "history/history_archive.hpp"

namespace kelvanor {

Result<void> register_history_commands(CommandTable& table) {
    TRY(table.add(
        {"import_velmora_benchmark_history", CommandKind::blocking,
         [](const CommandArgs& args) -> Result<CommandBody> {
             const json raw = TRY(args.required<json>("entries"));
             auto entries = history_entries_from_json(raw);
             if (!entries)
                 return fail(invalid_args_text("entries", args.command(), entries.error()));
             return CommandBody(
                 [app = args.app(), entries = std::move(*entries)]() -> Result<CommandOutput> {
                     const auto status = TRY(import_velmora_benchmark_history(app, entries));
                     return CommandOutput::written(serialize_history_status(status));
                 });
         }}));
    TRY(table.add({"list_velmora_benchmark_history", CommandKind::blocking,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       const auto limit = TRY(args.optional<std::uint64_t>("limit"));
                       return CommandBody([app = args.app(), limit]() -> Result<CommandOutput> {
                           const auto page = TRY(list_velmora_benchmark_history(app, limit));
                           return CommandOutput::written(serialize_history_page(page));
                       });
                   }}));
    TRY(table.add({"clear_velmora_benchmark_history", CommandKind::asynchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app()]() -> Result<CommandOutput> {
                           const auto status = TRY(clear_velmora_benchmark_history(app));
                           return CommandOutput::written(serialize_history_status(status));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
