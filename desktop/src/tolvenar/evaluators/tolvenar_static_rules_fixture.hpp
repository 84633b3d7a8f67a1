#pragma once
// Whether a document handed to an agent tells every rule of the static gate:
// each required marker, each forbidden form and each namespace identifier
// must stand in one of its strings, read from the document as written.
#include "core/json_reader.hpp"
#include "tolvenar/evaluators/tolvenar_static_rules.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace kelvanor::test {

inline void collect_strings(const json& value, std::vector<std::string>& out) {
    if (value.is_string()) {
        out.push_back(value.get<std::string>());
    } else if (value.is_structured()) {
        for (const auto& item : value.items()) {
            if (value.is_object()) {
                out.push_back(item.key());
            }
            collect_strings(item.value(), out);
        }
    }
}

inline std::string ascii_lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// The rules `document` does not tell, empty when it tells them all.
inline std::vector<std::string> gate_rules_not_told(const json& document) {
    std::vector<std::string> strings;
    collect_strings(document, strings);
    const auto told = [&](const std::string& wanted, bool any_case) {
        return std::any_of(strings.begin(), strings.end(), [&](const std::string& text) {
            return (any_case ? ascii_lower(text) : text).find(wanted) != std::string::npos;
        });
    };
    std::vector<std::string> missing;
    for (const auto& markers :
         {std::vector<std::string_view>(kPageMarkers.begin(), kPageMarkers.end()),
          std::vector<std::string_view>(kScriptMarkers.begin(), kScriptMarkers.end()),
          std::vector<std::string_view>(kNamespaceIdentifiers.begin(),
                                        kNamespaceIdentifiers.end())}) {
        for (std::string_view marker : markers) {
            if (!told(std::string(marker), false)) {
                missing.emplace_back(marker);
            }
        }
    }
    for (const ForbiddenToken& token : kForbiddenTokens) {
        const std::string form = std::string(token.text) + (token.call ? "(" : "");
        if (!told(form, true)) {
            missing.push_back(form);
        }
    }
    return missing;
}

} // namespace kelvanor::test
