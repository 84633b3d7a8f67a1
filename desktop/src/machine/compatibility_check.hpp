#pragma once
// Asks the maker's compatibility service for its verdict on a scan. The
// verdict belongs to the service: it is passed through unchanged.
#include "core/limits.hpp"
#include "core/result.hpp"
#include "machine/machine_scan.hpp"

#include <chrono>
#include <string>

namespace kelvanor {

struct CompatibilityService {
    std::string base_url; // the service address, without "/api/..."
    std::chrono::milliseconds connect_timeout = limits::kHttpConnectTimeout;
    std::chrono::milliseconds total_timeout = limits::kServiceTotalTimeout;
    std::size_t max_reply_bytes = limits::kHttpReplyBytes;
};

// POSTs the scan (compact, declared order, no authorization) to
// "<base>/api/compatibility/check". The reply is parsed before its status is
// looked at. Errors: "Impossible de contacter Kelvanor: ", "Reponse Kelvanor
// illisible: ", "Kelvanor a refuse le diagnostic (<status>): <reply>".
Result<json> check_compatibility(const MachineScan& scan, const CompatibilityService& service);

} // namespace kelvanor
