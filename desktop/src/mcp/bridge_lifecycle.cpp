#include "mcp/bridge_lifecycle.hpp"

#include "core/json_decode.hpp"
#include "core/random_id.hpp"
#include "mcp/bridge_methods.hpp"
#include "mcp/bridge_server.hpp"
#include "mcp/bridge_snapshot.hpp"
#include "mcp/loopback_listener.hpp"
#include "mcp/loopback_session.hpp"

namespace kelvanor {
namespace {

// Returned whenever the slot's lock gives no result, which is different from a slot that is merely
// empty.
constexpr std::string_view kBrokenSlot = "Etat de passerelle locale indisponible.";
constexpr std::string_view kUnconfirmed = "Demarrage du serveur MCP local non confirme.";

// Shared by the status and open replies so that both describe the server alike. An empty base
// address gives an empty MCP address, not a bare "/mcp".
ordered_json reply_head(bool running, const std::string& base_url) {
    ordered_json tools = ordered_json::array();
    for (std::string_view name : kBridgeToolNames)
        tools.push_back(name);
    return ordered_json{{"schema", "kelvanor.local_capability_bridge.v1"},
                        {"contract_version", "2026-07-27"},
                        {"running", running},
                        {"base_url", base_url},
                        {"mcp_url", base_url.empty() ? "" : base_url + "/mcp"},
                        {"mcp_protocol_version", kBridgeProtocolVersion},
                        {"mcp_server_version", kBridgeServerVersion},
                        {"mcp_tools", std::move(tools)}};
}

} // namespace

// The payload is only taken over here; its content is checked when the consent text is built.
Result<LocalCapabilityBridgeRequest> LocalCapabilityBridgeRequest::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "LocalCapabilityBridgeRequest", 2));
    LocalCapabilityBridgeRequest request;
    request.payload = TRY(reader.required<json>(0, "payload"));
    request.ttl_seconds = TRY(reader.optional<std::uint64_t>(1, "ttl_seconds"));
    return request;
}

// No request means 900 seconds; other values are held between 60 and 1800, so 5 becomes 60 and
// 7200 becomes 1800. The dialog and open() both use this function, so the user agrees to the time
// that is really applied.
std::uint64_t effective_bridge_ttl_seconds(std::optional<std::uint64_t> requested) {
    if (!requested)
        return 900;
    return std::clamp<std::uint64_t>(*requested, 60, 1800);
}

Result<ConfirmDialog> capability_bridge_consent_text(const LocalCapabilityBridgeRequest& request) {
    // Checked first, so the user is never asked about a payload that fails validation.
    TRY(validate_capability_bridge_payload(request.payload));
    // Rounds up, so the dialog never promises less time than the session gets: 90 seconds gives
    // (90 + 59) / 60 = 2 minutes, and 900 gives 15.
    const std::uint64_t minutes = (effective_bridge_ttl_seconds(request.ttl_seconds) + 59) / 60;
    ConfirmDialog dialog;
    dialog.title = "Ouvrir le serveur MCP local";
    // The tool count is fixed text, not taken from kBridgeToolNames, so a change to that list must
    // be carried over here by hand.
    dialog.message =
        "Ouvrir pendant " + std::to_string(minutes) +
        " minutes un serveur MCP temporaire sur 127.0.0.1 ?\n\n"
        "8 outils de lecture exposeront uniquement l'instantané Kelvanor préparé.\n"
        "Aucune installation, suppression, analyse, conversation, benchmark ou autre action ne "
        "pourra être déclenchée.\n"
        "Le jeton restera uniquement en mémoire et sera révoqué à l'arrêt ou à l'expiration.\n\n"
        "Aucun port ne sera ouvert avant votre confirmation dans cette boîte de dialogue système.";
    dialog.confirm_label = "Ouvrir en lecture seule";
    dialog.cancel_label = "Annuler";
    return dialog;
}

// The same clock sets the expiry, checks it in status() and is passed to the server, so they must
// all count milliseconds from the same origin.
CapabilityBridgeSlot::CapabilityBridgeSlot(BridgeClock clock) : clock_(std::move(clock)) {}

// An empty slot is not an error: the answer is false, and true means that a bridge was told to
// stop. The call does not wait for the server thread to end.
Result<bool> CapabilityBridgeSlot::stop() {
    auto stopped = slot_.with_lock([](std::optional<ActiveCapabilityBridge>& active) {
        if (!active)
            return false;
        // The flag must be set before the reset, which drops the slot's own handle to it; the
        // thread holds another and sees the change.
        active->stop_requested->store(true);
        active.reset();
        return true;
    });
    if (!stopped)
        return fail(std::string(kBrokenSlot));
    return *stopped;
}

// More than a read: a bridge that has ended, was told to stop or has expired is removed from the
// slot here. At exactly expires_at_ms it already counts as expired.
Result<ordered_json> CapabilityBridgeSlot::status() {
    const std::uint64_t now = clock_();
    auto seen = slot_.with_lock([now](std::optional<ActiveCapabilityBridge>& active)
                                    -> std::optional<ActiveCapabilityBridge> {
        if (active && active->running->load() && !active->stop_requested->load() &&
            now < active->expires_at_ms)
            return active;
        if (active) {
            active->stop_requested->store(true);
            active.reset();
        }
        return std::nullopt;
    });
    // The outer optional is empty when the lock failed, the inner one when no bridge is live.
    if (!seen)
        return fail(std::string(kBrokenSlot));
    const auto& running = *seen;
    ordered_json reply = reply_head(running.has_value(), running ? running->base_url : "");
    reply["expires_at_ms"] = running ? running->expires_at_ms : 0;
    reply["bind"] = "127.0.0.1";
    reply["read_only"] = true;
    reply["token_exposed"] = false;
    return reply;
}

// Does not ask for consent itself; start_local_capability_bridge does so before calling it.
Result<ordered_json> CapabilityBridgeSlot::open(const LocalCapabilityBridgeRequest& request,
                                                std::shared_ptr<Runtime> runtime) {
    // Done before binding, so a payload that cannot be frozen fails without a port having been
    // opened.
    auto items = TRY(freeze_bridge_snapshot(request.payload));
    auto listener = LoopbackListener::bind();
    if (!listener)
        return fail("Ouverture de la passerelle locale impossible: " + listener.error().message());
    const std::uint64_t ttl = effective_bridge_ttl_seconds(request.ttl_seconds);
    // bind() is given no port number, so the one in use is read back from the listener.
    const std::string base_url = "http://127.0.0.1:" + std::to_string((*listener)->port());
    BridgeSession session{bearer_token(), std::move(items), clock_() + ttl * 1000};
    ActiveCapabilityBridge bridge{session.expires_at_ms, base_url,
                                  std::make_shared<std::atomic<bool>>(false),
                                  std::make_shared<std::atomic<bool>>(false)};
    // Copied now because the session is moved into the thread's function below, and the reply
    // still needs the token.
    const std::string token = session.token;

    // The thread confirms before the slot holds the bridge, so a status call
    // can never see it stored but not yet running.
    const bool confirmed = start_confirmed_server_thread(
        bridge.running, [listener = std::shared_ptr<LoopbackListener>(std::move(*listener)),
                         session = std::move(session), stop_requested = bridge.stop_requested,
                         clock = clock_, runtime = std::move(runtime)] {
            // The function owns the listener and session and shares the stop flag and runtime, so
            // they stay alive after open() returns.
            serve_capability_bridge(runtime->blocking, *listener, session, *stop_requested, clock);
        });
    // The new bridge is not in the slot yet, so its flag is set directly; stop() then also ends
    // any earlier bridge still stored.
    if (!confirmed) {
        bridge.stop_requested->store(true);
        TRY(stop());
        return fail(std::string(kUnconfirmed));
    }

    // The replaced bridge is told to stop in the same step that replaces it,
    // so no bridge keeps serving out of the stop command's reach.
    auto stored = slot_.with_lock([&bridge](std::optional<ActiveCapabilityBridge>& active) {
        if (active)
            active->stop_requested->store(true);
        active = bridge;
    });
    // The server already runs but could not be stored, so no later stop() would reach it; its flag
    // is set here instead.
    if (!stored) {
        bridge.stop_requested->store(true);
        return fail(std::string(kBrokenSlot));
    }

    ordered_json reply = reply_head(true, base_url);
    // This reply hands out the token; status() leaves it out.
    reply["token"] = token;
    reply["expires_at_ms"] = bridge.expires_at_ms;
    reply["ttl_seconds"] = ttl;
    reply["bind"] = "127.0.0.1";
    reply["read_only"] = true;
    reply["token_persisted"] = false;
    reply["endpoints"] = {"/mcp",         "/v1/health", "/v1/capabilities",
                          "/v1/passport", "/v1/models", "/v1/drelmont"};
    reply["allowed_origins"] = {"http://localhost:<port>", "http://127.0.0.1:<port>"};
    return reply;
}

Result<ordered_json> start_local_capability_bridge(const AppHandle& app, CapabilityBridgeSlot& slot,
                                                   const LocalCapabilityBridgeRequest& request) {
    const ConfirmDialog dialog = TRY(capability_bridge_consent_text(request));
    // A refusal and a dialog that fails both return before open(), so neither binds a port.
    if (!TRY(confirm_in_native_dialog(app, dialog, kAccentedDialogTexts)))
        return fail("local_capability_bridge_cancelled_by_user: serveur MCP local non ouvert");
    return slot.open(request, app.runtime);
}

} // namespace kelvanor
