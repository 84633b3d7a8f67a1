#pragma once
// The sealed receipt every human outcome of a lane request leaves (a
// rejection, or the end of an execution whatever its outcome), and the small
// summary of an action's result that an execution keeps on its request.
// Neither ever holds the session id, the capability's id or digest, a
// prompt, a model's output or the report's content.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "lane/lane_records.hpp"

#include <cstdint>
#include <string_view>

namespace kelvanor {

// Built under the lane lock from the request as it stands; changes nothing.
// Sealed with the ledger's own rule, so the ledger's re-check of the digest
// holds for any number a result carries.
Result<json> build_local_action_receipt(const LocalActionRequest& request, bool started,
                                        std::uint64_t elapsed_ms);

// `success` and the few members of `full_result` kept for the action, each
// null when absent; nothing else of the full result survives.
json summarise_local_action_result(std::string_view action, bool success, json full_result);

} // namespace kelvanor
