#include "machine/machine_scan.hpp"

#include "core/declared_json.hpp"

#include <array>

namespace kelvanor {
namespace {

constexpr std::array<std::string_view, 17> kKeys{
    "name",           "machine_key",     "source",   "os_name",          "os_version",   "cpu_name",
    "cpu_cores",      "ram_gb",          "gpu_name", "gpu_vendor",       "gpu_category", "vram_gb",
    "unified_memory", "storage_free_gb", "runtimes", "installed_models", "raw_scan",
};

// Members the record cannot do without, in the order they are reported.
constexpr std::array<int, 7> kRequired{1, 2, 3, 13, 15, 16, 17};

template <class T> Result<void> assign(T& target, const json& value) {
    target = TRY(decode_as<T>(value));
    return {};
}

Result<void> read_member(MachineScan& scan, int id, const json& v) {
    switch (id) {
    case 1:
        return assign(scan.name, v);
    case 2:
        return assign(scan.machine_key, v);
    case 3:
        return assign(scan.source, v);
    case 4:
        return assign(scan.os_name, v);
    case 5:
        return assign(scan.os_version, v);
    case 6:
        return assign(scan.cpu_name, v);
    case 7:
        return assign(scan.cpu_cores, v);
    case 8:
        return assign(scan.ram_gb, v);
    case 9:
        return assign(scan.gpu_name, v);
    case 10:
        return assign(scan.gpu_vendor, v);
    case 11:
        return assign(scan.gpu_category, v);
    case 12:
        return assign(scan.vram_gb, v);
    case 13:
        return assign(scan.unified_memory, v);
    case 14:
        return assign(scan.storage_free_gb, v);
    case 15:
        scan.runtimes = v;
        return {};
    case 16:
        return assign(scan.installed_models, v);
    case 17:
        scan.raw_scan = v;
        return {};
    default:
        return {};
    }
}

template <class T> nlohmann::ordered_json optional_value(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}

} // namespace

int machine_scan_field_id(std::string_view key) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (kKeys[i] == key)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

Result<MachineScan> MachineScan::from_value(const json& value) {
    MachineScan scan;
    if (value.is_array()) {
        if (value.size() < kKeys.size())
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected struct MachineScan with 17 elements");
        if (value.size() > kKeys.size())
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected fewer elements in array");
        for (int id = 1; id <= 17; ++id) {
            TRY(read_member(scan, id, value[static_cast<std::size_t>(id - 1)]));
        }
        return scan;
    }
    if (!value.is_object())
        return fail(invalid_type(value, "struct MachineScan"));
    std::array<bool, 18> seen{};
    for (const auto& [key, member] : value.items()) {
        const int id = machine_scan_field_id(key);
        if (id == 0)
            continue;
        seen[static_cast<std::size_t>(id)] = true;
        TRY(read_member(scan, id, member));
    }
    for (int id : kRequired) {
        if (!seen[static_cast<std::size_t>(id)])
            return fail(missing_field(kKeys[static_cast<std::size_t>(id - 1)]));
    }
    return scan;
}

nlohmann::ordered_json machine_scan_to_ordered(const MachineScan& scan) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["name"] = scan.name;
    out["machine_key"] = scan.machine_key;
    out["source"] = scan.source;
    out["os_name"] = optional_value(scan.os_name);
    out["os_version"] = optional_value(scan.os_version);
    out["cpu_name"] = optional_value(scan.cpu_name);
    out["cpu_cores"] = optional_value(scan.cpu_cores);
    out["ram_gb"] = optional_value(scan.ram_gb);
    out["gpu_name"] = optional_value(scan.gpu_name);
    out["gpu_vendor"] = optional_value(scan.gpu_vendor);
    out["gpu_category"] = optional_value(scan.gpu_category);
    out["vram_gb"] = optional_value(scan.vram_gb);
    out["unified_memory"] = scan.unified_memory;
    out["storage_free_gb"] = optional_value(scan.storage_free_gb);
    // Free values come from the sorted model, so their objects stay sorted.
    out["runtimes"] = nlohmann::ordered_json(scan.runtimes);
    auto models = nlohmann::ordered_json::array();
    for (const auto& model : scan.installed_models)
        models.push_back(installed_model_to_json(model));
    out["installed_models"] = std::move(models);
    out["raw_scan"] = nlohmann::ordered_json(scan.raw_scan);
    return out;
}

std::string serialize_machine_scan(const MachineScan& scan) {
    return declared_json_text(machine_scan_to_ordered(scan));
}

void serialize_machine_scan_pretty(const MachineScan& scan, std::string& out, std::size_t depth,
                                   std::string_view indent) {
    write_declared_json_pretty(machine_scan_to_ordered(scan), out, depth, indent);
}

json machine_scan_to_value(const MachineScan& scan) {
    return json(machine_scan_to_ordered(scan));
}

Result<MachineScan> machine_scan_from_json_text(std::string_view text) {
    auto value = TRY(parse_json_strict(text));
    return MachineScan::from_value(value);
}

MachineScan clone_machine_scan(const MachineScan& scan) {
    return scan;
}

} // namespace kelvanor
