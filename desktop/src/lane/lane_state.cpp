/*
 * Installs, ends and reports on the process's one lane session, and builds the members that open a
 * lane document. Each ActionLaneState method here passes its work to locked(), so a check and the
 * change that depends on it happen under one hold of the lock. Sessions are ended through
 * end_session, which raises the stop flag and empties the slot. While executing_request_id is set,
 * install and stop refuse, status leaves the session in place, and clear ends it all the same.
 */
#include "lane/lane_state.hpp"

#include "mcp/jsonrpc_envelope.hpp"

namespace kelvanor {
namespace {

// Sets the stop flag the server thread watches and drops the session with
// its requests and capabilities.
void end_session(LaneSlot& slot) {
    // The slot must be filled, which callers test first. The store precedes the reset because the
    // flag is reached through the session that the reset destroys.
    slot->stop_flag->store(true);
    slot.reset();
}

} // namespace

ordered_json lane_document_head(bool running, const std::string& base_url) {
    ordered_json tools = ordered_json::array();
    for (std::string_view name : kLaneToolNames)
        tools.push_back(name);
    // An empty base_url leaves mcp_url empty too, instead of a bare "/mcp".
    return ordered_json{{"schema", "kelvanor.local_action_lane.v0"},
                        {"contract_version", kLaneContractVersion},
                        {"running", running},
                        {"base_url", base_url},
                        {"mcp_url", base_url.empty() ? "" : base_url + "/mcp"},
                        {"mcp_protocol_version", kMcpProtocolVersion},
                        {"mcp_server_version", kLaneServerVersion},
                        {"mcp_tools", std::move(tools)}};
}

Result<void> ActionLaneState::install(ActionLaneSession session) {
    return locked([&session](LaneSlot& slot) -> Result<void> {
        if (slot && slot->executing_request_id)
            return fail(std::string(kLaneExecuting));
        if (slot)
            end_session(slot);
        slot = std::move(session);
        return {};
    });
}

Result<bool> ActionLaneState::stop() {
    return locked([](LaneSlot& slot) -> Result<bool> {
        if (!slot)
            return false;
        if (slot->executing_request_id)
            return fail(std::string(kLaneExecuting));
        end_session(slot);
        return true;
    });
}

Result<bool> ActionLaneState::clear() {
    return locked([](LaneSlot& slot) -> Result<bool> {
        if (!slot)
            return false;
        end_session(slot);
        return true;
    });
}

Result<ordered_json> ActionLaneState::status() {
    return locked([this](LaneSlot& slot) -> Result<ordered_json> {
        const std::uint64_t now = clock_();
        // An executing session is kept even when expired or flagged to stop. The expiry instant
        // itself counts as over: with expires_at_ms 5000, a clock at 4999 keeps the session and
        // 5000 ends it.
        if (slot && !slot->executing_request_id &&
            (!slot->running_flag->load() || slot->stop_flag->load() || now >= slot->expires_at_ms))
            end_session(slot);
        // The slot may have just been emptied, hence the new test. Expiry runs before the count so
        // that pending_requests reflects the states it leaves.
        if (slot)
            expire_stale_capabilities(slot->requests, now);
        std::size_t pending = 0;
        if (slot)
            for (const auto& request : slot->requests)
                pending += request_is_pending(request.state) ? 1 : 0;
        ordered_json reply = lane_document_head(slot.has_value(), slot ? slot->base_url : "");
        reply["session_id"] = slot ? slot->session_id : "";
        reply["client_id"] = slot ? slot->client_id : "";
        reply["client_label"] = slot ? slot->client_label : "";
        reply["expires_at_ms"] = slot ? slot->expires_at_ms : 0;
        reply["bind"] = "127.0.0.1";
        reply["enabled_by_default"] = false;
        reply["token_exposed"] = false;
        reply["token_persisted"] = false;
        reply["queue_persisted"] = false;
        reply["actions_execute_over_mcp"] = false;
        reply["pending_requests"] = pending;
        reply["executing_request_id"] = slot && slot->executing_request_id
                                            ? ordered_json(*slot->executing_request_id)
                                            : ordered_json(nullptr);
        return reply;
    });
}

Result<ordered_json> ActionLaneState::list_requests() {
    return locked([this](LaneSlot& slot) -> Result<ordered_json> {
        if (!slot)
            return fail(std::string(kLaneStopped));
        expire_stale_capabilities(slot->requests, clock_());
        ordered_json views = ordered_json::array();
        // prepare_local_action appends at the back, so walking backwards gives the newest request
        // first.
        for (auto it = slot->requests.rbegin(); it != slot->requests.rend(); ++it)
            views.push_back(build_local_action_request_view(*it));
        return views;
    });
}

} // namespace kelvanor
