/*
 * Turns bar-separated hardware lines into memory and motherboard records, and those records into
 * JSON. The collect functions fetch text through the probe environment and hand it to the parsers,
 * which need only their arguments and so can run on fixed strings. Missing or unusable text gives
 * a record that still carries its default texts, not an error. In the JSON an unknown optional
 * value keeps its key and is written as null.
 */
#include "machine/memory_board_probes.hpp"

#include "core/plain_text.hpp"
#include "machine/gpu_classification.hpp"
#include "platform/linux/smbios.hpp"

#include <algorithm>
#include <limits>

namespace kelvanor {
namespace {

template <class T> json optional_json(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

// Empty fields are kept, so positions stay fixed: "a||b" gives "a", "" and "b". Even an empty line
// gives one field, which is why callers may read fields[0] unchecked. The views point into the
// caller's text and must not outlive it.
std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (true) {
        auto bar = line.find('|');
        // With no bar left, substr takes the whole rest, so the last field is stored before the
        // return.
        fields.push_back(line.substr(0, bar));
        if (bar == std::string_view::npos)
            return fields;
        line.remove_prefix(bar + 1);
    }
}

// Modules that lack the value are passed over; the result is empty only when none of them has it.
template <class T>
std::optional<T> smallest(const std::vector<MemoryModule>& modules,
                          std::optional<T> MemoryModule::*member) {
    std::optional<T> out;
    for (const auto& m : modules) {
        if ((m.*member) && (!out || *(m.*member) < *out))
            out = m.*member;
    }
    return out;
}

} // namespace

// Codes outside the list, such as 0 or 25, give no name. The module then stays without a type and
// has no say in the probe's overall type.
std::optional<std::string> smbios_memory_type_name(std::uint32_t code) {
    switch (code) {
    case 20:
        return "DDR";
    case 21:
        return "DDR2";
    case 24:
        return "DDR3";
    case 26:
        return "DDR4";
    case 27:
        return "LPDDR";
    case 28:
        return "LPDDR2";
    case 29:
        return "LPDDR3";
    case 30:
        return "LPDDR4";
    case 34:
        return "DDR5";
    case 35:
        return "LPDDR5";
    default:
        return std::nullopt;
    }
}

// The field order is capacity in bytes, configured clock, speed, manufacturer, part number, slot,
// type code. Only the capacity is required; a shorter line leaves the later members empty.
std::optional<MemoryModule> parse_memory_module_line(std::string_view line) {
    line = trim_white_space(line);
    if (line.empty())
        return std::nullopt;
    const auto fields = split_fields(line);
    auto capacity = parse_plain_u64(trim_white_space(fields[0]));
    if (!capacity)
        return std::nullopt;
    MemoryModule module;
    module.size_gb = bytes_to_gib(*capacity);
    if (*module.size_gb == 0)
        return std::nullopt; // modules under half a GiB are dropped
    // The type code is the seventh field. If it is not a number or has no name, only the type
    // stays empty and the module is still kept.
    if (fields.size() >= 7)
        if (auto code = parse_plain_u32(trim_white_space(fields[6])))
            module.memory_type = smbios_memory_type_name(*code);
    auto has = [&](std::size_t n) { return n < fields.size(); };
    if (has(1))
        module.configured_clock_mhz = hardware_text_to_u32(fields[1]);
    if (has(2))
        module.speed_mhz = hardware_text_to_u32(fields[2]);
    if (has(3))
        module.manufacturer = clean_hardware_text(fields[3]);
    if (has(4))
        module.part_number = clean_hardware_text(fields[4]);
    if (has(5))
        module.slot = clean_hardware_text(fields[5]);
    return module;
}

// The total is the caller's figure, never the sum of the modules. Lines that do not parse are
// skipped, so text with nothing but bad lines gives the same probe as no text.
MemoryProbe memory_probe_from_lines(std::optional<std::string_view> lines, std::uint32_t ram_gb) {
    MemoryProbe probe;
    probe.total_gb = ram_gb;
    if (lines) {
        for (auto line : split_text_lines(*lines)) {
            if (auto module = parse_memory_module_line(line))
                probe.modules.push_back(std::move(*module));
        }
    }
    if (probe.modules.empty())
        return probe; // capacity only: the system total is all that is known

    // The count is capped before the cast, so a size beyond 32 bits could not wrap to a small
    // number.
    probe.module_count = static_cast<std::uint32_t>(
        std::min<std::size_t>(probe.modules.size(), std::numeric_limits<std::uint32_t>::max()));
    // One type is reported only when the modules that name a type agree. DDR4 beside an unnamed
    // module gives DDR4, while DDR4 beside DDR5 leaves the type empty.
    std::vector<std::string> types;
    for (const auto& m : probe.modules) {
        if (m.memory_type)
            types.push_back(*m.memory_type);
    }
    // std::unique removes only neighbouring duplicates, so the list must be sorted first.
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    if (types.size() == 1)
        probe.memory_type = types.front();
    // Each minimum is taken on its own, so the two may come from different modules: 3200/3200 and
    // 2933/3600 give a configured clock of 2933 and a speed of 3200.
    probe.configured_clock_mhz = smallest(probe.modules, &MemoryModule::configured_clock_mhz);
    probe.speed_mhz = smallest(probe.modules, &MemoryModule::speed_mhz);
    // Only the module count is known, never the real channel layout.
    probe.channel_mode =
        probe.modules.size() >= 2 ? "multiple_modules_detected" : "single_module_detected";
    probe.confidence = "module_layout_only";
    probe.source = "win32_physical_memory";
    return probe;
}

// Only the first line that is not blank is read; later lines are ignored.
MotherboardProbe motherboard_probe_from_text(std::optional<std::string_view> text) {
    MotherboardProbe probe;
    if (!text)
        return probe;
    std::string_view chosen;
    for (auto line : split_text_lines(*text)) {
        if (!trim_white_space(line).empty()) {
            chosen = trim_white_space(line);
            break;
        }
    }
    if (chosen.empty())
        return probe;
    const auto fields = split_fields(chosen);
    auto has = [&](std::size_t n) { return n < fields.size(); };
    if (has(4)) {
        if (auto kib = parse_plain_u64(trim_white_space(fields[4]))) {
            // The field is in KiB, and a plain multiplication could wrap to a small value, so it
            // stops at the 64-bit maximum. For example 134217728 KiB becomes 137438953472 bytes,
            // which is 128 GiB.
            const std::uint64_t bytes = *kib > std::numeric_limits<std::uint64_t>::max() / 1024
                                            ? std::numeric_limits<std::uint64_t>::max()
                                            : *kib * 1024;
            probe.max_memory_gb = bytes_to_gib(bytes);
        }
    }
    if (has(0))
        probe.manufacturer = clean_hardware_text(fields[0]);
    if (has(1))
        probe.product = clean_hardware_text(fields[1]);
    if (has(2))
        probe.version = clean_hardware_text(fields[2]);
    if (has(3))
        probe.bios_version = clean_hardware_text(fields[3]);
    if (has(5))
        probe.memory_slots = hardware_text_to_u32(fields[5]);
    // Set once a line was found, even if none of its fields proved usable.
    probe.source = "win32_baseboard";
    return probe;
}

MemoryProbe collect_memory_probe(const ProbeEnv& env, std::uint32_t ram_gb) {
    auto lines = memory_module_lines(env);
    // The local keeps the answer alive while the parser reads it through a view.
    return memory_probe_from_lines(lines ? std::optional<std::string_view>(*lines) : std::nullopt,
                                   ram_gb);
}

MotherboardProbe collect_motherboard_probe(const ProbeEnv& env) {
    auto line = motherboard_line(env);
    return motherboard_probe_from_text(line ? std::optional<std::string_view>(*line)
                                            : std::nullopt);
}

json memory_module_to_value(const MemoryModule& m) {
    return json{{"size_gb", optional_json(m.size_gb)},
                {"memory_type", optional_json(m.memory_type)},
                {"configured_clock_mhz", optional_json(m.configured_clock_mhz)},
                {"speed_mhz", optional_json(m.speed_mhz)},
                {"manufacturer", optional_json(m.manufacturer)},
                {"part_number", optional_json(m.part_number)},
                {"slot", optional_json(m.slot)}};
}

json memory_probe_to_value(const MemoryProbe& p) {
    json modules = json::array();
    for (const auto& m : p.modules)
        modules.push_back(memory_module_to_value(m));
    // The channel mode, confidence and source are plain strings with defaults, so they are never
    // null, and a probe without modules gives an empty array.
    return json{{"total_gb", optional_json(p.total_gb)},
                {"module_count", optional_json(p.module_count)},
                {"memory_type", optional_json(p.memory_type)},
                {"configured_clock_mhz", optional_json(p.configured_clock_mhz)},
                {"speed_mhz", optional_json(p.speed_mhz)},
                {"channel_mode", p.channel_mode},
                {"confidence", p.confidence},
                {"source", p.source},
                {"modules", std::move(modules)}};
}

json motherboard_probe_to_value(const MotherboardProbe& p) {
    return json{{"manufacturer", optional_json(p.manufacturer)},
                {"product", optional_json(p.product)},
                {"version", optional_json(p.version)},
                {"bios_version", optional_json(p.bios_version)},
                {"max_memory_gb", optional_json(p.max_memory_gb)},
                {"memory_slots", optional_json(p.memory_slots)},
                {"source", p.source}};
}

} // namespace kelvanor
