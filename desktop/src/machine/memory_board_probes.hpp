#pragma once
// The memory layout and the motherboard, read from the SMBIOS lines of the
// probe layer. The page tells the fixed texts apart ("not_detected", the
// channel modes, the confidence levels), so they are part of the format.
#include "core/json_reader.hpp"
#include "platform/probe_env.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// Names the system-information facility as the source when no module could
// be read.
inline constexpr std::string_view kMemoryFallbackSource = "sysinfo";

struct MemoryModule {
    std::optional<std::uint32_t> size_gb;
    std::optional<std::string> memory_type;
    std::optional<std::uint32_t> configured_clock_mhz;
    std::optional<std::uint32_t> speed_mhz;
    std::optional<std::string> manufacturer;
    std::optional<std::string> part_number;
    std::optional<std::string> slot;
    bool operator==(const MemoryModule&) const = default;
};

struct MemoryProbe {
    std::optional<std::uint32_t> total_gb;
    std::optional<std::uint32_t> module_count;
    std::optional<std::string> memory_type;
    std::optional<std::uint32_t> configured_clock_mhz;
    std::optional<std::uint32_t> speed_mhz;
    std::string channel_mode = "unknown";
    std::string confidence = "capacity_only";
    std::string source = std::string(kMemoryFallbackSource);
    std::vector<MemoryModule> modules;
    bool operator==(const MemoryProbe&) const = default;
};

struct MotherboardProbe {
    std::optional<std::string> manufacturer;
    std::optional<std::string> product;
    std::optional<std::string> version;
    std::optional<std::string> bios_version;
    std::optional<std::uint32_t> max_memory_gb;
    std::optional<std::uint32_t> memory_slots;
    std::string source = "not_detected";
    bool operator==(const MotherboardProbe&) const = default;
};

// SMBIOS memory type code to its name (20 "DDR" ... 35 "LPDDR5").
std::optional<std::string> smbios_memory_type_name(std::uint32_t code);

std::optional<MemoryModule> parse_memory_module_line(std::string_view line);

// From the module lines (or nothing) and the scan's `ram_gb`.
MemoryProbe memory_probe_from_lines(std::optional<std::string_view> lines, std::uint32_t ram_gb);
MotherboardProbe motherboard_probe_from_text(std::optional<std::string_view> text);

MemoryProbe collect_memory_probe(const ProbeEnv& env, std::uint32_t ram_gb);
MotherboardProbe collect_motherboard_probe(const ProbeEnv& env);

json memory_module_to_value(const MemoryModule& module);
json memory_probe_to_value(const MemoryProbe& probe);
json motherboard_probe_to_value(const MotherboardProbe& probe);

} // namespace kelvanor
