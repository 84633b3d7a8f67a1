/*
 * Cuts UTF-8 text into views of the caller's own buffer, so a result is valid only as long as that
 * buffer. Trimming and token splitting share one recogniser that matches white space by its exact
 * bytes. Line splitting looks for line feeds alone.
 */
#include "core/plain_text.hpp"

namespace kelvanor {

namespace {

// The length in bytes of the Unicode white-space character at the start of
// `s`, or 0.
std::size_t white_space_at(std::string_view s) {
    if (s.empty())
        return 0;
    const auto c = static_cast<unsigned char>(s[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    // substr clamps to what is left, so a sequence cut short by the end of the text compares
    // unequal.
    auto starts = [&](std::string_view p) { return s.substr(0, p.size()) == p; };
    if (starts("\xC2\x85") || starts("\xC2\xA0"))
        return 2;
    if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9") ||
        starts("\xE2\x80\xAF") || starts("\xE2\x81\x9F") || starts("\xE3\x80\x80"))
        return 3;
    if (s.size() >= 3 && c == 0xE2 && static_cast<unsigned char>(s[1]) == 0x80) {
        const auto third = static_cast<unsigned char>(s[2]);
        if (third >= 0x80 && third <= 0x8A) // U+2000..U+200A
            return 3;
    }
    return 0;
}

// The length of the white-space character that ends `s`, or 0.
std::size_t white_space_before_end(std::string_view s) {
    for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
        std::string_view tail = s.substr(s.size() - len);
        // The match must fill the whole tail: for "x a" the two-byte tail " a" starts with a space
        // of length 1, not 2, so the "a" is kept.
        if (white_space_at(tail) == len)
            return len;
    }
    return 0;
}

} // namespace

std::string_view trim_white_space(std::string_view text) {
    while (auto n = white_space_at(text))
        text.remove_prefix(n);
    while (auto n = white_space_before_end(text))
        text.remove_suffix(n);
    return text;
}

std::vector<std::string_view> split_text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // One carriage return goes, so "a\r\r\n" gives "a\r"; a last piece without a line feed
        // loses its own too.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0, at = 0;
    while (at < text.size()) {
        if (auto n = white_space_at(text.substr(at))) {
            if (at > start)
                tokens.push_back(text.substr(start, at - start));
            at += n;
            start = at;
        } else {
            // Stepping by single bytes is enough: no white-space sequence begins with a
            // continuation byte, so none matches inside a valid character.
            ++at;
        }
    }
    if (at > start)
        tokens.push_back(text.substr(start, at - start));
    return tokens;
}

} // namespace kelvanor
