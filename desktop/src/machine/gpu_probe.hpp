#pragma once
// The GPU step of the scan: the measured NVIDIA probe when nvidia-smi
// answers, else the primary display controller, else the empty record; the
// Vulkan, CUDA, resizable-BAR and ROCm facts read from the tools' text.
#include "core/json_reader.hpp"
#include "platform/probe_env.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

struct GpuProbe {
    std::optional<std::string> name;
    std::optional<std::string> vendor;
    std::optional<std::string> category;
    std::optional<std::uint32_t> vram_gb;
    std::string vram_confidence = "unknown";
    std::string source = "not_detected";
    std::optional<std::string> driver_version;
    std::optional<std::string> driver_date;
    std::optional<std::string> driver_provider;
    std::optional<std::string> pnp_device_id;
    std::optional<std::string> cuda_version;
    std::optional<std::string> rocm_version;
    std::optional<std::string> vulkan_version;
    std::optional<std::string> kernel_driver; // part of the format, never filled
    std::optional<std::uint32_t> memory_used_mb;
    std::optional<std::string> performance_state;
    std::optional<std::string> rebar_status;
    std::optional<double> temperature_c;
    std::optional<double> utilization_percent;
    std::optional<double> power_draw_w;
    std::optional<double> power_limit_w;
    std::optional<std::uint32_t> pcie_link_width_current;
    std::optional<std::uint32_t> pcie_link_width_max;
    std::optional<std::uint32_t> pcie_link_gen_current;
    std::optional<std::uint32_t> pcie_link_gen_max;

    bool operator==(const GpuProbe&) const = default;
};

// The record when nothing is found: category "unknown", source "not_detected".
GpuProbe empty_gpu_probe();

// All 25 keys, absent values as null.
json gpu_probe_to_value(const GpuProbe& probe);

std::optional<std::string> parse_vulkan_instance_version(std::string_view vulkaninfo);
std::optional<std::string> parse_cuda_version(std::string_view nvidia_smi);
std::optional<std::string> parse_rebar_status(std::string_view nvidia_smi_q);
std::optional<std::string> parse_rocm_version(std::string_view text);

// From the first non-blank line of the nvidia-smi CSV query.
GpuProbe measured_nvidia_probe(std::string_view csv, std::optional<std::string> cuda_version,
                               std::optional<std::string> rebar_status);

// The primary adapter among display-controller lines
// (name|memory bytes|driver version|driver date|device id|provider), without
// its ROCm version; nothing when no line names a usable adapter.
std::optional<GpuProbe> primary_gpu_from_controller_lines(std::string_view lines);

// The display-controller probe of this machine, ROCm version included for AMD.
std::optional<GpuProbe> probe_primary_gpu(const ProbeEnv& env);

// The whole GPU step.
GpuProbe probe_gpu(const ProbeEnv& env);

inline constexpr std::string_view kNvidiaQueryArgument =
    "--query-gpu=name,memory.total,memory.used,driver_version,pstate,temperature.gpu,"
    "utilization.gpu,power.draw,power.limit,pcie.link.width.current,pcie.link.width.max,"
    "pcie.link.gen.current,pcie.link.gen.max";

} // namespace kelvanor
