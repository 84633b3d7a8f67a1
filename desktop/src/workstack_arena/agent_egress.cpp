#include "workstack_arena/agent_egress.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {
namespace {

struct VendorHosts {
    std::string_view cli;
    std::array<std::string_view, 3> hosts;
};

// The API, the sign-in service that refreshes a login, and the service a
// subscription's requests go to.
constexpr std::array<VendorHosts, 1> kVendorHosts = {
    VendorHosts{"codex", {"api.openai.com", "auth.openai.com", "chatgpt.com"}},
};

constexpr std::uint16_t kHttpsPort = 443;

} // namespace

std::vector<ConnectTarget> vendor_hosts(std::string_view cli) {
    std::vector<ConnectTarget> hosts;
    for (const VendorHosts& vendor : kVendorHosts) {
        if (vendor.cli == cli) {
            for (std::string_view host : vendor.hosts) {
                hosts.push_back({std::string(host), kHttpsPort});
            }
        }
    }
    return hosts;
}

Result<std::vector<ConnectTarget>> added_hosts(std::string_view setting) {
    std::vector<ConnectTarget> hosts;
    while (!setting.empty()) {
        const auto start = setting.find_first_not_of(", \t");
        if (start == std::string_view::npos) {
            break;
        }
        setting.remove_prefix(start);
        const auto end = std::min(setting.find_first_of(", \t"), setting.size());
        const std::string_view entry = setting.substr(0, end);
        setting.remove_prefix(end);
        auto host = parse_host_and_port(entry, kHttpsPort);
        if (!host) {
            return fail(std::string(kAllowedHostsSetting) + " nomme « " + std::string(entry) +
                        " », qui n'est pas un hôte (hôte ou hôte:port attendu).");
        }
        hosts.push_back(std::move(*host));
    }
    return hosts;
}

Result<std::optional<UpstreamProxy>> user_https_proxy(const std::optional<std::string>& upper,
                                                      const std::optional<std::string>& lower) {
    const std::optional<std::string>& url = upper && !upper->empty() ? upper : lower;
    if (!url || url->empty()) {
        return std::optional<UpstreamProxy>();
    }
    auto proxy = parse_upstream_proxy(*url);
    if (!proxy) {
        // The URL may hold a password: it is not repeated.
        return fail("Le proxy HTTPS de l'environnement n'est pas de la forme "
                    "http://hôte:port : l'agent ne peut pas passer par lui.");
    }
    return std::optional(std::move(*proxy));
}

bool egress_allows(const std::vector<ConnectTarget>& allowed, const ConnectTarget& target) {
    return std::find(allowed.begin(), allowed.end(), target) != allowed.end();
}

} // namespace kelvanor
