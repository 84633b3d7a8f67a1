#include "ollama/terminal_text.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

struct Decoded {
    char32_t cp;
    std::size_t len;
};

// One scalar at `i`. The texts here come from a lossy UTF-8 decode, so they
// are well formed; a stray byte still advances by one so nothing loops.
Decoded decode_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size())
        return {0xFFFD, 1};
    char32_t cp = b0 & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return {0xFFFD, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
}

// Every byte these passes look at is ASCII, apart from the C1 controls
// (U+0080..U+009F, encoded 0xC2 0x80..0x9F). UTF-8 lead and continuation
// bytes are never ASCII, so walking bytes finds exactly what walking
// characters would, and other characters are copied through untouched.
bool is_final_byte(unsigned char c) {
    return c >= 0x40 && c <= 0x7E;
}
bool is_parameter_byte(unsigned char c) {
    return c >= 0x30 && c <= 0x3F;
}

bool is_dropped_ascii(unsigned char c) {
    return (c <= 0x1F && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

std::string strip_sequences(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0x1B) {
            if (i + 1 < s.size() && s[i + 1] == '[') {
                std::size_t j = i + 2;
                while (j < s.size() && !is_final_byte(static_cast<unsigned char>(s[j])))
                    ++j;
                i = j < s.size() ? j + 1 : j;
            } else {
                i += 1; // only the ESC goes; what follows is read anew
            }
            continue;
        }
        if (c == 0xC2 && i + 1 < s.size()) {
            const auto next = static_cast<unsigned char>(s[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                i += 2;
                continue;
            }
        }
        if (!is_dropped_ascii(c))
            out.push_back(static_cast<char>(c));
        ++i;
    }
    return out;
}

// A "[digits;?...X" body left behind when its ESC fell into the previous chunk.
std::string strip_orphan_bodies(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '[' && i + 1 < s.size()) {
            const char next = s[i + 1];
            if (next == '?' || next == ';' || (next >= '0' && next <= '9')) {
                std::size_t j = i + 2;
                while (j < s.size() && is_parameter_byte(static_cast<unsigned char>(s[j])))
                    ++j;
                if (j < s.size() && is_final_byte(static_cast<unsigned char>(s[j]))) {
                    i = j + 1;
                    continue;
                }
            }
        }
        out.push_back(s[i]);
        ++i;
    }
    return out;
}

std::string remove_scalars(std::string_view s, std::initializer_list<char32_t> removed) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
        if (std::find(removed.begin(), removed.end(), d.cp) == removed.end())
            out.append(s.substr(i, d.len));
        i += d.len;
    }
    return out;
}

constexpr std::array<std::string_view, 8> kProgressWords = {
    "pulling", "verifying", "writing", "success", "error", "manifest", "download", "install"};

} // namespace

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode_at(text, i);
        if (is_unicode_space(d.cp)) {
            pending_space = !out.empty();
        } else {
            if (pending_space)
                out.push_back(' ');
            pending_space = false;
            out.append(text.substr(i, d.len));
        }
        i += d.len;
    }
    return out;
}

std::size_t count_chars(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += decode_at(text, i).len)
        ++n;
    return n;
}

std::string_view first_chars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n)
        i += decode_at(text, i).len;
    return text.substr(0, i);
}

std::string_view last_chars(std::string_view text, std::size_t count) {
    const std::size_t total = count_chars(text);
    if (total <= count)
        return text;
    std::size_t i = 0;
    for (std::size_t n = 0; n < total - count; ++n)
        i += decode_at(text, i).len;
    return text.substr(i);
}

std::string strip_terminal_codes(std::string_view text) {
    return strip_orphan_bodies(strip_sequences(text));
}

std::optional<std::string> parse_pull_progress_line(std::string_view line) {
    const std::string cleaned =
        remove_scalars(strip_terminal_codes(line), {U'\uFFFD', U'\u2595', U'\u258F'});
    std::string collapsed = collapse_whitespace(cleaned);
    if (collapsed.empty())
        return std::nullopt;
    // The words are ASCII and no non-ASCII letter lower-cases into one of
    // their letters, so an ASCII fold finds exactly what a Unicode fold would.
    std::string folded = collapsed;
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    for (std::string_view word : kProgressWords)
        if (folded.find(word) != std::string::npos)
            return collapsed;
    return std::nullopt;
}

} // namespace kelvanor
