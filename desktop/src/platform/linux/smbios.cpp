/*
 * Reads memory modules and motherboard facts from the firmware's SMBIOS tables and writes them as
 * "|" lines. The raw entries in sysfs are tried first, and dmidecode's printed text is the
 * fallback; both routes produce the same fields in the same order and units. Raw entries go
 * through SmbiosEntry, which checks the layout, while printed text goes through dmidecode_blocks,
 * which splits it into key and value maps. Motherboard names come from separate sysfs files and
 * don't depend on either route.
 */
#include "platform/linux/smbios.hpp"

#include "core/plain_text.hpp"
#include "platform/linux/probe_fields.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace kelvanor {
using namespace linux_probe;

namespace {

// One raw entry split into its fixed part and the strings that follow it. Both are views into the
// caller's bytes, which must outlive the entry.
struct SmbiosEntry {
    std::string_view formatted;
    std::vector<std::string_view> strings;

    static std::optional<SmbiosEntry> read(std::string_view raw) {
        if (raw.size() < 4)
            return std::nullopt;
        // Byte 1 holds the length of the fixed part, including the four-byte header. A length
        // below 4 or past the end of the data makes the entry unusable.
        const auto length = static_cast<unsigned char>(raw[1]);
        if (length < 4 || length > raw.size())
            return std::nullopt;
        SmbiosEntry entry{raw.substr(0, length), {}};
        std::string_view rest = raw.substr(length);
        // Strings end with a zero byte each and the list ends with an empty one. If the data stops
        // before a terminator, the remainder counts as the last string.
        while (!rest.empty() && rest.front() != '\0') {
            auto nul = rest.find('\0');
            entry.strings.push_back(rest.substr(0, nul));
            if (nul == std::string_view::npos)
                break;
            rest.remove_prefix(nul + 1);
        }
        return entry;
    }
    bool has(std::size_t offset, std::size_t width) const {
        return offset + width <= formatted.size();
    }
    // Reads a little-endian number: bytes 00 40 give 0x4000. It does no bounds check, so callers
    // must ask has() first; only offsets inside the four-byte header are certain to exist.
    std::uint64_t number(std::size_t offset, std::size_t width) const {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i)
            v |= std::uint64_t(static_cast<unsigned char>(formatted[offset + i])) << (8 * i);
        return v;
    }
    std::string text(std::size_t offset) const {
        if (!has(offset, 1))
            return {};
        // String references count from 1, and 0 means that there is no string. An index past the
        // list also gives empty text.
        const auto index = static_cast<unsigned char>(formatted[offset]);
        if (index == 0 || index > strings.size())
            return {};
        return field_text(strings[index - 1]);
    }
};

// A speed word (MT/s), with its 32-bit extension when the word says so.
std::optional<std::uint64_t> smbios_speed(const SmbiosEntry& e, std::size_t offset,
                                          std::size_t extended_offset) {
    if (!e.has(offset, 2))
        return std::nullopt;
    std::uint64_t v = e.number(offset, 2);
    // 0xFFFF refers to the extended field, whose top bit is masked off. On an entry too short to
    // have that field the value stays 0xFFFF and is reported as unknown below.
    if (v == 0xFFFF && e.has(extended_offset, 4))
        v = e.number(extended_offset, 4) & 0x7FFFFFFF;
    if (v == 0 || v == 0xFFFF)
        return std::nullopt;
    return v;
}

// SMBIOS memory type names as dmidecode prints them, back to their codes.
constexpr std::array<std::pair<std::string_view, int>, 10> kMemoryTypeNames{{
    {"DDR", 20},
    {"DDR2", 21},
    {"DDR3", 24},
    {"DDR4", 26},
    {"LPDDR", 27},
    {"LPDDR2", 28},
    {"LPDDR3", 29},
    {"LPDDR4", 30},
    {"DDR5", 34},
    {"LPDDR5", 35},
}};

// "16 GB", "16384 MB", "512 kB" in bytes.
std::optional<std::uint64_t> dmidecode_size(std::string_view value) {
    auto blank = value.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    auto number = parse_u64(value.substr(0, blank));
    if (!number)
        return std::nullopt;
    std::string_view unit = value.substr(blank + 1);
    int shift = unit == "bytes" ? 0
                : unit == "kB"  ? 10
                : unit == "MB"  ? 20
                : unit == "GB"  ? 30
                : unit == "TB"  ? 40
                                : -1;
    // The negative shift must be ruled out first, since shifting by it is undefined. The second
    // test refuses sizes that would lose high bits: for GB, anything above 17179869183.
    if (shift < 0 || *number > (UINT64_MAX >> shift))
        return std::nullopt;
    return *number << shift;
}

// "3200 MT/s" or "3200 MHz".
std::optional<std::uint64_t> dmidecode_speed(std::string_view value) {
    auto blank = value.find(' ');
    // Without a blank the whole text is parsed, so "3200" works and "Unknown" gives nothing.
    auto v = parse_u64(value.substr(0, blank));
    return v && *v > 0 ? v : std::nullopt;
}

// The "Key: Value" members of each block of dmidecode output whose heading
// line is `heading`.
std::vector<std::map<std::string, std::string, std::less<>>>
dmidecode_blocks(std::string_view text, std::string_view heading) {
    std::vector<std::map<std::string, std::string, std::less<>>> blocks;
    bool inside = false;
    for (auto line : split_text_lines(text)) {
        // Headings start in the first column and members are indented, so any unindented line
        // closes the current block. Empty lines don't close it.
        if (!line.empty() && line.front() != '\t' && line.front() != ' ') {
            inside = trim_white_space(line) == heading;
            if (inside)
                blocks.emplace_back();
            continue;
        }
        if (!inside)
            continue;
        auto trimmed = trim_white_space(line);
        auto colon = trimmed.find(':');
        if (colon == std::string_view::npos)
            continue;
        // Splitting at the first colon leaves later ones in the value. emplace keeps the first
        // value when a key repeats within a block.
        blocks.back().emplace(std::string(trim_white_space(trimmed.substr(0, colon))),
                              field_text(trimmed.substr(colon + 1)));
    }
    return blocks;
}

std::string member(const std::map<std::string, std::string, std::less<>>& block,
                   std::string_view key) {
    auto it = block.find(key);
    return it == block.end() ? std::string() : it->second;
}

// The raw SMBIOS entries of one type, in instance order.
std::vector<std::string> smbios_entries(const ProbeEnv& env, int type) {
    std::vector<std::string> out;
    // Instances are numbered from 0 without gaps expected: the first unreadable one ends the list,
    // and 64 is the upper bound.
    for (int instance = 0; instance < 64; ++instance) {
        auto raw = read_probe_file(env,
                                   "sys/firmware/dmi/entries/" + std::to_string(type) + "-" +
                                       std::to_string(instance) + "/raw",
                                   64 * 1024);
        if (!raw)
            break;
        out.push_back(std::move(*raw));
    }
    return out;
}

} // namespace

// --- memory modules ----------------------------------------------------------

std::optional<std::string> memory_line_from_smbios(std::string_view raw) {
    auto entry = SmbiosEntry::read(raw);
    // Having the byte at 0x12 also proves that the size word at 0x0C is present, so it can be read
    // unchecked.
    if (!entry || entry->number(0, 1) != 17 || !entry->has(0x12, 1))
        return std::nullopt;
    const std::uint64_t size = entry->number(0x0C, 2);
    std::uint64_t bytes = 0;
    // 0xFFFF must be caught before the 0x8000 test further down, because it has that bit set too.
    if (size == 0 || size == 0xFFFF)
        return std::nullopt; // empty slot, or a size the firmware does not know
    if (size == 0x7FFF) {
        if (!entry->has(0x1C, 4))
            return std::nullopt;
        // The extended size is in megabytes: 32768 shifted by 20 is 34359738368 bytes, or 32 GB.
        bytes = (entry->number(0x1C, 4) & 0x7FFFFFFF) << 20;
    } else if (size & 0x8000) {
        // The top bit marks a size in kilobytes: 0x8200 is 512 kB, or 524288 bytes.
        bytes = (size & 0x7FFF) << 10;
    } else {
        // Otherwise the word is in megabytes: 0x4000 is 16384 MB, or 17179869184 bytes.
        bytes = size << 20;
    }
    // Field order is bytes, configured speed, rated speed, manufacturer, part number, locator and
    // type code. memory_lines_from_dmidecode must keep the same order. Shorter entries lack the
    // later offsets and leave those fields empty.
    return join_fields({
        std::to_string(bytes),
        optional_number(smbios_speed(*entry, 0x20, 0x58)),
        optional_number(smbios_speed(*entry, 0x15, 0x54)),
        entry->text(0x17),
        entry->text(0x1A),
        entry->text(0x10),
        std::to_string(entry->number(0x12, 1)),
    });
}

std::string memory_lines_from_dmidecode(std::string_view text) {
    std::string lines;
    for (const auto& block : dmidecode_blocks(text, "Memory Device")) {
        // An empty slot prints words instead of a number, such as "No Module Installed", so the
        // size fails to parse and the block is skipped.
        auto bytes = dmidecode_size(member(block, "Size"));
        if (!bytes || *bytes == 0)
            continue;
        std::string type;
        // Names must match in full, so "DDR4" doesn't pick up "LPDDR4". A type outside the table
        // leaves the field empty.
        for (auto [name, code] : kMemoryTypeNames) {
            if (member(block, "Type") == name)
                type = std::to_string(code);
        }
        // The configured speed may appear under either label; the second is consulted only when
        // the first is absent or empty.
        std::string configured = member(block, "Configured Memory Speed");
        if (configured.empty())
            configured = member(block, "Configured Clock Speed");
        if (!lines.empty())
            lines += '\n';
        lines += join_fields({
            std::to_string(*bytes),
            optional_number(dmidecode_speed(configured)),
            optional_number(dmidecode_speed(member(block, "Speed"))),
            member(block, "Manufacturer"),
            member(block, "Part Number"),
            member(block, "Locator"),
            type,
        });
    }
    return lines;
}

std::optional<std::string> memory_module_lines(const ProbeEnv& env) {
    std::string lines;
    for (const auto& raw : smbios_entries(env, 17)) {
        if (auto line = memory_line_from_smbios(raw)) {
            if (!lines.empty())
                lines += '\n';
            lines += *line;
        }
    }
    // dmidecode also runs when entries were readable but none described a fitted module.
    if (lines.empty()) {
        if (auto text = run_probe_command(env, "dmidecode", {"-t", "17"}))
            lines = memory_lines_from_dmidecode(*text);
    }
    if (lines.empty())
        return std::nullopt;
    return lines;
}

// --- motherboard -------------------------------------------------------------

MemoryArrayFacts memory_array_from_smbios(std::string_view raw) {
    MemoryArrayFacts facts;
    auto entry = SmbiosEntry::read(raw);
    if (!entry || entry->number(0, 1) != 16 || !entry->has(0x07, 4))
        return facts;
    std::uint64_t kib = entry->number(0x07, 4);
    // 0x80000000 sends the reader to the 64-bit field: 4398046511104 bytes shifted by 10 is
    // 4294967296 KiB. If the entry is too short for it, the capacity stays unset.
    if (kib == 0x80000000) {
        if (entry->has(0x0F, 8))
            facts.max_capacity_kib = entry->number(0x0F, 8) >> 10; // extended form is in bytes
    } else {
        facts.max_capacity_kib = kib;
    }
    if (entry->has(0x0D, 2))
        facts.devices = static_cast<std::uint32_t>(entry->number(0x0D, 2));
    return facts;
}

MemoryArrayFacts memory_array_from_dmidecode(std::string_view text) {
    MemoryArrayFacts facts;
    auto blocks = dmidecode_blocks(text, "Physical Memory Array");
    if (blocks.empty())
        return facts;
    // Just the first array block is used, as with the raw entries in motherboard_line.
    if (auto bytes = dmidecode_size(member(blocks.front(), "Maximum Capacity")))
        facts.max_capacity_kib = *bytes >> 10;
    if (auto devices = parse_u64(member(blocks.front(), "Number Of Devices")))
        if (*devices <= UINT32_MAX)
            facts.devices = static_cast<std::uint32_t>(*devices);
    return facts;
}

std::optional<std::string> motherboard_line(const ProbeEnv& env) {
    auto dmi = [&](std::string_view name) {
        auto text = read_probe_file(env, "sys/class/dmi/id/" + std::string(name), 4096);
        return text ? field_text(*text) : std::string();
    };
    MemoryArrayFacts array;
    auto entries = smbios_entries(env, 16);
    // The choice of source depends on whether an entry could be read, not on whether it yielded
    // any facts.
    if (!entries.empty()) {
        array = memory_array_from_smbios(entries.front());
    } else if (auto text = run_probe_command(env, "dmidecode", {"-t", "16"})) {
        array = memory_array_from_dmidecode(*text);
    }
    std::vector<std::string> fields{
        dmi("board_vendor"),
        dmi("board_name"),
        dmi("board_version"),
        dmi("bios_version"),
        optional_number(array.max_capacity_kib),
        array.devices ? std::to_string(*array.devices) : std::string(),
    };
    // Without this check a machine with no readable facts would return a line of bare separators.
    if (std::all_of(fields.begin(), fields.end(), [](const auto& f) { return f.empty(); }))
        return std::nullopt;
    return join_fields(fields);
}

} // namespace kelvanor
