#pragma once
// The claims of a local action receipt, for both local action event types.
// Every block follows the receipt's own started value, not the event type:
// a receipt filed under the other type then breaks that type's local policy
// and the append's closing verification refuses it.
#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace kelvanor {

Result<json> local_action_claims(const json& receipt);

} // namespace kelvanor
