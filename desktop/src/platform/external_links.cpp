#include "platform/external_links.hpp"

#include "core/plain_text.hpp"
#include "platform/settings.hpp"

namespace kelvanor {
namespace {

bool equal_or_followed_by(std::string_view url, std::string_view base, char next) {
    return url == base ||
           (url.starts_with(base) && url.size() > base.size() && url[base.size()] == next);
}

// The scheme the opener may receive: https anywhere, http only to this
// machine, where a test or a local service listens.
bool allowed_scheme(std::string_view url) {
    if (url.starts_with("https://"))
        return true;
    constexpr std::string_view loopback = "http://127.0.0.1";
    return url.starts_with(loopback) &&
           (url.size() == loopback.size() || url[loopback.size()] == ':' ||
            url[loopback.size()] == '/');
}

bool plain_characters(std::string_view url) {
    for (const unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

} // namespace

ExternalLinkRules ExternalLinkRules::from_environment() {
    ExternalLinkRules rules;
    rules.maker_origin = configured_service_origin();
    return rules;
}

bool external_url_allowed(std::string_view url, const ExternalLinkRules& rules) {
    if (!allowed_scheme(url) || !plain_characters(url))
        return false;
    const auto under = [&](const std::string& origin) { return url.starts_with(origin + "/"); };
    return equal_or_followed_by(url, rules.maker_origin, '/') ||
           equal_or_followed_by(url, rules.ollama_download_page, '?') ||
           url.starts_with(rules.comfy_docs_origin + "/installation/") ||
           under(rules.nvidia_origin) || under(rules.amd_origin) || under(rules.intel_origin);
}

Result<void> open_external_url(std::string_view url, const ExternalLinkRules& rules,
                               const UrlOpener& opener) {
    const std::string trimmed(trim_white_space(url));
    if (!external_url_allowed(trimmed, rules))
        return fail(std::string(kExternalUrlRefusedText));
    return opener(trimmed);
}

} // namespace kelvanor
