#pragma once
// The member names of an object as a JSON text writes them. The sorted JSON
// type cannot show a fault in member order, so order checks read the text.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::test {

// The names of the object at `pointer` ("" for the whole document), in text
// order. A text that does not parse, or no object at the pointer, fails the
// calling test and gives no names.
inline std::vector<std::string> member_order(std::string_view text,
                                             const std::string& pointer = "") {
    // ordered_json keeps the members in the order the text gives them.
    const auto document = nlohmann::ordered_json::parse(text, nullptr, false);
    const nlohmann::ordered_json::json_pointer at(pointer);
    if (document.is_discarded() || !document.contains(at) || !document.at(at).is_object()) {
        ADD_FAILURE() << "no object at \"" << pointer << "\" in " << text;
        return {};
    }
    std::vector<std::string> names;
    for (const auto& [name, member] : document.at(at).items())
        names.push_back(name);
    return names;
}

} // namespace kelvanor::test
