#pragma once
// The machine record: what the scan found, sent back by the page, posted to
// the maker's service, copied into snapshots. Seventeen members in a fixed
// order that every writer keeps and the array form is read in.
#include "core/json_decode.hpp"
#include "core/result.hpp"
#include "ollama/ollama_cli.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// Marks a record made by this program's own scan. Other parts compare
// `source` with it byte for byte, so it never changes.
inline constexpr std::string_view kDesktopScanSource = "tarvelo-desktop-app";

struct MachineScan {
    std::string name;
    std::string machine_key;
    std::string source;
    std::optional<std::string> os_name;
    std::optional<std::string> os_version;
    std::optional<std::string> cpu_name;
    std::optional<std::uint32_t> cpu_cores;
    std::optional<std::uint32_t> ram_gb;
    std::optional<std::string> gpu_name;
    std::optional<std::string> gpu_vendor;
    std::optional<std::string> gpu_category;
    std::optional<std::uint32_t> vram_gb;
    bool unified_memory = false;
    std::optional<std::uint32_t> storage_free_gb;
    json runtimes;
    std::vector<InstalledModel> installed_models;
    json raw_scan;

    bool operator==(const MachineScan&) const = default;

    // An object (unknown keys skipped, required members checked in declared
    // order after the object) or an array of exactly 17 values. Faults are the
    // reader's generic texts, naming the key or "struct MachineScan".
    static Result<MachineScan> from_value(const json& value);
};

// 1-based member index of an exact key, or 0 for an unknown key.
int machine_scan_field_id(std::string_view key);

// Compact text, members in declared order, absent members as null.
std::string serialize_machine_scan(const MachineScan& scan);

// Appends the pretty form at `depth` units of `indent`.
void serialize_machine_scan_pretty(const MachineScan& scan, std::string& out, std::size_t depth,
                                   std::string_view indent);

// The same members in a sorted JSON value (for bodies that embed it).
json machine_scan_to_value(const MachineScan& scan);

// The record in declared order, for writers of larger declared-order records.
nlohmann::ordered_json machine_scan_to_ordered(const MachineScan& scan);

// Reads a complete JSON text (duplicate keys refused by the reader).
Result<MachineScan> machine_scan_from_json_text(std::string_view text);

// An independent deep copy.
MachineScan clone_machine_scan(const MachineScan& scan);

} // namespace kelvanor
