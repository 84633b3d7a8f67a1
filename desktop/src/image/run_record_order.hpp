#pragma once
// The image slots keep their runs as JSON values, whose keys sort; the page
// receives each run with its members in declared order. This copies one
// object's members in the order of `keys`, an absent member as null.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"

#include <cstddef>

namespace kelvanor {

template <std::size_t N> ordered_json in_order(const json& object, const char* const (&keys)[N]) {
    ordered_json out = ordered_json::object();
    for (const char* key : keys)
        out[key] = object.contains(key) ? ordered_json::parse(object.at(key).dump()) : nullptr;
    return out;
}

} // namespace kelvanor
