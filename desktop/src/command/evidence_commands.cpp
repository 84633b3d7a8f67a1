/*
 * Connects three page commands to the evidence ledger functions. For each call a decoder builds a
 * body that holds the app handle and the ledger, and the body passes the ledger's `env()` to the
 * function and wraps its outcome with `reply`. Only the append command reads an argument, so only
 * it can be rejected while decoding.
 */
#include "command/evidence_commands.hpp"

#include "evidence/evidence_ledger.hpp"

namespace kelvanor {

// Stops at the first row the table refuses, such as a name already taken; rows added before it
// stay. The decoders copy `ledger` and keep no reference to `composition`.
Result<void> register_evidence_commands(CommandTable& table, const Composition& composition) {
    auto ledger = composition.ledger;
    TRY(table.add({"append_evidence_entry", CommandKind::synchronous,
                   [ledger](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<AppendEvidenceRequest>("request"));
                       return CommandBody(
                           [app = args.app(), ledger,
                            request = std::move(request)]() -> Result<CommandOutput> {
                               return reply(append_evidence_entry(app, request, ledger->env()));
                           });
                   }}));
    TRY(table.add({"get_evidence_ledger", CommandKind::synchronous,
                   [ledger](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app(), ledger]() -> Result<CommandOutput> {
                           return reply(get_evidence_ledger_text(app, ledger->env()));
                       });
                   }}));
    TRY(table.add({"clear_evidence_ledger", CommandKind::synchronous,
                   [ledger](const CommandArgs& args) -> Result<CommandBody> {
                       return CommandBody([app = args.app(), ledger] {
                           return reply(clear_evidence_ledger(app, ledger->env()));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
