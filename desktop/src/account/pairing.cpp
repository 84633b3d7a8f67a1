/*
 * Links this device to an account and unlinks it again. Starting sends a device name, claiming
 * trades a code and poll token for a desktop token stored under data_dir, and revoking reads that
 * stored token back, sends it and clears it. Each step returns the service's JSON reply, and a
 * failure leaves early through TRY, so later steps do not run.
 */
#include "account/pairing.hpp"

#include "account/desktop_auth.hpp"
#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"

namespace kelvanor {

// A field that cannot be read ends the parse with its error, so no half-filled request gets out.
Result<PairClaimRequest> PairClaimRequest::from_value(const json& value) {
    auto record = TRY(RecordReader::open(value, "PairClaimRequest", 2));
    PairClaimRequest request;
    request.code = TRY(record.required<std::string>(0, "code"));
    request.poll_token = TRY(record.required<std::string>(1, "poll_token"));
    return request;
}

// Trimming serves only the blank test: "  PC " is returned with its spaces, while "   " gives the
// default.
std::string pairing_device_name(const std::optional<MachineScan>& scan) {
    if (scan && !trim_white_space(scan->name).empty())
        return scan->name;
    return std::string(kPairingDefaultDeviceName);
}

Result<json> start_pairing(const ServiceRoad& road, const std::optional<MachineScan>& scan) {
    const json body = {{"device_name", pairing_device_name(scan)}};
    return send_desktop_api_request(
        service_request(road, "POST", "/api/desktop/pair/start", nullptr, canonical_text(body)),
        "Impossible de demarrer le pairing: ");
}

Result<json> claim_pairing(const ServiceRoad& road, const std::filesystem::path& data_dir,
                           const PairClaimRequest& request, std::uint64_t now_ms) {
    // The two keys in this order, as the service documents the body.
    const std::string body = "{\"code\":" + json(request.code).dump() +
                             ",\"poll_token\":" + json(request.poll_token).dump() + "}";
    json reply = TRY(send_desktop_api_request(
        service_request(road, "POST", "/api/desktop/pair/claim", nullptr, body),
        "Impossible de verifier le pairing: "));
    // The member access below needs an object; any other reply goes back as it came, without
    // desktop_linked.
    if (!reply.is_object())
        return reply;
    // The page cannot see the token, which never leaves the backend, so the
    // answer says whether this claim linked the account: a reply that ends
    // the wait without a token (expired, refused, empty) links nothing.
    bool linked = false;
    auto token = reply.find("desktop_token");
    if (token != reply.end() && token->is_string()) {
        const auto text_member = [&](const char* key) {
            return json_optional_text(find_json_member(reply, key));
        };
        DesktopAuth auth;
        auth.desktop_token = SecretBytes(token->get<std::string>());
        auth.account_url = text_member("account_url");
        auth.account_email = text_member("account_email");
        auth.saved_at_ms = now_ms;
        // Saving comes before linked is set: if it fails, the caller gets the error and never a
        // reply claiming a link.
        TRY(save_desktop_auth(data_dir, auth));
        linked = true;
    }
    // Runs even when the token was not a string, so no form of that member is passed on.
    reply.erase("desktop_token");
    reply["desktop_linked"] = linked;
    return reply;
}

// The service is told first. If that call fails, the local token stays and the revocation can be
// tried again.
Result<json> revoke_desktop_auth(const ServiceRoad& road, const std::filesystem::path& data_dir) {
    const SecretBytes token = TRY(load_desktop_token(data_dir, "Token desktop absent."));
    json reply = TRY(
        send_desktop_api_request(service_request(road, "POST", "/api/desktop/token/revoke", &token),
                                 "Impossible de revoquer le token desktop: "));
    TRY(clear_desktop_auth(data_dir));
    return reply;
}

} // namespace kelvanor
