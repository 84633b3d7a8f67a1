#include "command/proof_commands.hpp"

#include "proof/proof_export.hpp"
#include "proof/proof_verification.hpp"

namespace kelvanor {

Result<void> register_proof_commands(CommandTable& table) {
    TRY(table.add({"export_velmora_proof_bundle", CommandKind::asynchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<ExportVelmoraProofRequest>("request"));
                       return CommandBody([app = args.app(), request = std::move(request)] {
                           return export_velmora_proof_bundle(app, request);
                       });
                   }}));
    TRY(table.add({"verify_velmora_proof_bundle", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<VerifyVelmoraProofRequest>("request"));
                       return CommandBody([app = args.app(), request = std::move(request)] {
                           return verify_velmora_proof_bundle(app, request);
                       });
                   }}));
    return {};
}

} // namespace kelvanor
