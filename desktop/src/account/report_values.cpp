/*
 * Turns verdict and scan values into the French texts of a report. Optional members fall through
 * to the next candidate and then to a default text, so a gap in the input still gives a usable
 * string. Sections are built as vectors of lines without line feeds, which join_lines puts between
 * them at the end. Numbers among an upgrade's effects go through json_value_text, which hands
 * floating values to plain_number_text.
 */
#include "account/report_values.hpp"

#include "core/float_digits.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"

#include <cmath>
#include <cstdio>

namespace kelvanor {

namespace {

bool is_blank(std::string_view text) {
    return trim_white_space(text).empty();
}

} // namespace

std::vector<VerdictModel> compatible_model_entries(const CompatibilityVerdict& verdict) {
    return first_array_list({&verdict.compatible, &verdict.model_recommendations, &verdict.models,
                             &verdict.compatible_models, &verdict.validated_models});
}

std::string model_label(const VerdictModel& entry) {
    std::string name = "modele";
    // The first member present wins even when it is blank: a name of " " with params "7B" hides
    // model_name and gives "7B", while "Qwen" with "7B" gives "Qwen 7B".
    for (const auto* text : {&entry.name, &entry.model_name, &entry.model}) {
        if (*text) {
            name = **text;
            break;
        }
    }
    const auto& params = entry.params;
    if (!params || is_blank(*params))
        return name;
    if (is_blank(name))
        return *params;
    return name + " " + *params;
}

std::string model_reason(const VerdictModel& entry) {
    for (const auto* text : {&entry.reason, &entry.label, &entry.status, &entry.tier})
        if (*text)
            return **text;
    return "a tester avec un benchmark local";
}

const json* installed_runtime(const MachineScan& scan, std::string_view key) {
    const json* found = find_json_member(scan.runtimes, key);
    // Only a JSON true counts as installed; a runtime that is absent, or listed without that flag,
    // answers null.
    return found && json_bool_is(find_json_member(*found, "installed"), true) ? found : nullptr;
}

std::string ollama_command_prefix(const MachineScan& scan) {
    if (installed_runtime(scan, "ollama"))
        return "ollama";
    if (installed_runtime(scan, "ollama_wsl"))
        return "wsl.exe ollama";
    return "ollama";
}

std::vector<std::string> upgrade_lines(const VerdictUpgrade& entry, std::string_view prefix,
                                       std::string_view service_origin) {
    std::string title = "Upgrade";
    for (const auto* text : {&entry.title, &entry.label, &entry.name}) {
        if (*text) {
            title = **text;
            break;
        }
    }
    const auto& name = entry.name;
    std::vector<std::string> lines;
    std::string first = std::string(prefix) + " **" + title + "**";
    // The name follows the title only when it adds something: prefix "-", title "RAM" and name "32
    // Go" give "- **RAM**: 32 Go", but a title that was itself taken from the name is not
    // repeated.
    if (name && !name->empty() && *name != title)
        first += ": " + *name;
    lines.push_back(std::move(first));
    const auto non_empty = [](const std::optional<std::string>& text) {
        return text && !text->empty() ? &*text : nullptr;
    };
    if (const auto* reason = non_empty(entry.reason))
        lines.push_back("  - Pourquoi: " + *reason);
    if (const auto* price = non_empty(entry.price_range_eur))
        lines.push_back("  - Prix indicatif: " + *price);
    // The guide is a path to be put after the origin, so a value that does not begin with a slash
    // gets no line.
    if (const auto* guide = non_empty(entry.guide_url); guide && guide->starts_with('/'))
        lines.push_back("  - Guide Kelvanor: " + std::string(service_origin) + *guide);
    if (const auto* avoid = non_empty(entry.avoid))
        lines.push_back("  - A eviter: " + *avoid);
    if (entry.effects) {
        // The sorted JSON object gives the members in ascending byte order.
        std::string joined;
        for (const auto& [key, value] : entry.effects->items()) {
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
    // Unsigned must be tested first, because is_number_integer is also true for unsigned values
    // and reading one above the signed 64-bit maximum as int64_t would change it.
    if (value.is_number_unsigned())
        return std::to_string(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    if (value.is_number_float())
        return plain_number_text(value.get<double>());
    return value.dump();
}

std::string plain_number_text(double value) {
    // JSON has no infinity or NaN, and the digit search below needs a finite value.
    if (!std::isfinite(value))
        return "0";
    const ShortestDigits d = shortest_digits(value);
    if (d.count == 0)
        return "0";
    std::string out = d.negative ? "-" : "";
    const std::string_view digits = d.digits();
    // Digits "125" with exponent 1 give point 2 and "12.5"; "5" with exponent -2 gives point -1,
    // so one zero is put in and the text is "0.05"; "12" with exponent 3 gives point 4 and "1200".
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

std::string one_decimal_text(double value) {
    // The largest double has 309 digits before the point, so sign, point, decimal and end byte
    // still fit.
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
