#include "image/model_download_client.hpp"

#include <limits>

namespace kelvanor {

std::optional<HttpRequest> model_download_client(const std::string& url,
                                                 const TrustedModelHosts& hosts,
                                                 std::vector<std::string> resolve) {
    if (!https_available())
        return std::nullopt;
    HttpRequest request;
    request.url = url;
    request.headers = {{"User-Agent", std::string(kModelDownloadUserAgent)}};
    request.connect_timeout = kModelDownloadConnectTimeout;
    request.stall_timeout = kModelDownloadStallTimeout;
    request.total_timeout = kModelDownloadTotalTimeout;
    // The transfer judges the announced and received sizes against the
    // catalog itself; the client's own cap stays out of the way.
    request.max_reply_bytes = std::numeric_limits<std::size_t>::max();
    request.allow_proxy = false;
    request.redirect_policy = [hosts](const std::string& target,
                                      const std::vector<std::string>& requested) {
        return model_download_redirect_policy(target, requested, hosts);
    };
    request.resolve = std::move(resolve);
    // Large blocks: fewer writes and hash hand-overs per gigabyte.
    request.receive_buffer_bytes = 512 * 1024;
    return request;
}

} // namespace kelvanor
