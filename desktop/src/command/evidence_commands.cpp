#include "command/evidence_commands.hpp"

#include "evidence/evidence_ledger.hpp"

namespace kelvanor {

void register_evidence_commands(CommandTable& table) {
    table.add({"append_evidence_entry", CommandKind::synchronous,
               [](const CommandArgs& args) -> Result<CommandBody> {
                   auto request = args.required<AppendEvidenceRequest>("request");
                   if (!request)
                       return fail(request.error());
                   return CommandBody([app = args.app(), request = std::move(*request)] {
                       return append_evidence_entry(app, request);
                   });
               }});
    table.add({"get_evidence_ledger", CommandKind::synchronous,
               [](const CommandArgs& args) -> Result<CommandBody> {
                   return CommandBody([app = args.app()] { return get_evidence_ledger(app); });
               }});
    table.add({"clear_evidence_ledger", CommandKind::synchronous,
               [](const CommandArgs& args) -> Result<CommandBody> {
                   return CommandBody([app = args.app()] { return clear_evidence_ledger(app); });
               }});
}

} // namespace kelvanor
