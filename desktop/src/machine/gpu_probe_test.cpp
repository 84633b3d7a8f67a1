/*
 * Checks the text parsers, the CSV reader and the JSON form of the GPU probe with fixed sample
 * text, so no GPU or tool is needed. The parser tests cover odd spacing, placeholders and missing
 * values. The last test puts a probe inside a scan and reads the serialized text, which ties the
 * probe's keys to the scan's output format.
 */
#include "machine/gpu_probe.hpp"
#include "machine/machine_scan.hpp"
#include "support/member_order.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

TEST(GpuToolText, VulkanAndCudaVersions) {
    EXPECT_EQ(parse_vulkan_instance_version("==========\nVULKANINFO\n"
                                            "Vulkan Instance Version: 1.3.239\n"),
              "1.3.239");
    // Leading spaces, a space before the colon and a doubled colon must all be tolerated.
    EXPECT_EQ(parse_vulkan_instance_version("  Vulkan Instance Version ::  1.2.0 "), "1.2.0");
    // The N/A line matches the label but has no usable value, so the search has to reach the
    // second line.
    EXPECT_EQ(parse_vulkan_instance_version("Vulkan Instance Version: N/A\n"
                                            "Vulkan Instance Version: 1.1\n"),
              "1.1");
    EXPECT_EQ(parse_vulkan_instance_version("no version here"), std::nullopt);

    EXPECT_EQ(parse_cuda_version("| NVIDIA-SMI 550.54   Driver Version: 550.54   "
                                 "CUDA Version: 12.4     |"),
              "12.4");
    // A marker with nothing after it must not end the search or be read past the end of its line.
    EXPECT_EQ(parse_cuda_version("CUDA Version:\nCUDA Version: 12.2"), "12.2");
    EXPECT_EQ(parse_cuda_version("nothing"), std::nullopt);
}

TEST(GpuToolText, ResizableBar) {
    struct Case {
        const char* text;
        std::optional<std::string> status;
    };
    // The fourth row has an unusable value beside the heading, so the lines below decide. In the
    // fifth, "Enabled" is the seventh line after the heading, one beyond the six that are
    // searched, and the status stays unconfirmed.
    const std::vector<Case> cases{
        {"    Resizable BAR : Enabled", "enabled"},
        {"Resizeable BAR: no", "disabled"},
        {"Resizable BAR\n  Foo : bar\n  Current : No\n  Max : Yes", "disabled"},
        {"Resizable BAR : N/A\n  Current : Yes", "enabled"},
        {"Resizable BAR\n1\n2\n3\n4\n5\n6\nEnabled", "reported_unconfirmed"},
        {"Nothing about BAR", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_rebar_status(c.text), c.status) << c.text;
}

TEST(GpuToolText, RocmVersion) {
    EXPECT_EQ(parse_rocm_version("======\nDriver version: 6.3.6\n"), "6.3.6");
    // The first line has a version but mentions neither rocm nor driver, so 1.1 must not be taken.
    EXPECT_EQ(parse_rocm_version("Runtime Version: 1.1\nROCm stack 6.2.0 (x)"), "6.2.0");
    // Here the keyword and the number are on different lines, which doesn't count as a match.
    EXPECT_EQ(parse_rocm_version("driver: amdgpu\nother 1.2"), std::nullopt);
}

TEST(MeasuredNvidiaProbe, ReadsTheFirstCsvLine) {
    // The input starts with a blank line and ends with a second GPU. The blank line must be
    // skipped and the RTX 4090 ignored, and the spaces around the name must go.
    auto p = measured_nvidia_probe(
        "\n NVIDIA GeForce RTX 3060 , 12288, 1024, 550.54.14, P8, 45, 3, 15.61, 170.00, 16, 16, 1, "
        "4\nNVIDIA GeForce RTX 4090, 24564, 0, 550, P0, 1, 1, 1, 1, 1, 1, 1, 1\n",
        "12.4", "enabled");
    EXPECT_EQ(p.name, "NVIDIA GeForce RTX 3060");
    EXPECT_EQ(p.vram_gb, 12u);
    EXPECT_EQ(p.memory_used_mb, 1024u);
    EXPECT_EQ(p.driver_version, "550.54.14");
    EXPECT_EQ(p.performance_state, "P8");
    EXPECT_EQ(p.temperature_c, 45.0);
    EXPECT_EQ(p.power_draw_w, 15.61);
    EXPECT_EQ(p.pcie_link_gen_max, 4u);
    EXPECT_EQ(p.category, "entry-local-ai");
    EXPECT_EQ(p.vendor, "NVIDIA");
    EXPECT_EQ(p.driver_provider, "NVIDIA");
    EXPECT_EQ(p.source, "nvidia-smi");
    EXPECT_EQ(p.cuda_version, "12.4");
    EXPECT_EQ(p.rebar_status, "enabled");

    // Three columns instead of thirteen: the two placeholders and the missing columns must all end
    // up absent.
    auto unknown = measured_nvidia_probe("GPU, [N/A], [N/A]", std::nullopt, std::nullopt);
    EXPECT_EQ(unknown.vram_gb, std::nullopt);
    // The confidence names where the figure was asked for, so it stays the same even when no size
    // could be read.
    EXPECT_EQ(unknown.vram_confidence, "measured_nvidia_smi");
    EXPECT_EQ(unknown.memory_used_mb, std::nullopt);
    EXPECT_EQ(unknown.pcie_link_gen_max, std::nullopt);
}

// The probe is a dynamic object inside the scan: the page receives its 25
// members in ascending byte order of their names, read here from the text
// the scan is written as (the sorted JSON type could not show a fault).
TEST(GpuProbeValue, AllKeysSortedWithNulls) {
    // An empty probe is the strictest input for the key list, because nearly every value is absent
    // and would be lost if nulls were left out.
    const json value = gpu_probe_to_value(empty_gpu_probe());
    MachineScan scan;
    scan.raw_scan = {{"gpu_probe", value}};
    EXPECT_EQ(test::member_order(serialize_machine_scan(scan), "/raw_scan/gpu_probe"),
              (std::vector<std::string>{"category",
                                        "cuda_version",
                                        "driver_date",
                                        "driver_provider",
                                        "driver_version",
                                        "kernel_driver",
                                        "memory_used_mb",
                                        "name",
                                        "pcie_link_gen_current",
                                        "pcie_link_gen_max",
                                        "pcie_link_width_current",
                                        "pcie_link_width_max",
                                        "performance_state",
                                        "pnp_device_id",
                                        "power_draw_w",
                                        "power_limit_w",
                                        "rebar_status",
                                        "rocm_version",
                                        "source",
                                        "temperature_c",
                                        "utilization_percent",
                                        "vendor",
                                        "vram_confidence",
                                        "vram_gb",
                                        "vulkan_version"}));
    // Category, source and vram_confidence are the three values that an empty probe still fills.
    EXPECT_EQ(value["category"], "unknown");
    EXPECT_EQ(value["source"], "not_detected");
    EXPECT_EQ(value["vram_confidence"], "unknown");
    EXPECT_TRUE(value["kernel_driver"].is_null());
    EXPECT_TRUE(value["vulkan_version"].is_null());
}

} // namespace
} // namespace kelvanor
