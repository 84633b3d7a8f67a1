#include "core/quoted_text.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The byte length of the character starting at `i`: a lead byte and the
// continuation bytes it announces that are really there.
std::size_t char_length(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::size_t n = 1;
    while (n < announced && i + n < text.size() &&
           continuation(static_cast<unsigned char>(text[i + n])))
        ++n;
    return n;
}

} // namespace

std::string shortened(std::string_view text, std::size_t max_chars) {
    std::size_t i = 0;
    std::size_t count = 0;
    std::size_t keep = 0; // the byte end of the first max_chars - 1 characters
    while (i < text.size()) {
        if (count == max_chars)
            return max_chars == 0 ? std::string() : std::string(text.substr(0, keep)) + "…";
        i += char_length(text, i);
        ++count;
        if (count + 1 == max_chars)
            keep = i;
    }
    return std::string(text);
}

std::string outside_detail(std::string_view message) {
    // One line: line ends, tabs and other control bytes become single
    // spaces, so a tool's stderr reads as a sentence.
    std::string flat;
    flat.reserve(std::min(message.size(), kQuotedInputChars * 4 + 8));
    for (const char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        const bool blank = byte < 0x20 || byte == 0x7F || c == ' ';
        if (blank) {
            if (!flat.empty() && flat.back() != ' ')
                flat.push_back(' ');
        } else {
            flat.push_back(c);
        }
        if (flat.size() > kQuotedInputChars * 4 + 4)
            break; // enough for the excerpt, whatever the rest holds
    }
    while (!flat.empty() && flat.back() == ' ')
        flat.pop_back();
    if (flat.empty())
        return {};
    return " Détail : " + quoted_input(flat);
}

} // namespace kelvanor
