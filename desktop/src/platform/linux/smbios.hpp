#pragma once
// Memory modules and board facts from SMBIOS: the raw firmware entries under
// sys/firmware/dmi when readable, else `dmidecode`, else nothing (usually:
// not root). They come out as "|" lines:
//   memory:  capacity bytes|configured MT/s|speed MT/s|manufacturer|part number|locator|SMBIOS type
//   board:   manufacturer|product|version|BIOS version|array max capacity KiB|array devices
#include "platform/probe_env.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// One line per installed memory module, from the SMBIOS memory device entries
// (sys/firmware/dmi/entries/17-*/raw), else from `dmidecode -t 17`; nothing
// when neither is readable.
std::optional<std::string> memory_module_lines(const ProbeEnv& env);

// One SMBIOS structure (formatted area then its string set) of type 17 as a
// memory line; nothing for an empty slot or a malformed entry.
std::optional<std::string> memory_line_from_smbios(std::string_view raw);

// The memory lines of `dmidecode -t 17` text.
std::string memory_lines_from_dmidecode(std::string_view text);

// The board line from sys/class/dmi/id and the SMBIOS physical memory array
// (type 16, raw entry or `dmidecode -t 16`); nothing when no field is known.
std::optional<std::string> motherboard_line(const ProbeEnv& env);

// Maximum capacity in KiB and device count of an SMBIOS type 16 structure.
struct MemoryArrayFacts {
    std::optional<std::uint64_t> max_capacity_kib;
    std::optional<std::uint32_t> devices;
};
MemoryArrayFacts memory_array_from_smbios(std::string_view raw);
MemoryArrayFacts memory_array_from_dmidecode(std::string_view text);

} // namespace kelvanor
