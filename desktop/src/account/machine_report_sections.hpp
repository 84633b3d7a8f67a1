#pragma once
// The four French documents made from the machine record and the verdict
// object, shared by the vault export and the machine note. Pure text: the
// verdict may be null or of any shape, and a missing member takes its
// default. `service_origin` is the maker's site, put before its paths.
#include "machine/machine_scan.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

std::string configuration_dossier_markdown(const json& verdict, const MachineScan& scan,
                                           std::string_view service_origin);

std::string local_ai_report_markdown(const MachineScan& scan, const json& verdict,
                                     const std::optional<json>& benchmark,
                                     std::string_view service_origin);

std::string model_cards_markdown(const MachineScan& scan, const json& verdict);

std::string catalogues_markdown(const json& verdict);

} // namespace kelvanor
