#pragma once
// Rules that read a GPU from its name and from the text tools print: which
// adapters are not real GPUs, the keyword score that picks the primary one,
// its vendor and local-AI category, how far a reported memory size can be
// trusted, and the cleaning of hardware strings shared with the memory and
// board probes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// Trimmed text; absent when empty or a placeholder ("n/a", "other",
// "unknown", "not specified", "[not supported]", "to be filled by o.e.m.").
std::optional<std::string> clean_hardware_text(std::string_view text);

// An optional "+" then ASCII digits only, within range; nothing otherwise.
std::optional<std::uint32_t> parse_plain_u32(std::string_view text);
std::optional<std::uint64_t> parse_plain_u64(std::string_view text);

// Cleaned, then read as a number.
std::optional<std::uint32_t> hardware_text_to_u32(std::string_view text);
std::optional<double> hardware_text_to_f64(std::string_view text);

// Bytes (or MiB) to whole GiB, halves away from zero, clamped to u32.
std::uint32_t bytes_to_gib(std::uint64_t bytes);
std::uint32_t mib_to_gib(std::uint64_t mib);

bool is_ignored_display_adapter(std::string_view name);
std::uint8_t gpu_adapter_score(std::string_view name); // 0..102
std::string_view gpu_vendor_from_name(std::string_view name);
std::string_view gpu_ai_tier(std::string_view name);

struct AdapterMemory {
    std::optional<std::uint32_t> vram_gb;
    std::string_view confidence;
};
AdapterMemory vram_from_adapter_ram(std::string_view text);

// Substring rules lower hardware names with `unicode_lower`
// (core/unicode_text.hpp); these rules fold ASCII alone.
std::string ascii_lower_text(std::string_view text);

} // namespace kelvanor
