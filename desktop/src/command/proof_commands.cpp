/*
 * Registers the proof bundle commands. Export runs on the pool with the shared lock and ledger
 * from the composition, while verify runs synchronously and uses neither.
 */
#include "command/proof_commands.hpp"

#include "proof/proof_export.hpp"
#include "proof/proof_verification.hpp"

namespace kelvanor {

Result<void> register_proof_commands(CommandTable& table, const Composition& composition) {
    TRY(table.add({"export_velmora_proof_bundle", CommandKind::decode_and_run_on_pool,
                   [lock = composition.proof_export,
                    ledger = composition.ledger](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<ExportVelmoraProofRequest>("request"));
                       return CommandBody(
                           [app = args.app(), lock, ledger, request = std::move(request)] {
                               // The export environment is made inside the body from the captured
                               // shared pointers, which keep the lock and ledger alive for the
                               // whole export. Because each export body gets the same lock,
                               // exports that overlap can be kept from creating two keys.
                               return reply(export_velmora_proof_bundle(
                                   app, request, proof_export_env(*lock, *ledger)));
                           });
                   }}));
    TRY(table.add({"verify_velmora_proof_bundle", CommandKind::synchronous,
                   [](const CommandArgs& args) -> Result<CommandBody> {
                       auto request = TRY(args.required<VerifyVelmoraProofRequest>("request"));
                       return CommandBody([app = args.app(), request = std::move(request)] {
                           return reply(verify_velmora_proof_bundle(app, request));
                       });
                   }}));
    return {};
}

} // namespace kelvanor
