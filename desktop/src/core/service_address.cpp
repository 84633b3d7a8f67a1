/*
 * Cuts a configured address down to scheme, host and optional port, or refuses it with a French
 * message that quotes the input. The fallback function turns an unset, empty or refused setting
 * into the default address, so its callers see no error.
 */
#include "core/service_address.hpp"

#include <algorithm>
#include <cctype>

namespace kelvanor {

namespace {

bool host_char(char c) {
    // The cast matters: isalnum is undefined for a negative char, which a byte above 0x7F can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

} // namespace

Result<std::string> service_origin(std::string_view url) {
    const std::string refused = "Adresse du service Kelvanor invalide: " + std::string(url);
    std::string_view scheme;
    if (url.starts_with("https://"))
        scheme = "https://";
    else if (url.starts_with("http://"))
        scheme = "http://";
    else
        return fail(refused);
    std::string_view rest = url.substr(scheme.size());
    rest = rest.substr(0, rest.find('/')); // a path does not belong in an origin
    auto colon = rest.find(':');
    // Without a colon, `colon` is npos and this takes all of `rest`. A second colon ends up in the
    // port, where the digit test refuses it.
    std::string_view host = rest.substr(0, colon);
    if (host.empty() || host.size() > 253 || !std::all_of(host.begin(), host.end(), host_char))
        return fail(refused);
    if (colon != std::string_view::npos) {
        std::string_view port = rest.substr(colon + 1);
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
                return std::isdigit(static_cast<unsigned char>(c));
            }))
            return fail(refused);
    }
    return std::string(scheme) + std::string(rest);
}

std::string service_origin_or_default(const std::optional<std::string>& setting) {
    if (setting && !setting->empty()) {
        if (auto origin = service_origin(*setting))
            return *origin;
    }
    return std::string(kDefaultServiceUrl);
}

} // namespace kelvanor
