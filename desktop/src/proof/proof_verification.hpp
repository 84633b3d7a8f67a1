#pragma once
// Verifying a bundle the user opens, and telling whether this installation's
// own key signed it. Writes nothing and never creates the key or its folder.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "platform/app_handle.hpp"

#include <string>

namespace kelvanor {

struct VerifyVelmoraProofRequest {
    std::string schema;
    json document;

    // Exactly `schema` and `document`, or the two-element array form.
    static Result<VerifyVelmoraProofRequest> from_value(const json& value);
};

// The verification summary with `local_key_available` and
// `same_local_installation` added, or the failed check's text.
Result<json> verify_velmora_proof_bundle(const AppHandle& app,
                                         const VerifyVelmoraProofRequest& request);

} // namespace kelvanor
