/*
 * Checks that scan fields pass through untouched while probe versions are trimmed, and that
 * malformed probe data gives absent versions.
 */
#include "machine/gpu_driver_summary.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(GpuDriverSummary, CopiesScanFieldsAndTrimsProbeVersions) {
    MachineScan scan;
    // The outer spaces must survive, unlike those around the driver version below.
    scan.os_name = " Windows 11 ";
    scan.gpu_name = "NVIDIA GeForce RTX 4070";
    scan.vram_gb = 12;
    // Zero free storage is a real value and must not turn into an absent one.
    scan.storage_free_gb = 0;
    scan.raw_scan = {
        {"gpu_probe", {{"driver_version", " 560.94\n"}, {"cuda_version", "   "}, {"name", "x"}}}};
    const GpuDriverSummary summary = gpu_driver_summary_from_scan(scan);
    EXPECT_EQ(summary, (GpuDriverSummary{" Windows 11 ", "NVIDIA GeForce RTX 4070", std::nullopt,
                                         12u, 0u, "560.94", std::nullopt}));
}

TEST(GpuDriverSummary, VersionsThatAreNotStringsAreAbsent) {
    // Covers a wrong type at each level: the scan, the probe, the version values, and lastly a
    // missing probe key.
    const json raw_scans[] = {
        nullptr,
        json::array(),
        {{"gpu_probe", "nvidia"}},
        {{"gpu_probe", {{"driver_version", 560}, {"cuda_version", nullptr}}}},
        {{"other", {{"driver_version", "560"}}}},
    };
    for (const json& raw : raw_scans) {
        MachineScan scan;
        scan.raw_scan = raw;
        const GpuDriverSummary summary = gpu_driver_summary_from_scan(scan);
        EXPECT_EQ(summary, GpuDriverSummary{}) << raw.dump();
    }
}

} // namespace
} // namespace kelvanor
