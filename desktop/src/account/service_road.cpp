/*
 * Builds a request from the road's origin and limits, sends it, and reduces the outcome to one
 * JSON value or one French error text. send_desktop_api_request chains the two later steps:
 * send_service_request handles transport failures, read_service_reply handles the body and then
 * the status.
 */
#include "account/service_road.hpp"

#include "core/canonical_json.hpp"
#include "core/json_reader.hpp"
#include "core/quoted_text.hpp"
#include "platform/settings.hpp"

namespace kelvanor {

ServiceRoad ServiceRoad::from_environment() {
    ServiceRoad road;
    road.origin = configured_service_origin();
    return road;
}

HttpRequest service_request(const ServiceRoad& road, std::string_view method, std::string_view path,
                            const SecretBytes* token, std::optional<std::string> body) {
    HttpRequest request;
    request.method = std::string(method);
    request.url = road.origin + std::string(path);
    request.headers.emplace_back("Accept", "*/*");
    // A null token means an anonymous call, so no Authorization header is written at all.
    if (token)
        request.headers.emplace_back("Authorization", "Bearer " + std::string(token->view()));
    if (body)
        request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    request.connect_timeout = road.connect_timeout;
    request.total_timeout = road.total_timeout;
    request.max_reply_bytes = road.max_reply_bytes;
    request.follow_redirects = true;
    request.max_redirects = road.max_redirects;
    return request;
}

Result<HttpResponse> send_service_request(const HttpRequest& request, std::string_view send_prefix,
                                          std::string_view unreadable_prefix) {
    auto reply = http_send(request);
    if (reply)
        return std::move(*reply);
    const HttpError& error = reply.error();
    // Once a reply has begun, or has proved too large, the service was reached, so the text blames
    // the reply; the command's own prefix is kept for failures before that.
    if (error.kind == HttpErrorKind::too_large || error.response_started)
        return fail(std::string(unreadable_prefix) + error.message);
    return fail(std::string(send_prefix) + error.message);
}

Result<json> read_service_reply(const HttpResponse& reply) {
    auto value = TRY(parse_json_saying(kUnreadableReplyText, reply.body));
    // The status line and the service's own body are its words, in English
    // or its own terms: they follow the sentence, never stand in for it.
    if (reply.status < 200 || reply.status > 299)
        return fail("Kelvanor a refuse la requete (code " + std::to_string(reply.status) + ")." +
                    outside_detail(http_status_text(reply.status) + ": " + canonical_text(value)));
    return value;
}

Result<json> send_desktop_api_request(const HttpRequest& request, std::string_view send_prefix) {
    const HttpResponse reply = TRY(send_service_request(request, send_prefix));
    return read_service_reply(reply);
}

std::string account_machine_path(std::uint64_t machine_id, std::string_view suffix) {
    return "/api/account/machines/" + std::to_string(machine_id) + std::string(suffix);
}

} // namespace kelvanor
