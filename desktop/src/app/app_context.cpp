#include "app/app_context.hpp"

#include "core/app_paths.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kelvanor {

namespace {

bool host_char(char c) {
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

std::string configured_content_policy(std::string_view origin) {
    return "default-src 'self'; connect-src 'self' " + std::string(origin) +
           "; style-src 'self' 'unsafe-inline'; script-src 'self' 'unsafe-inline'";
}

AppContext generated_context(AssetProvider assets, std::string_view origin) {
    AppContext context;
    context.product_name = std::string(kProductName);
    context.version = "0.1.2";
    context.version_major = 0;
    context.version_minor = 1;
    context.version_patch = 2;
    context.identifier = std::string(kAppIdentifier);
    context.description = "Kelvanor Local Tarvelo desktop app";
    context.package_name = "kelvanor-local-tarvelo";
    context.window.title = context.product_name;
    context.content_policy = configured_content_policy(origin);
    context.assets = std::move(assets);
    return context;
}

AppContext build_generated_context(AssetProvider assets) {
    std::string url(kDefaultServiceUrl);
    if (const char* setting = std::getenv(std::string(kServiceUrlSetting).c_str());
        setting && *setting)
        url = setting;
    auto origin = service_origin(url);
    if (!origin) {
        std::fprintf(stderr, "%s\n", origin.error().c_str());
        origin = service_origin(kDefaultServiceUrl);
    }
    return generated_context(std::move(assets), *origin);
}

} // namespace kelvanor
