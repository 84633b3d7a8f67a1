#include "image/model_source_trust.hpp"

#include "image/comfyui_model_catalog.hpp"
#include "platform/http/http_client.hpp"

#include <algorithm>
#include <optional>

namespace kelvanor {
namespace {

// The host of an absolute https URL without credentials, lower-cased in
// ASCII; nothing when any of that does not hold or the host is not ASCII.
std::optional<std::string> trusted_form_host(std::string_view text) {
    auto url = parse_url(text);
    if (!url || url->scheme != "https")
        return std::nullopt;
    // An empty user name counts as none; any password is refused.
    if ((url->user && !url->user->empty()) || url->password)
        return std::nullopt;
    std::string host = url->host;
    if (host.empty() ||
        std::any_of(host.begin(), host.end(), [](char c) { return (c & 0x80) != 0; }))
        return std::nullopt;
    std::transform(host.begin(), host.end(), host.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return host;
}

bool below(std::string_view host, std::string_view domain) {
    return !domain.empty() && host.size() > domain.size() + 1 && host.ends_with(domain) &&
           host[host.size() - domain.size() - 1] == '.';
}

} // namespace

TrustedModelHosts TrustedModelHosts::product() {
    // The origin setting is already checked to be "https://host[:port]".
    const std::string origin = model_hub_origin();
    std::string main_host = origin.substr(std::string_view("https://").size());
    if (main_host.starts_with('[')) {
        main_host = main_host.substr(0, main_host.find(']') + 1);
    } else if (const auto colon = main_host.find(':'); colon != std::string::npos) {
        main_host.resize(colon);
    }
    std::transform(main_host.begin(), main_host.end(), main_host.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return {std::move(main_host), "cdn-lfs.hf.co", "xethub.hf.co"};
}

bool is_trusted_model_source(std::string_view url, const TrustedModelHosts& hosts) {
    const auto host = trusted_form_host(url);
    if (!host)
        return false;
    return (!hosts.main_host.empty() && *host == hosts.main_host) ||
           below(*host, hosts.main_host) || (!hosts.cdn_host.empty() && *host == hosts.cdn_host) ||
           below(*host, hosts.storage_domain);
}

bool model_download_redirect_policy(const std::string& target,
                                    const std::vector<std::string>& requested,
                                    const TrustedModelHosts& hosts) {
    if (requested.size() > 4)
        return false;
    return is_trusted_model_source(target, hosts);
}

} // namespace kelvanor
