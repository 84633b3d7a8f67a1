#pragma once
// The claims of a board observer result: the observer's read-only and
// privacy promises are checked here, then only counts are copied.
#include "core/json_reader.hpp"
#include "core/result.hpp"

namespace kelvanor {

Result<json> board_observed_claims(const json& source);

} // namespace kelvanor
