#include "command/tolvenar_commands.hpp"

#include "tolvenar/hidden_suite_vault.hpp"

#include <memory>

namespace kelvanor {

namespace {

Result<void> register_hidden_suite_commands(CommandTable& table,
                                            const std::shared_ptr<HiddenSuiteVault>& vault) {
    TRY(table.add({"seal_tolvenar_hidden_suite", CommandKind::synchronous,
                   [vault](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<SealHiddenSuiteRequest>("request"));
                       return CommandBody([vault, request = std::move(request),
                                           dir = args.app().data_dir]() -> Result<CommandOutput> {
                           return TRY(seal_hidden_suite(*vault, dir, request,
                                                        real_hidden_suite_vault_edges()));
                       });
                   }}));
    TRY(table.add({"get_tolvenar_hidden_suite_status", CommandKind::synchronous,
                   [vault](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody(
                           [vault, dir = args.app().data_dir]() -> Result<CommandOutput> {
                               return TRY(hidden_suite_vault_status(*vault, dir));
                           });
                   }}));
    TRY(table.add({"clear_tolvenar_hidden_suite", CommandKind::synchronous,
                   [vault](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody(
                           [vault, dir = args.app().data_dir]() -> Result<CommandOutput> {
                               return TRY(clear_hidden_suite(*vault, dir));
                           });
                   }}));
    return {};
}

} // namespace

Result<void> register_tolvenar_commands(CommandTable& table) {
    auto vault = std::make_shared<HiddenSuiteVault>();
    TRY(register_hidden_suite_commands(table, vault));
    return {};
}

} // namespace kelvanor
