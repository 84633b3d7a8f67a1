#pragma once
// The agent adapter policy catalog as its narrow-policy check reads it: read
// once, and the check's rules then work on these values alone. The rules ask
// for exact values, so each member keeps what the rule must tell apart: a
// text or a boolean of another type reads as absent, a count only as a
// non-negative integer, and a list keeps each member's place.
#include "core/json_reader.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

// The boundaries a policy must deny, in the order the overbroad check reads them.
inline constexpr std::array<std::string_view, 11> kAgentPolicyBoundaryKeys{
    "original_repository_read_authorized",
    "original_repository_write_authorized",
    "board_write_authorized",
    "hidden_suite_access_authorized",
    "credential_access_authorized",
    "merge_authorized",
    "publish_authorized",
    "delivery_authorized",
    "winner_declaration_authorized",
    "raw_worker_output_persisted",
    "personal_paths_returned",
};

// What detection must never do.
inline constexpr std::array<std::string_view, 5> kAgentPolicyDetectionFlags{
    "account_status_inspected", "quota_inspected", "credentials_read_by_kelvanor",
    "command_path_returned", "network_request_by_kelvanor"};

// The catalog's guarantees that must all be false.
inline constexpr std::array<std::string_view, 10> kAgentPolicyFalseGuarantees{
    "execution_started",     "machine_probe_started",
    "credentials_read",      "account_status_inspected",
    "quota_or_cost_queried", "network_called",
    "repository_scanned",    "repository_modified",
    "board_modified",        "policy_is_execution_authorization"};

// A member that is a text, or null on purpose; absent or of another type it
// is neither.
struct NullableText {
    bool is_null = false;
    std::optional<std::string> text;
};

// An array's members in order, each a text or none; none for no array.
using TextList = std::optional<std::vector<std::optional<std::string>>>;
// An array's members in order, each a non-negative integer or none.
using CountList = std::optional<std::vector<std::optional<std::uint64_t>>>;

struct AgentPolicyRead {
    std::optional<std::string> adapter_id;
    std::optional<std::string> provider;
    std::optional<std::string> kind;
    std::optional<std::string> current_state;
    TextList limitations;

    std::optional<bool> version_probe_only;
    std::array<std::optional<bool>, kAgentPolicyDetectionFlags.size()> detection_flags;
    std::array<std::optional<bool>, kAgentPolicyBoundaryKeys.size()> boundaries;

    std::optional<bool> execution_enabled;
    TextList allowed_scopes;
    NullableText benchmark_id;
    NullableText stack_key;
    TextList environments;
    std::optional<bool> hidden_holdout_enabled;
    std::optional<bool> arbitrary_project_enabled;

    std::optional<bool> consent_required;
    std::optional<bool> consent_scope_is_single_run;
    std::optional<bool> consent_reused_across_runs;

    std::optional<std::uint64_t> max_attempts;
    std::optional<std::uint64_t> max_output_bytes;
    CountList duration_options_seconds;
    std::optional<std::string> vendor_cost_mode;
    std::optional<bool> unknown_cost_converted_to_zero;
};

struct AgentPolicyCatalogRead {
    std::optional<std::string> schema;
    std::optional<std::string> contract_version;
    std::optional<std::string> catalog_kind;
    std::optional<std::uint64_t> generated_at_ms;
    std::optional<std::vector<AgentPolicyRead>> policies; // none for no array
    std::array<std::optional<bool>, kAgentPolicyFalseGuarantees.size()> false_guarantees;
    std::optional<bool> human_approval_required_before_every_run;
    std::optional<std::string> integrity_digest;
};

AgentPolicyCatalogRead read_agent_policy_catalog(const json& catalog);

} // namespace kelvanor
