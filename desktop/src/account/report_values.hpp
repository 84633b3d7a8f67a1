#pragma once
// Texts shared by the machine report sections, the machine note and the
// vault files, made from the verdict as its reader read it. A missing member
// takes its default, so no builder ever fails.
#include "account/compatibility_verdict.hpp"
#include "machine/machine_scan.hpp"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// The items of the first of `lists` that is present: none when it holds no
// array.
template <class Item>
std::vector<Item> first_present_list(std::initializer_list<const VerdictList<Item>*> lists) {
    for (const VerdictList<Item>* list : lists) {
        if (list->present)
            return list->items.value_or(std::vector<Item>{});
    }
    return {};
}

// The items of the first of `lists` that holds an array.
template <class Item>
std::vector<Item> first_array_list(std::initializer_list<const VerdictList<Item>*> lists) {
    for (const VerdictList<Item>* list : lists) {
        if (list->items)
            return *list->items;
    }
    return {};
}

// The first `count` items.
template <class Item> std::vector<Item> first_items(std::vector<Item> items, std::size_t count) {
    if (items.size() > count)
        items.resize(count);
    return items;
}

// The compatible models: the first of "compatible", "model_recommendations",
// "models", "compatible_models", "validated_models" whose value is an array.
std::vector<VerdictModel> compatible_model_entries(const CompatibilityVerdict& verdict);

// "name" + " " + "params", each left out when blank; "modele" without a name.
std::string model_label(const VerdictModel& entry);

// Why the model is listed, or "a tester avec un benchmark local".
std::string model_reason(const VerdictModel& entry);

// The scan's runtime `key` ("ollama", "ollama_wsl") when it is installed.
const json* installed_runtime(const MachineScan& scan, std::string_view key);

// "ollama", or "wsl.exe ollama" when only the WSL runtime is installed.
std::string ollama_command_prefix(const MachineScan& scan);

// The lines of one upgrade object, the first beginning with `prefix`.
std::vector<std::string> upgrade_lines(const VerdictUpgrade& entry, std::string_view prefix,
                                       std::string_view service_origin);

// A text unchanged, true/false, integers in decimal, other numbers by
// `plain_number_text`, anything else as compact JSON.
std::string json_value_text(const json& value);

// The shortest decimal digits that read back as `value`, never with an
// exponent, and without a decimal point when there is no fraction (12.0 is
// "12").
std::string plain_number_text(double value);

// Exactly one decimal (4.68 is "4.7", 4 is "4.0").
std::string one_decimal_text(double value);

// `vram_gb` + " Go", or "non confirmee".
std::string vram_text(const MachineScan& scan);

// The lines joined by one line feed, none after the last.
std::string join_lines(const std::vector<std::string>& lines);

// Appends every line of `more` to `lines`.
void append_lines(std::vector<std::string>& lines, const std::vector<std::string>& more);

} // namespace kelvanor
