#include "command/evidence_commands.hpp"

#include "evidence/evidence_ledger.hpp"

namespace kelvanor {

Result<void> register_evidence_commands(CommandTable& table) {
    TRY(table.add({"append_evidence_entry", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<AppendEvidenceRequest>("request"));
                       return CommandBody([app = args.app(), request = std::move(request)] {
                           return append_evidence_entry(app, request);
                       });
                   }}));
    TRY(table.add({"get_evidence_ledger", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app()] { return get_evidence_ledger(app); });
                   }}));
    TRY(table.add({"clear_evidence_ledger", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody(
                           [app = args.app()] { return clear_evidence_ledger(app); });
                   }}));
    return {};
}

} // namespace kelvanor
