#include "account/report_values.hpp"

#include "core/float_digits.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kelvanor {

json verdict_object(const std::optional<json>& compatibility) {
    if (!compatibility || compatibility->is_null())
        return nullptr;
    if (compatibility->is_object()) {
        auto found = compatibility->find("compatibility");
        if (found != compatibility->end())
            return *found;
    }
    return *compatibility;
}

namespace {

bool is_blank(std::string_view text) {
    return trim_white_space(text).empty();
}

} // namespace

std::optional<std::int64_t> signed_integer(const json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    return std::nullopt;
}

std::vector<json> first_present_list(const json& verdict,
                                     std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        const json* value = find_json_member(verdict, key);
        if (!value)
            continue;
        if (!value->is_array())
            return {};
        return value->get<std::vector<json>>();
    }
    return {};
}

std::vector<json> compatible_model_entries(const json& verdict) {
    for (std::string_view key : {"compatible", "model_recommendations", "models",
                                 "compatible_models", "validated_models"}) {
        const json* value = find_json_member(verdict, key);
        if (value && value->is_array())
            return value->get<std::vector<json>>();
    }
    return {};
}

std::string model_label(const json& entry) {
    std::string name = "modele";
    for (std::string_view key : {"name", "model_name", "model"}) {
        if (const auto* text = find_json_member_text(entry, key)) {
            name = *text;
            break;
        }
    }
    const auto* params = find_json_member_text(entry, "params");
    if (!params || is_blank(*params))
        return name;
    if (is_blank(name))
        return *params;
    return name + " " + *params;
}

std::string model_reason(const json& entry) {
    for (std::string_view key : {"reason", "label", "status", "tier"})
        if (const auto* text = find_json_member_text(entry, key))
            return *text;
    return "a tester avec un benchmark local";
}

namespace {

bool runtime_installed(const MachineScan& scan, std::string_view runtime) {
    const json* found = find_json_member(scan.runtimes, runtime);
    if (!found)
        return false;
    const json* installed = find_json_member(*found, "installed");
    return installed && installed->is_boolean() && installed->get<bool>();
}

} // namespace

std::string ollama_command_prefix(const MachineScan& scan) {
    if (runtime_installed(scan, "ollama"))
        return "ollama";
    if (runtime_installed(scan, "ollama_wsl"))
        return "wsl.exe ollama";
    return "ollama";
}

std::vector<std::string> upgrade_lines(const json& entry, std::string_view prefix,
                                       std::string_view service_origin) {
    std::string title = "Upgrade";
    for (std::string_view key : {"title", "label", "name"}) {
        if (const auto* text = find_json_member_text(entry, key)) {
            title = *text;
            break;
        }
    }
    const auto* name = find_json_member_text(entry, "name");
    std::vector<std::string> lines;
    std::string first = std::string(prefix) + " **" + title + "**";
    if (name && !name->empty() && *name != title)
        first += ": " + *name;
    lines.push_back(std::move(first));
    const auto non_empty = [&](std::string_view key) {
        const auto* text = find_json_member_text(entry, key);
        return text && !text->empty() ? text : nullptr;
    };
    if (const auto* reason = non_empty("reason"))
        lines.push_back("  - Pourquoi: " + *reason);
    if (const auto* price = non_empty("price_range_eur"))
        lines.push_back("  - Prix indicatif: " + *price);
    if (const auto* guide = non_empty("guide_url"); guide && guide->starts_with('/'))
        lines.push_back("  - Guide Kelvanor: " + std::string(service_origin) + *guide);
    if (const auto* avoid = non_empty("avoid"))
        lines.push_back("  - A eviter: " + *avoid);
    if (const json* effects = find_json_member(entry, "effects"); effects && effects->is_object()) {
        // The sorted JSON object gives the members in ascending byte order.
        std::string joined;
        for (const auto& [key, value] : effects->items()) {
            if (!joined.empty())
                joined += ", ";
            joined += key + "=" + json_value_text(value);
        }
        if (!joined.empty())
            lines.push_back("  - Effet estime: " + joined);
    }
    return lines;
}

std::string json_value_text(const json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "true" : "false";
    if (value.is_number_unsigned())
        return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float())
        return plain_number_text(value.get<double>());
    return value.dump();
}

std::string plain_number_text(double value) {
    if (!std::isfinite(value))
        return "0";
    const ShortestDigits d = shortest_digits(value);
    if (d.count == 0)
        return "0";
    std::string out = d.negative ? "-" : "";
    const std::string_view digits = d.digits();
    const int point = d.exponent + 1; // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<std::size_t>(point));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(point));
    }
    return out;
}

std::string non_negative_integer_text(const json* value) {
    const auto n = signed_integer(value);
    if (value && value->is_number_unsigned())
        return std::to_string(value->get<std::uint64_t>());
    return n && *n >= 0 ? std::to_string(*n) : "0";
}

std::string one_decimal_text(double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string vram_text(const MachineScan& scan) {
    return scan.vram_gb ? std::to_string(*scan.vram_gb) + " Go" : "non confirmee";
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        out += lines[i];
    }
    return out;
}

void append_lines(std::vector<std::string>& lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
}

} // namespace kelvanor
