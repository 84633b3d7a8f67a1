/*
 * Parses numbers and cleans and joins text for the "|" lines. join_fields doesn't escape anything,
 * so outside text must pass through field_text first.
 */
#include "platform/linux/probe_fields.hpp"

#include "core/console_text.hpp"
#include "core/plain_text.hpp"

#include <charconv>

namespace kelvanor::linux_probe {

std::optional<std::uint64_t> parse_u64(std::string_view s, int base) {
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    // The end check refuses trailing text such as "12x"; overflow arrives as an error code.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

std::string field_text(std::string_view text) {
    std::string out = lossy_utf8(text);
    // Replacing these single bytes keeps the UTF-8 valid, because multi-byte sequences use only
    // bytes of 0x80 and above.
    for (char& c : out) {
        if (c == '|' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    }
    return std::string(trim_white_space(out));
}

std::string join_fields(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += '|';
        line += fields[i];
    }
    return line;
}

std::string optional_number(std::optional<std::uint64_t> v) {
    return v ? std::to_string(*v) : std::string();
}

} // namespace kelvanor::linux_probe
