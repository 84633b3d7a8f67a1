#pragma once
// The capability router's records: the page's request, one detected tool or
// local model, and the sealed result. Records read from an object (member by
// name, others skipped) or from an array of exactly their member count; the
// result and its candidates are written with their members in declared
// order, the free blocks (auth, evidence, workstack_ref, routing, policy,
// privacy, integrity) with their keys in byte order.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kCapabilityRouterRequestSchema =
    "kelvanor.capability_router_request.v1";
inline constexpr std::string_view kCapabilityRouterResultSchema =
    "kelvanor.capability_router_result.v1";

struct LocalModelCapabilityInput {
    std::string model_ref;
    std::optional<std::string> runtime;
    std::optional<double> size_gb; // an integer is read as a float

    static Result<LocalModelCapabilityInput> from_value(const json& value);
};

struct RouteWorkstackCapabilitiesRequest {
    std::string schema;
    json workstack; // null passes here and is refused by the plan check
    std::optional<std::string> objective_kind;
    std::optional<std::vector<LocalModelCapabilityInput>> installed_models;
    std::optional<bool> include_wsl;
    std::optional<std::uint64_t> timeout_seconds;

    static Result<RouteWorkstackCapabilitiesRequest> from_value(const json& value);
};

struct CapabilityCandidate {
    std::string id;
    std::string provider;
    std::string label;
    std::string kind;
    std::string environment;
    bool available = false;
    std::optional<std::string> version;
    std::string executable;
    std::vector<std::string> capabilities;
    std::string access_mode;
    std::string cost_mode;
    json auth;
    json evidence;

    static Result<CapabilityCandidate> from_value(const json& value);
};

ordered_json capability_candidate_json(const CapabilityCandidate& candidate);

struct CapabilityRouterResult {
    std::string schema;
    std::string contract_version;
    std::string router;
    std::uint64_t generated_at_ms = 0;
    bool dry_run = true;
    bool execution_started = false;
    bool credentials_read = false;
    bool repository_scanned = false;
    bool repository_modified = false;
    bool network_called = false;
    json workstack_ref;
    std::string objective_kind;
    std::vector<CapabilityCandidate> candidates;
    json routing;
    json policy;
    json privacy;
    json integrity;

    static Result<CapabilityRouterResult> from_value(const json& value);
};

// The reply: seventeen members in declared order.
ordered_json capability_router_result_json(const CapabilityRouterResult& result);

// Every consumer's check of a result held as JSON (one that came back from
// the page included): nothing, or the first failing rule's message.
Result<void> validate_capability_router_result(const json& document);

} // namespace kelvanor
