#pragma once
// Opening the action lane: the start request that freezes the lane's scope
// (the one MCP client, the models it may act on, the report it may export,
// the lifetime), its checks, the consent texts, and the opening itself (port,
// token, session, server thread). The start reply is the only place the
// bearer token ever leaves the backend.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "lane/lane_records.hpp"
#include "lane/lane_state.hpp"
#include "platform/app_handle.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor {

// The received input types: each an object by key (unknown keys ignored) or
// an array of exactly its fields in declared order.
struct ActionLaneClient {
    std::string id;
    std::string label;
    static Result<ActionLaneClient> from_value(const json& value);
};

struct ActionModelSnapshotInput {
    std::string model;
    std::string runtime;
    bool installed = false;
    std::optional<double> estimated_download_gb;
    std::optional<double> estimated_upper_gb;
    std::optional<double> required_free_gb;
    std::optional<std::uint64_t> benchmark_timeout_seconds;
    static Result<ActionModelSnapshotInput> from_value(const json& value);
};

struct ActionExportSnapshot {
    std::string format;
    std::string filename;
    std::string destination;
    std::string content;
    static Result<ActionExportSnapshot> from_value(const json& value);
};

struct StartLocalActionLaneRequest {
    std::string schema;
    ActionLaneClient client;
    std::vector<ActionModelSnapshotInput> allowed_models;
    std::optional<ActionExportSnapshot> export_snapshot;
    std::optional<std::uint64_t> ttl_seconds;
    static Result<StartLocalActionLaneRequest> from_value(const json& value);
};

// What the opening consumes once every check has passed.
struct CheckedLaneStart {
    std::string client_id;
    std::string client_label; // trimmed, at most 100 characters
    AllowedModels allowed_models;
    std::optional<FrozenActionExport> export_snapshot;
    std::uint64_t ttl_seconds = 900;
};

// The first failing check's text, in the checks' order.
Result<CheckedLaneStart> validate_lane_start_request(const StartLocalActionLaneRequest& request);
Result<FrozenActionExport> validate_export_snapshot(const ActionExportSnapshot& snapshot);

ConfirmDialog build_lane_consent_text(const CheckedLaneStart& start);

// Binds, starts the server thread and, once it has confirmed, makes the new
// session the lane (ending the previous one). The start form of the lane
// document, with the token, in its declared order. The lane's connections
// are answered on `runtime`'s blocking pool.
Result<ordered_json> open_local_action_lane(const std::shared_ptr<ActionLaneState>& state,
                                            CheckedLaneStart start,
                                            std::shared_ptr<Runtime> runtime);

// The start command after decoding: checks, consent on the calling (pool)
// thread, then the opening.
Result<ordered_json> start_local_action_lane(const AppHandle& app,
                                             const std::shared_ptr<ActionLaneState>& state,
                                             const StartLocalActionLaneRequest& request);

} // namespace kelvanor
