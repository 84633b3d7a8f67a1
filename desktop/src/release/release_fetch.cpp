#include "release/release_fetch.hpp"

#include "platform/http/http_client.hpp"
#include "release/release_authorization.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// The French texts of one of the two downloads.
struct Download {
    const char* unreachable;
    const char* unavailable; // followed by " (<status>)."
    const char* too_large;
    const char* interrupted;
    std::size_t max_bytes;
};

constexpr Download kManifest{
    "Impossible de charger le manifeste public Kelvanor.",
    "Manifeste public Kelvanor indisponible",
    "Manifeste public Kelvanor trop volumineux.",
    "Lecture du manifeste public Kelvanor interrompue.",
    kReleaseManifestMaxBytes,
};
constexpr Download kReceipt{
    "Impossible de charger le recu de publication Kelvanor.",
    "Recu de publication Kelvanor indisponible",
    "Recu de publication Kelvanor trop volumineux.",
    "Lecture du recu de publication Kelvanor interrompue.",
    kReleaseReceiptMaxBytes,
};

std::string unavailable(const Download& texts, long status) {
    return std::string(texts.unavailable) + " (" + http_status_text(status) + ").";
}

// A body, or the note that it ran past the cap without a declared length:
// then it was read no further and only its size matters, to the size checks.
struct Body {
    std::string bytes;
    bool over_cap = false;
    std::size_t size() const { return over_cap ? std::size_t(-1) : bytes.size(); }
};

Result<Body> download(const std::string& url, const Download& texts,
                      std::chrono::milliseconds timeout) {
    HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
    request.total_timeout = timeout;
    request.connect_timeout =
        std::min<std::chrono::milliseconds>(timeout, limits::kHttpConnectTimeout);
    // The cap holds against a declared length and while the body arrives.
    request.max_reply_bytes = texts.max_bytes;
    request.follow_redirects = false;
    auto reply = http_send(request);
    if (!reply) {
        switch (reply.error().kind) {
        case HttpErrorKind::invalid_request:
            return fail("Impossible de preparer la verification de release.");
        case HttpErrorKind::too_large: {
            // A refused status is told as such, whatever length its body has.
            const long status = reply.error().status;
            if (status < 200 || status > 299)
                return fail(unavailable(texts, status));
            if (!reply.error().length_declared)
                return Body{{}, true};
            return fail(texts.too_large);
        }
        default:
            return fail(reply.error().response_started ? texts.interrupted : texts.unreachable);
        }
    }
    if (reply->status < 200 || reply->status > 299)
        return fail(unavailable(texts, reply->status));
    return Body{std::move(reply->body)};
}

} // namespace

Result<json> fetch_release_metadata(const ReleaseFetchSettings& settings) {
    const std::string url = settings.service_origin + std::string(kReleaseManifestPath);
    const Body manifest = TRY(download(url, kManifest, settings.request_timeout));
    const Body receipt = TRY(download(url + ".sig", kReceipt, settings.request_timeout));
    TRY(check_release_sizes(manifest.size(), receipt.size()));
    return authorize_release_manifest(manifest.bytes, receipt.bytes, settings.anchor);
}

} // namespace kelvanor
