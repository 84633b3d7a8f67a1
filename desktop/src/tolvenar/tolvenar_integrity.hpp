#pragma once
// The integrity block of the experiment and of its compile reply, with the
// texts that name which of the two a fault is in.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <string>
#include <string_view>

namespace kelvanor {

// Seals `document` in place: any `integrity` removed, then the block over
// the canonical text of the rest. "Document Tolvenar invalide." for a value
// that is not an object.
Result<void> attach_tolvenar_integrity(json& document);
// The stored digest, or "Empreinte " + label + " absente ou invalide." /
// "Document " + label + " invalide." / "Empreinte " + label + " incoherente.".
Result<std::string> check_tolvenar_integrity(const json& document, std::string_view label);

} // namespace kelvanor
