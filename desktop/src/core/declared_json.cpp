/*
 * Turns an ordered JSON value into text by walking it recursively and appending to one
 * caller-owned string. The compact and the pretty writer differ in layout only: both send keys and
 * scalars to the canonical writer and take members in the order the container yields them. Neither
 * clears the string first or adds a line break after the value.
 */
#include "core/declared_json.hpp"

#include "core/canonical_json.hpp"

namespace kelvanor {
namespace {

// Scalars share the canonical writer, so the float and string forms are the
// same in every text the program writes.
void write_scalar(const ordered_json& value, std::string& out) {
    // The conversion to json would sort the keys of an object, so only values that are neither
    // object nor array may come here.
    write_recursive_key_sort_json(json(value), out);
}

// The key is wrapped as a JSON string value, which gets its quotes and escapes from the same
// writer as string values.
void write_key(const std::string& key, std::string& out) {
    write_recursive_key_sort_json(json(key), out);
}

void newline(std::string& out, std::size_t depth, std::string_view indent) {
    out += '\n';
    for (std::size_t i = 0; i < depth; ++i)
        out += indent;
}

} // namespace

void write_declared_json(const ordered_json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        // The comma goes before each member except the first, so none is left over at the end and
        // an empty object comes out as {}.
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            write_key(key, out);
            out += ':';
            write_declared_json(member, out);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ',';
            first = false;
            write_declared_json(element, out);
        }
        out += ']';
    } else {
        write_scalar(value, out);
    }
}

std::string declared_json_text(const ordered_json& value) {
    std::string out;
    write_declared_json(value, out);
    return out;
}

// The opening bracket is written where the text already stands; depth affects only the lines after
// it. With depth 1 and an indent of two spaces, {"a":1} puts its member behind four spaces and its
// closing brace behind two.
void write_declared_json_pretty(const ordered_json& value, std::string& out, std::size_t depth,
                                std::string_view indent) {
    // Empty containers are handled first, since the branches below would put a line break between
    // the brackets. The type test is needed because empty() is also true for null, which has to
    // reach write_scalar.
    if ((value.is_object() || value.is_array()) && value.empty()) {
        out += value.is_object() ? "{}" : "[]";
        return;
    }
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : value.items()) {
            if (!first)
                out += ',';
            first = false;
            // The comma is already out at this point, so it ends the previous member's line
            // instead of starting this one.
            newline(out, depth + 1, indent);
            write_key(key, out);
            out += ": ";
            write_declared_json_pretty(member, out, depth + 1, indent);
        }
        newline(out, depth, indent);
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ',';
            first = false;
            newline(out, depth + 1, indent);
            write_declared_json_pretty(element, out, depth + 1, indent);
        }
        newline(out, depth, indent);
        out += ']';
    } else {
        write_scalar(value, out);
    }
}

} // namespace kelvanor
