#pragma once
// The HTTPS client of the model library: the settings of every model file
// request. It goes direct (no proxy), follows only trusted redirects, never
// sends credentials or cookies, and waits at most 90 s for data and 6 h in
// all.
#include "image/model_source_trust.hpp"
#include "platform/http/http_client.hpp"

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kModelDownloadUserAgent =
    "Kelvanor-Local-Tarvelo/Image-Model-Library-v1";
inline constexpr std::chrono::seconds kModelDownloadConnectTimeout{15};
inline constexpr std::chrono::seconds kModelDownloadStallTimeout{90};
inline constexpr std::chrono::seconds kModelDownloadTotalTimeout{21600};

// A GET of `url` with the library's settings, or nothing when this libcurl
// cannot speak https. `resolve` is the client's resolve option (tests only).
std::optional<HttpRequest> model_download_client(const std::string& url,
                                                 const TrustedModelHosts& hosts,
                                                 std::vector<std::string> resolve = {});

} // namespace kelvanor
