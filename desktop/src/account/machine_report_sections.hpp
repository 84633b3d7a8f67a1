#pragma once
// The four French documents made from the machine record and the verdict
// object as read_compatibility_verdict read it, shared by the vault export
// and the machine note. Pure text: a missing member takes its default.
// `service_origin` is the maker's site, put before its paths.
#include "account/compatibility_verdict.hpp"
#include "account/local_benchmark_record.hpp"
#include "machine/machine_scan.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

std::string configuration_dossier_markdown(const CompatibilityVerdict& verdict,
                                           const MachineScan& scan,
                                           std::string_view service_origin);

std::string local_ai_report_markdown(const MachineScan& scan, const CompatibilityVerdict& verdict,
                                     const std::optional<LocalBenchmarkRecord>& benchmark,
                                     std::string_view service_origin);

std::string model_cards_markdown(const MachineScan& scan, const CompatibilityVerdict& verdict);

std::string catalogues_markdown(const CompatibilityVerdict& verdict);

} // namespace kelvanor
