/*
 * Checks a verification request and its bundle, then compares the bundle's key id with that of the
 * local key file. The comparison comes after verification because it uses the `key_id` of the
 * summary, and it only adds two fields: a bundle signed elsewhere is still a valid one.
 */
#include "proof/proof_verification.hpp"

#include "core/json_decode.hpp"
#include "proof/proof_bundle.hpp"
#include "proof/proof_signing_key.hpp"

namespace kelvanor {

Result<VerifyVelmoraProofRequest> VerifyVelmoraProofRequest::from_value(const json& value) {
    // The indexes 0 and 1 passed below are the positions of the fields in the array form.
    auto reader = TRY(RecordReader::open(value, "VerifyVelmoraProofRequest", 2));
    TRY(reader.refuse_unknown({"schema", "document"}));
    return VerifyVelmoraProofRequest{TRY(reader.required<std::string>(0, "schema")),
                                     TRY(reader.required<json>(1, "document"))};
}

Result<json> verify_velmora_proof_bundle(const AppHandle& app,
                                         const VerifyVelmoraProofRequest& request) {
    if (request.schema != "kelvanor.proof_export_verify_request.v1")
        return fail("Contrat de verification de preuve invalide.");
    json summary = TRY(verify_proof_bundle(request.document));
    // Any failure to read the local key only means it is not available here.
    const auto local_key_id = read_local_proof_key_id(app);
    summary["local_key_available"] = local_key_id.has_value();
    // Without a local key the left operand is false and the id is not read, so the answer is
    // false.
    summary["same_local_installation"] =
        local_key_id && *local_key_id == summary["key_id"].get<std::string>();
    return summary;
}

} // namespace kelvanor
