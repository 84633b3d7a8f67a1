/*
 * Scans the text once, following quotes to know when it is inside a string, and replaces each
 * surrogate escape that has no partner. The result is created at the first such escape; unchanged
 * stretches are then copied in blocks, with a marker for where the next one starts.
 */
#include "core/json_surrogates.hpp"

namespace kelvanor {

namespace {

// The value of the four hex digits after "\u" at `at` (the backslash), or -1.
int escaped_unit(std::string_view text, std::size_t at) {
    // The length is tested before any indexing, so a caller may ask about a place past the end and
    // gets -1.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool high_half(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool low_half(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::optional<std::string> mend_lone_surrogate_escapes(std::string_view text) {
    std::optional<std::string> out;
    std::size_t copied = 0; // text before this is in `out` already
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            in_string = c == '"';
            continue;
        }
        if (c == '"') {
            in_string = false;
            continue;
        }
        if (c != '\\') {
            continue;
        }
        const int unit = escaped_unit(text, i);
        if (high_half(unit) && low_half(escaped_unit(text, i + 6))) {
            i += 11; // the pair, whole
            continue;
        }
        if (!high_half(unit) && !low_half(unit)) {
            ++i; // the escaped character, whatever it is
            continue;
        }
        if (!out) {
            out.emplace();
            out->reserve(text.size());
        }
        out->append(text.substr(copied, i - copied));
        out->append("\\uFFFD");
        copied = i + 6;
        i += 5;
    }
    if (out) {
        out->append(text.substr(copied));
    }
    return out;
}

} // namespace kelvanor
