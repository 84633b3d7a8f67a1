#pragma once
// Fetches the maker's public release manifest and its publication receipt,
// strictly one after the other, and has them authorized. A fresh client per
// call: no redirects, no credentials, nothing cached between checks.
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "release/release_anchor.hpp"

#include <chrono>
#include <string>

namespace kelvanor {

inline constexpr std::string_view kReleaseManifestPath =
    "/static/downloads/local-tarvelo/release.json";

struct ReleaseFetchSettings {
    std::string service_origin; // "https://host[:port]"
    ReleaseAnchor anchor = builtin_release_anchor();
    std::chrono::milliseconds request_timeout{20'000}; // per request
};

// The authorized release manifest, or one French text.
Result<json> fetch_release_metadata(const ReleaseFetchSettings& settings);

} // namespace kelvanor
