#include "command/proof_commands.hpp"

#include "proof/proof_export.hpp"
#include "proof/proof_verification.hpp"

namespace kelvanor {

void register_proof_commands(CommandTable& table) {
    table.add({"export_velmora_proof_bundle", CommandKind::asynchronous,
               [](const CommandArgs& args) -> Result<CommandBody> {
                   auto request = TRY(args.required<ExportVelmoraProofRequest>("request"));
                   return CommandBody([app = args.app(), request = std::move(request)] {
                       return export_velmora_proof_bundle(app, request);
                   });
               }});
    table.add({"verify_velmora_proof_bundle", CommandKind::synchronous,
               [](const CommandArgs& args) -> Result<CommandBody> {
                   auto request = TRY(args.required<VerifyVelmoraProofRequest>("request"));
                   return CommandBody([app = args.app(), request = std::move(request)] {
                       return verify_velmora_proof_bundle(app, request);
                   });
               }});
}

} // namespace kelvanor
