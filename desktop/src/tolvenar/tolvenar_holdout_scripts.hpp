#pragma once
// The two page scripts of the hidden holdout, installed by the browser driver
// before any page code: the error prelude and the controller that drives the
// game through its public API with the private seeds and reports once
// through the run's binding.
#include <string_view>

namespace kelvanor {

extern const std::string_view kHoldoutPrelude;

// Placeholders, each replaced at every occurrence: "__TOLVENAR_NONCE__",
// "__TOLVENAR_ATTESTATION__" (inside string literals),
// "__TOLVENAR_VISIBLE_CONTRACT__" (a JSON text), "__TOLVENAR_HIDDEN_SEEDS__"
// (a JSON array) and "__TOLVENAR_BINDING__" (inside a string literal).
extern const std::string_view kHoldoutControllerTemplate;

} // namespace kelvanor
