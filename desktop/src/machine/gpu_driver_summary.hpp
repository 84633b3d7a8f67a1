#pragma once
// The GPU and driver facts of a scan that the image installer hand-off plans
// from: the scan's own fields, plus the driver and CUDA versions that only
// the GPU probe inside `raw_scan` records.
#include "machine/machine_scan.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace kelvanor {

struct GpuDriverSummary {
    std::optional<std::string> os_name;
    std::optional<std::string> gpu_name;
    std::optional<std::string> gpu_vendor;
    std::optional<std::uint32_t> vram_gb;
    std::optional<std::uint32_t> storage_free_gb;
    std::optional<std::string> driver_version;
    std::optional<std::string> cuda_version;

    bool operator==(const GpuDriverSummary&) const = default;
};

// Scan fields copied as they are (absent stays absent); the two versions are
// the probe's string values trimmed of white space, absent when missing, not
// a string or blank.
GpuDriverSummary gpu_driver_summary_from_scan(const MachineScan& scan);

} // namespace kelvanor
