#pragma once
// Booleans a document must hold at fixed paths with one exact value (a
// promise kept, a claim not made), each read once with its path so that a
// refusal can name it.
#include "core/json_reader.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelvanor {

struct JsonFlagRule {
    std::string_view pointer;
    bool expected = false;
};

struct JsonFlag {
    std::string_view pointer;
    bool expected = false;
    std::optional<bool> found; // none when absent or not a boolean

    bool holds() const { return found == expected; }
};

// The flags of `rules`, in their order, as `document` holds them.
std::vector<JsonFlag> read_json_flags(const json& document, std::span<const JsonFlagRule> rules);

// Whether every flag holds (true for none).
bool json_flags_hold(std::span<const JsonFlag> flags);

} // namespace kelvanor
