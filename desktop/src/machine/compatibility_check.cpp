/*
 * Sends one scan in a single POST and sorts the outcome in a fixed order, transport first, then
 * JSON, then status, so that each step can rely on the one before.
 */
#include "machine/compatibility_check.hpp"

#include "core/canonical_json.hpp"
#include "platform/http/http_client.hpp"

namespace kelvanor {

Result<json> check_compatibility(const MachineScan& scan, const CompatibilityService& service) {
    std::string base = service.base_url;
    // Removes every trailing slash, so "host//" still joins with a single one; an empty base ends
    // the loop before back() is called.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    HttpRequest request;
    request.method = "POST";
    request.url = base + "/api/compatibility/check";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = serialize_machine_scan(scan);
    request.connect_timeout = service.connect_timeout;
    request.total_timeout = service.total_timeout;
    request.max_reply_bytes = service.max_reply_bytes;

    auto reply = http_send(request);
    if (!reply) {
        // An oversized reply proves the service was reached, so it counts as unreadable, not
        // unreachable.
        if (reply.error().kind == HttpErrorKind::too_large)
            return fail("Reponse Kelvanor illisible: " + reply.error().message);
        return fail("Impossible de contacter Kelvanor: " + reply.error().message);
    }
    auto verdict = parse_json_strict(reply->body);
    if (!verdict)
        return fail("Reponse Kelvanor illisible: " + verdict.error());
    if (reply->status < 200 || reply->status > 299)
        return fail("Kelvanor a refuse le diagnostic (" + http_status_text(reply->status) +
                    "): " + canonical_text(*verdict));
    return verdict;
}

} // namespace kelvanor
