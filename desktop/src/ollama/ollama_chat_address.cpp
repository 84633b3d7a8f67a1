/*
 * Turns an OLLAMA_HOST value into a base URL with scheme, host and port written out. The text is
 * peeled from the left: scheme first, then any path, then the port after the last colon. Whatever
 * is absent keeps a default.
 */
#include "ollama/ollama_chat_address.hpp"

#include "core/plain_text.hpp"
#include "platform/settings.hpp"

#include "ollama/terminal_text.hpp"

#include <charconv>
#include <cstdlib>

namespace kelvanor {

std::string ollama_base_url_from(std::optional<std::string_view> ollama_host) {
    std::string_view text = trim_white_space(ollama_host.value_or(""));
    std::string scheme = "http";
    std::string port = "11434";
    // The scheme must go before the path is cut, or the cut would stop at the slashes of "://".
    if (const auto cut = text.find("://"); cut != std::string_view::npos) {
        scheme = std::string(text.substr(0, cut));
        text = text.substr(cut + 3);
        if (scheme == "https")
            port = "443";
        else {
            scheme = "http";
            port = "80";
        }
    }
    // A path after the address is not part of it.
    text = text.substr(0, text.find('/'));
    std::string_view host = text;
    // A colon with a "]" after it lies inside a bracketed IPv6 address: "[::1]" has no port, while
    // "[::1]:8080" splits into "[::1]" and 8080.
    if (const auto colon = text.rfind(':');
        colon != std::string_view::npos && text.find(']', colon) == std::string_view::npos) {
        host = text.substr(0, colon);
        const std::string_view digits = text.substr(colon + 1);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Digits that are empty, overflow, exceed 65535 or have trailing text leave the default,
        // so "host:80a" gives port 11434.
        if (ec == std::errc() && end == digits.data() + digits.size() && value <= 65535 &&
            !digits.empty())
            port = std::string(digits);
    }
    if (host.empty())
        host = "127.0.0.1";
    return scheme + "://" + std::string(host) + ":" + port;
}

std::string ollama_base_url() {
    const auto value = read_setting("OLLAMA_HOST");
    return ollama_base_url_from(value ? std::optional<std::string_view>(*value) : std::nullopt);
}

} // namespace kelvanor
