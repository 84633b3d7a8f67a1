#pragma once
// Which hosts a model file may come from. The pinned download URL and every
// redirect target pass the same check: https, no user or password, and a
// host of the table. The table is a value so tests can name their own hosts;
// the pinned size and SHA-256 still decide what gets installed.
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

struct TrustedModelHosts {
    std::string main_host;      // equal, or any host below it
    std::string cdn_host;       // the large-file CDN host on the short domain: equal
    std::string storage_domain; // any host below the storage-bridge domain

    // The hub's real hosts, with the main host taken from the hub origin
    // setting.
    static TrustedModelHosts product();
};

// True when `url` parses, is https without credentials, and its host,
// lower-cased in ASCII, matches the table. A host that is not ASCII is
// refused. The port, path and query are not examined.
bool is_trusted_model_source(std::string_view url, const TrustedModelHosts& hosts);

// One redirect of a model download: followed only while fewer than five URLs
// were requested and the target is trusted.
bool model_download_redirect_policy(const std::string& target,
                                    const std::vector<std::string>& requested,
                                    const TrustedModelHosts& hosts);

} // namespace kelvanor
