/*
 * Sends the account's machine requests and turns each reply into JSON, text or a French error
 * message. Calls made with the desktop token load it first, and those that expect JSON leave
 * reading the reply to send_desktop_api_request. The cookie sync and the note fetch take the raw
 * HTTP reply and judge its status here, the first because it quotes the refusal's JSON, the second
 * because its body is plain text. Nothing is kept between calls, and a failed TRY returns at once,
 * so a missing token or session stops the call before its request goes out.
 */
#include "account/account_machines.hpp"

#include "account/desktop_auth.hpp"
#include "core/canonical_json.hpp"
#include "core/console_text.hpp"
#include "core/plain_text.hpp"

namespace kelvanor {
namespace {

constexpr std::string_view kSyncPrefix = "Impossible de synchroniser Kelvanor: ";
constexpr std::string_view kSessionPrefix = "kelvanor_session=";

// What differs between the actions on one machine. The views point at string literals, so a route
// can be returned by value and outlive route_of.
struct MachineActionRoute {
    std::string_view method;
    std::string_view suffix;
    std::string_view precondition;
    std::string_view send_prefix;
};

MachineActionRoute route_of(MachineAction action) {
    switch (action) {
    case MachineAction::share:
        return {"POST", "/share", "Machine synchronisee requise avant partage.",
                "Impossible de creer le rapport partageable: "};
    case MachineAction::revoke_share:
        return {"POST", "/share/revoke", "Machine synchronisee requise avant revocation.",
                "Impossible de revoquer le rapport partageable: "};
    // Deletion takes the return after the switch: its suffix is empty because the DELETE method
    // alone tells it apart from the two POST actions.
    case MachineAction::remove:
        break;
    }
    return {"DELETE", "", "Machine synchronisee requise avant suppression.",
            "Impossible de supprimer la machine: "};
}

} // namespace

Result<SyncRequest> SyncRequest::from_value(const json& value) {
    // The numbers given to required are the fields' places in the array form, so they must stay in
    // step with the count of 2.
    auto record = TRY(RecordReader::open(value, "SyncRequest", 2));
    SyncRequest request;
    request.session_cookie = TRY(record.required<std::string>(0, "session_cookie"));
    request.scan = TRY(record.required<MachineScan>(1, "scan"));
    return request;
}

// The first matching piece wins: "theme=dark; kelvanor_session=abc ; x=1" gives "abc". Text
// without that name, such as a bare "abc", comes back whole.
Result<std::string> session_cookie_value(std::string_view session_cookie) {
    const std::string_view trimmed = trim_white_space(session_cookie);
    if (trimmed.empty())
        return fail("Session Kelvanor manquante.");
    std::string_view rest = trimmed;
    while (true) {
        const auto semicolon = rest.find(';');
        // Without a semicolon the length is npos and substr takes all that is left, so the last
        // piece is still examined before the loop ends.
        const std::string_view piece = trim_white_space(rest.substr(0, semicolon));
        if (piece.starts_with(kSessionPrefix))
            return std::string(trim_white_space(piece.substr(kSessionPrefix.size())));
        if (semicolon == std::string_view::npos)
            break;
        // For a semicolon at the very end this is substr(size()), which is valid and empty; the
        // next pass then finds no semicolon and stops.
        rest = rest.substr(semicolon + 1);
    }
    return std::string(trimmed);
}

Result<json> sync_desktop_with_token(const ServiceRoad& road, const std::filesystem::path& data_dir,
                                     const MachineScan& scan) {
    const SecretBytes token = TRY(load_desktop_token(data_dir, kMissingTokenText));
    return send_desktop_api_request(
        service_request(road, "POST", "/api/desktop/sync", &token, serialize_machine_scan(scan)),
        kSyncPrefix);
}

Result<json> sync_desktop(const ServiceRoad& road, const SyncRequest& request) {
    // When the named piece is found, the other cookies of a pasted header are left out of the
    // request.
    const std::string session = TRY(session_cookie_value(request.session_cookie));
    HttpRequest http = service_request(road, "POST", "/api/desktop/sync", nullptr,
                                       serialize_machine_scan(request.scan));
    // A secret header: never shown, never carried to another origin, and a
    // value with control bytes is refused before anything goes out.
    http.headers.emplace_back("Cookie", std::string(kSessionPrefix) + session);
    const HttpResponse reply =
        TRY(send_service_request(http, kSyncPrefix, "Reponse sync illisible: "));
    // Parsed before the status is looked at, since the refusal below quotes the body as JSON. A
    // 502 carrying an HTML page is therefore reported as unreadable, not as refused.
    auto value = TRY_SAYING("Reponse sync illisible: ", parse_json_strict(reply.body));
    if (reply.status < 200 || reply.status > 299)
        return fail("Sync refusee (" + http_status_text(reply.status) +
                    "): " + canonical_text(value));
    return value;
}

Result<json> act_on_account_machine(const ServiceRoad& road, const std::filesystem::path& data_dir,
                                    MachineAction action, std::uint64_t machine_id) {
    // Looked up before the id is checked, because the precondition text depends on the action.
    const MachineActionRoute route = route_of(action);
    if (machine_id == 0)
        return fail(std::string(route.precondition));
    const SecretBytes token = TRY(load_desktop_token(data_dir, kMissingTokenText));
    return send_desktop_api_request(
        service_request(road, route.method, account_machine_path(machine_id, route.suffix), &token),
        route.send_prefix);
}

Result<json> fetch_desktop_updates(const ServiceRoad& road, const std::filesystem::path& data_dir) {
    const SecretBytes token = TRY(load_desktop_token(data_dir, kMissingTokenText));
    return send_desktop_api_request(service_request(road, "GET", "/api/desktop/updates", &token),
                                    "Impossible de charger les updates Kelvanor: ");
}

Result<std::string> fetch_desktop_sarvolen(const ServiceRoad& road,
                                           const std::filesystem::path& data_dir,
                                           std::uint64_t machine_id) {
    if (machine_id == 0)
        return fail("Machine synchronisee requise pour Sarvolen.");
    const SecretBytes token = TRY(load_desktop_token(data_dir, kMissingTokenText));
    const std::string path = "/api/desktop/machines/" + std::to_string(machine_id) + "/sarvolen.md";
    const HttpResponse reply = TRY(
        send_service_request(service_request(road, "GET", path, &token),
                             "Impossible de charger Sarvolen: ", "Reponse Sarvolen illisible: "));
    // Decoded before the status check so that a refusal's text is valid UTF-8 too: a reply refused
    // with the body "absent" ends in "): absent".
    std::string text = lossy_utf8(reply.body);
    if (reply.status < 200 || reply.status > 299)
        return fail("Sarvolen refuse (" + http_status_text(reply.status) + "): " + text);
    return text;
}

} // namespace kelvanor
