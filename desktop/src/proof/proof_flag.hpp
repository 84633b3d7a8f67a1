#pragma once
// The refusal of a proof document's fixed flag that does not hold.
#include "core/json_flags.hpp"
#include "core/result.hpp"

namespace kelvanor {

// Nothing when the flag holds the JSON boolean it must, else
// "Contrat de preuve invalide: <pointer> doit valoir <true|false>.".
Result<void> require_proof_flag(const JsonFlag& flag);

} // namespace kelvanor
