/*
 * Decodes UTF-8 into one 32-bit value per character, folds case on those values and encodes them
 * again. Folding in that form keeps the character count, which the byte form could not promise.
 */
#include "ollama/ollama_chat_text.hpp"

#include "core/unicode_text.hpp"

namespace kelvanor {

std::u32string utf8_to_scalars(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (b0 < 0x80) {
            len = 1;
            cp = b0;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            // Lead bytes C0 and C1 could only start overlong forms, so the range begins at C2. As
            // an example, C3 A9 gives 3 shifted by six bits plus 0x29, which is U+00E9.
            len = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
        }
        bool ok = len != 0 && i + len <= text.size();
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (b & 0x3F);
        }
        // Refuses what the lead byte alone cannot rule out: overlong forms, surrogates and values
        // above U+10FFFF.
        if (ok && ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                   (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
            ok = false;
        if (!ok) {
            out.push_back(U'\uFFFD');
            // Only one byte is skipped, so a valid character after a broken sequence survives: E2
            // 82 41 gives two U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

std::string scalars_to_utf8(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t c : scalars)
        append_utf8(out, c);
    return out;
}

char32_t fold_lower(char32_t c) {
    return unicode_lower_scalar(c);
}

std::u32string fold_lower(std::u32string_view text) {
    std::u32string out(text);
    for (char32_t& c : out)
        c = fold_lower(c);
    return out;
}

std::string fold_lower_utf8(std::string_view text) {
    return scalars_to_utf8(fold_lower(std::u32string_view(utf8_to_scalars(text))));
}

} // namespace kelvanor
