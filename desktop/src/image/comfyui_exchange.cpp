/*
 * Sends one bounded GET to a loopback port and returns either strictly parsed JSON or a fixed
 * French text chosen by the kind of failure.
 */
#include "image/comfyui_exchange.hpp"

#include "platform/http/http_client.hpp"

#include <chrono>

namespace kelvanor {

Result<json> comfyui_json_exchange(std::uint16_t port, std::string_view path,
                                   std::size_t max_bytes) {
    HttpRequest request;
    // The path is appended as it is, so the caller supplies its leading slash.
    request.url = "http://127.0.0.1:" + std::to_string(port) + std::string(path);
    request.headers = {{"Accept", "application/json"}};
    request.connect_timeout = std::chrono::milliseconds(900);
    request.total_timeout = std::chrono::seconds(5);
    request.max_reply_bytes = max_bytes;
    request.follow_redirects = false;
    request.allow_proxy = false;
    const HttpResult reply = http_send(request);
    if (!reply) {
        const HttpError& error = reply.error();
        if (error.kind == HttpErrorKind::too_large)
            return fail("Réponse ComfyUI refusée : taille excessive.");
        if (error.kind == HttpErrorKind::invalid_request)
            return fail("Impossible de préparer le client ComfyUI local.");
        // Tested before the timeout: a reply that stalls after it began reads as interrupted, and
        // the timeout text is left for one that never started.
        if (error.response_started)
            return fail("Lecture de la réponse ComfyUI interrompue.");
        if (error.kind == HttpErrorKind::timeout)
            return fail("Le runtime ComfyUI n'a pas répondu à temps.");
        return fail("Le runtime ComfyUI local ne répond pas.");
    }
    // Redirects are not followed, so a 302 arrives here as a reply; the range test below would
    // give it the general refusal.
    if (reply->status >= 300 && reply->status <= 399)
        return fail("Redirection ComfyUI refusée.");
    if (reply->status < 200 || reply->status > 299)
        return fail("ComfyUI a refusé une lecture locale bornée.");
    auto parsed = parse_json_strict(reply->body);
    if (!parsed)
        return fail("Réponse JSON ComfyUI invalide.");
    return parsed;
}

} // namespace kelvanor
