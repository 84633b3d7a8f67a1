/*
 * Builds the summary by copying plain scan fields and digging two version strings out of the
 * loosely typed probe JSON.
 */
#include "machine/gpu_driver_summary.hpp"

#include "core/plain_text.hpp"

namespace kelvanor {
namespace {

// Each level is checked before it is read, so a scan of the wrong shape yields an absent value.
// The trimmed view points into raw_scan and is copied on return.
std::optional<std::string> probe_text(const json& raw_scan, const char* key) {
    if (!raw_scan.is_object())
        return std::nullopt;
    const auto probe = raw_scan.find("gpu_probe");
    if (probe == raw_scan.end() || !probe->is_object())
        return std::nullopt;
    const auto value = probe->find(key);
    if (value == probe->end() || !value->is_string())
        return std::nullopt;
    const std::string_view trimmed = trim_white_space(value->get_ref<const std::string&>());
    if (trimmed.empty())
        return std::nullopt;
    return std::string(trimmed);
}

} // namespace

// The values are matched to the struct's members by position, so both orders must change together.
GpuDriverSummary gpu_driver_summary_from_scan(const MachineScan& scan) {
    return {scan.os_name,
            scan.gpu_name,
            scan.gpu_vendor,
            scan.vram_gb,
            scan.storage_free_gb,
            probe_text(scan.raw_scan, "driver_version"),
            probe_text(scan.raw_scan, "cuda_version")};
}

} // namespace kelvanor
