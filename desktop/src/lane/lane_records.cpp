/*
 * Holds the rules that lane records obey: text checks that turn outside input into stored values,
 * state changes driven by time, and the JSON view of one request. Nothing here takes a lock or
 * reads a clock; the caller passes the session or request list and `now_ms`, and must keep other
 * threads away meanwhile. Bad input comes back as a failed Result with a French message, or as
 * nullopt for a client name.
 */
#include "lane/lane_records.hpp"

#include "core/console_text.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// Explicit ranges keep the locale out of it, and the bytes of a multi-byte UTF-8 letter match none
// of them, whether char is signed or not.
bool is_identifier_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

std::optional<std::string> lane_client_name(const json* params) {
    const std::string* name = params ? find_json_text(*params, "/clientInfo/name") : nullptr;
    if (!name)
        return std::nullopt;
    const std::string_view trimmed = trim_white_space(*name);
    // The limit counts bytes after trimming: 40 two-byte letters pass, 41 make 82 bytes and are
    // refused.
    if (trimmed.empty() || trimmed.size() > 80 || !is_valid_utf8(trimmed))
        return std::nullopt;
    for (const char c : trimmed) {
        // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative, so below
        // 0x20, and a name with an accent would be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return std::nullopt;
    }
    return std::string(trimmed);
}

std::string_view request_state_name(RequestState state) {
    // With no default case a compiler can warn about an enumerator that lacks a name; the return
    // after the switch covers a value outside the enum.
    switch (state) {
    case RequestState::awaiting_human:
        return "awaiting_human";
    case RequestState::approved:
        return "approved";
    case RequestState::rejected:
        return "rejected";
    case RequestState::cancelled:
        return "cancelled";
    case RequestState::expired:
        return "expired";
    case RequestState::executing:
        return "executing";
    case RequestState::completed:
        return "completed";
    case RequestState::failed:
        return "failed";
    }
    return "failed";
}

bool request_is_pending(RequestState state) {
    // An approved request past its due time still counts as pending until
    // expire_stale_capabilities has run over it.
    return state == RequestState::awaiting_human || state == RequestState::approved ||
           state == RequestState::executing;
}

Result<std::string> check_lane_identifier(std::string_view value, std::string_view label) {
    const std::string_view trimmed = trim_white_space(value);
    bool valid = !trimmed.empty() && trimmed.size() <= 80;
    // Trimming touches the ends only, so a space inside the value fails here.
    for (char c : trimmed)
        valid = valid && is_identifier_byte(c);
    if (!valid)
        return fail(std::string(label) + " invalide.");
    return std::string(trimmed);
}

Result<std::string> normalize_lane_runtime(std::string_view runtime) {
    std::string name(trim_white_space(runtime));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Trimmed and lowered, " Ollama-WSL " is "ollama-wsl" and maps to "wsl" below; "ollama_wsl"
    // matches neither list and is refused.
    if (name == "native" || name == "ollama" || name == "windows" || name == "linux")
        return std::string("native");
    if (name == "wsl" || name == "ollama-wsl")
        return std::string("wsl");
    return fail("Runtime local non autorise.");
}

void expire_stale_capabilities(std::vector<LocalActionRequest>& requests, std::uint64_t now_ms) {
    for (auto& request : requests) {
        // The due millisecond itself is too late: with an expiry of 120'100, 120'099 leaves the
        // request approved and 120'100 expires it. A request already executing is skipped, so a
        // run is not cut off by its capability's age.
        if (request.state != RequestState::approved || !request.capability ||
            now_ms < request.capability->expires_at_ms)
            continue;
        request.state = RequestState::expired;
        request.updated_at_ms = now_ms;
        request.human_decision = "capability_expired";
        request.decision_channel = "system_timeout";
        request.execution_confirmation_channel = "none";
    }
}

void close_lane_after_outcome(ActionLaneSession& session, std::string_view request_id,
                              std::uint64_t now_ms) {
    session.closed_by_request_id = std::string(request_id);
    // The minimum only ever shortens the session. With `now_ms` at 1'000'000, an expiry of
    // 2'000'000 becomes 1'120'000, while one of 1'050'000 stays.
    session.expires_at_ms = std::min(session.expires_at_ms, now_ms + kLaneClosingGraceMs);
    // The server's clock reads this atomic outside the session, so the new end must be stored here
    // as well as in the field.
    if (session.ends_at_ms)
        session.ends_at_ms->store(session.expires_at_ms);
}

Result<LocalActionRequest*> find_lane_request(ActionLaneSession& session, std::string_view id) {
    for (auto& request : session.requests)
        if (request.request_id == id)
            return &request;
    return fail("Demande Action Lane introuvable.");
}

ordered_json build_local_action_request_view(const LocalActionRequest& request) {
    const auto& capability = request.capability;
    // Dynamic objects keep their sorted order in both forms of the view.
    const json privacy = {{"queue_persisted", false},        {"capability_secret_exposed", false},
                          {"raw_prompt_exposed", false},     {"raw_model_output_exposed", false},
                          {"export_content_exposed", false}, {"credentials_exposed", false}};
    // Of the capability only its expiry and whether it was consumed are copied; its id and secret
    // hash stay out. Missing values become null, so the set of keys is the same in every state.
    return ordered_json{
        {"schema", "kelvanor.local_action_request.v0"},
        {"contract_version", kLaneContractVersion},
        {"request_id", request.request_id},
        {"session_id", request.session_id},
        {"client_id", request.client_id},
        {"client_label", request.client_label},
        {"mcp_client_name", request.mcp_client_name},
        {"action", request.action},
        {"state", request_state_name(request.state)},
        {"created_at_ms", request.created_at_ms},
        {"updated_at_ms", request.updated_at_ms},
        {"plan", ordered_json(request.plan)},
        {"plan_sha256", request.plan_sha256},
        {"human_decision", request.human_decision},
        {"decision_channel", request.decision_channel},
        {"execution_confirmation_channel", request.execution_confirmation_channel},
        {"capability_expires_at_ms",
         capability ? ordered_json(capability->expires_at_ms) : ordered_json(nullptr)},
        {"capability_consumed", capability && capability->consumed_at_ms.has_value()},
        {"result", request.result ? ordered_json(*request.result) : ordered_json(nullptr)},
        {"privacy", ordered_json(privacy)},
    };
}

} // namespace kelvanor
