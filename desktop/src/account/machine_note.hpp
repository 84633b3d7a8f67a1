#pragma once
// The backend's machine note: a short French text made from the machine
// record and the compatibility document alone, for the page when its own
// note is empty and for the vault's memory file.
#include "account/compatibility_verdict.hpp"
#include "machine/machine_scan.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// Never fails: a missing member or an odd document takes its default. A
// present document that is no object still opens its section.
std::string generate_sarvolen(const MachineScan& scan, const std::optional<json>& compatibility,
                              std::string_view service_origin);
// The same note from a document already read.
std::string
generate_sarvolen_from_verdict(const MachineScan& scan,
                               const std::optional<CompatibilityDocument>& compatibility,
                               std::string_view service_origin);

} // namespace kelvanor
