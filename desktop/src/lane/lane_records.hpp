#pragma once
// What every part of the action lane shares: the session a start creates, the
// requests its MCP client prepares, the one-use capability an approval mints,
// the view of a request that the page and the client both receive, and four
// small rules (lane identifiers, runtime names, capability expiry, request
// states). Nothing here is written to disk.
#include "core/app_version.hpp"
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kLaneContractVersion = "2026-07-28-native-consent-v1";
inline constexpr std::string_view kLaneUnavailable = "Etat Action Lane indisponible.";
inline constexpr std::string_view kLaneStopped = "Action Lane arretee.";
inline constexpr std::string_view kLaneExecuting =
    "Une action locale est en cours. Attends son recu final avant d'arreter la session.";
// A session holds at most this many requests in its whole life.
inline constexpr std::size_t kLaneRequestLimit = 48;
inline constexpr std::uint64_t kCapabilityLifetimeMs = 120'000;
// How long a lane stays open for reading once an action has closed it: the
// client may read the outcome it asked for, as long as an approval lasts.
inline constexpr std::uint64_t kLaneClosingGraceMs = 120'000;
inline constexpr std::string_view kLaneClosing =
    "Action Lane en fermeture apres l'action executee : aucune nouvelle demande. Le resultat reste "
    "lisible avec kelvanor_get_action_request jusqu'a la fermeture.";
// The server is the program: it answers with the program's version.
inline constexpr std::string_view kLaneServerVersion = kAppVersion;
inline constexpr std::array<std::string_view, 5> kLaneToolNames = {
    "kelvanor_prepare_model_install", "kelvanor_prepare_benchmark",
    "kelvanor_prepare_report_export", "kelvanor_get_action_request",
    "kelvanor_cancel_action_request"};

// One model the client may act on, frozen at start.
struct ActionModelSnapshot {
    std::string model;   // as the model-name rule returned it: trimmed, case kept
    std::string runtime; // "native" or "wsl"
    bool installed = false;
    std::optional<double> estimated_download_gb;
    std::optional<double> estimated_upper_gb;
    std::optional<double> required_free_gb;
    std::uint64_t benchmark_timeout_seconds = 45;
};

// Keyed by the model name in ASCII lower case, "::" and the runtime.
using AllowedModels = std::map<std::string, ActionModelSnapshot>;

// The report frozen at start; the client never sends content or a path.
struct FrozenActionExport {
    std::string format; // "markdown"
    std::string filename;
    std::string destination; // "downloads" or "app_data"
    std::string content;
    std::string content_sha256;
};

struct LocalActionCapability {
    std::string capability_id;
    std::string secret_sha256; // the secret itself is never kept
    std::uint64_t issued_at_ms = 0;
    std::uint64_t expires_at_ms = 0;
    std::optional<std::uint64_t> consumed_at_ms;
    std::string plan_sha256;
    std::string session_id;
    std::string client_id;
};

enum class RequestState {
    awaiting_human,
    approved,
    rejected,
    cancelled,
    expired,
    executing,
    completed,
    failed,
};

std::string_view request_state_name(RequestState state);
// "awaiting_human", "approved" and "executing" still wait for something.
bool request_is_pending(RequestState state);

struct LocalActionRequest {
    std::string request_id;
    std::string session_id;
    std::string client_id;
    std::string client_label;
    // The name the MCP client gave itself in "initialize", "" when none did:
    // the label above is the page's choice, this is who actually asked.
    std::string mcp_client_name;
    std::string action; // "install_model", "benchmark_model" or "export_report"
    RequestState state = RequestState::awaiting_human;
    std::uint64_t created_at_ms = 0;
    std::uint64_t updated_at_ms = 0;
    json plan;
    std::string plan_sha256;
    std::string human_decision = "not_recorded";
    std::string decision_channel = "none";
    std::string execution_confirmation_channel = "none";
    std::optional<LocalActionCapability> capability;
    std::optional<json> result;
};

struct ActionLaneSession {
    std::string session_id;
    std::string client_id;
    std::string client_label;
    // The name of the last "initialize" that named its client; requests
    // prepared afterwards carry it.
    std::string mcp_client_name;
    std::string base_url;
    std::uint64_t expires_at_ms = 0;
    // Frozen at start and never changed, so a prepare shares them instead of
    // copying up to 2 MiB of report under the lock.
    std::shared_ptr<const AllowedModels> allowed_models;
    std::shared_ptr<const FrozenActionExport> export_snapshot;
    std::vector<LocalActionRequest> requests; // creation order, never removed
    std::optional<std::string> executing_request_id;
    // The benchmark or install whose outcome closes the lane: from then on no request
    // is taken, and `expires_at_ms` is brought forward to the closing time.
    std::optional<std::string> closed_by_request_id;
    // Shared with the server thread, which reads the first and the third and
    // sets the second.
    std::shared_ptr<std::atomic<bool>> stop_flag;
    std::shared_ptr<std::atomic<bool>> running_flag;
    // When the server stops serving: the expiry, or the closing time.
    std::shared_ptr<std::atomic<std::uint64_t>> ends_at_ms;
};

// A benchmark's or an install's outcome ends the lane after a grace in which the client can
// still read it: the lane takes no new request and closes at `now_ms` plus
// the grace (never later than it would have expired).
void close_lane_after_outcome(ActionLaneSession& session, std::string_view request_id,
                              std::uint64_t now_ms);

// The trimmed value when it is 1 to 80 bytes of ASCII letters, digits, ".",
// "_" and "-"; else `label` followed by " invalide.".
Result<std::string> check_lane_identifier(std::string_view value, std::string_view label);

// The trimmed `clientInfo.name` of "initialize" params; nothing when it is
// absent, empty, over 80 bytes, not UTF-8 or holds a control character.
std::optional<std::string> lane_client_name(const json* params);

// "native" or "wsl" for the known names (trimmed, ASCII case ignored), else
// "Runtime local non autorise.".
Result<std::string> normalize_lane_runtime(std::string_view runtime);

// Approved requests whose capability is due at `now_ms` become "expired",
// capability kept and unconsumed; no other state changes.
void expire_stale_capabilities(std::vector<LocalActionRequest>& requests, std::uint64_t now_ms);

// The request whose id equals `id` byte for byte, else "Demande Action Lane
// introuvable.".
Result<LocalActionRequest*> find_lane_request(ActionLaneSession& session, std::string_view id);

// The 20-key view in its declared order (command replies); json(view) gives
// the sorted form the MCP tools answer.
ordered_json build_local_action_request_view(const LocalActionRequest& request);

} // namespace kelvanor
