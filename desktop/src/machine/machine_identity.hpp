#pragma once
// The scan's derived facts: the display name, the stable machine key and the
// unified-memory rule.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// SipHash-1-3 (one compression round, three finalisation rounds) with a
// 128-bit key given as two little-endian words.
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

struct MachineKeyFacts {
    std::optional<std::string> os_name;
    std::optional<std::string> os_version;
    std::optional<std::string> cpu_name;
    std::optional<std::string> gpu_name;
    std::uint32_t ram_gb = 0;
    std::optional<std::uint32_t> vram_gb;
};

// "local-" and 16 lower-case hex digits. The byte stream is fixed: the page
// binds stored runs to the key, so the same facts must give the same key in
// every version.
std::string machine_key(const MachineKeyFacts& facts);

// "CPU / GPU", either one alone, or "Machine IA locale".
std::string machine_display_name(const std::optional<std::string>& cpu_name,
                                 const std::optional<std::string>& gpu_name);

bool unified_memory(const std::optional<std::string>& cpu_name,
                    const std::optional<std::string>& gpu_name, std::uint32_t ram_gb,
                    std::optional<std::uint32_t> vram_gb);

} // namespace kelvanor
