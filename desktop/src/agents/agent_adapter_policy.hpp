#pragma once
// The fixed catalog of what each known agent tool may be asked to do: one
// bounded public pilot (Codex CLI) and three tools that may only be
// detected. Each call builds it from constants, seals it, checks it against
// its own narrow-policy rules (so a widened policy or a broken seal is never
// returned), reads it into the records and answers them in declared order.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

inline constexpr std::string_view kAgentAdapterPolicyCatalogSchema =
    "kelvanor.agent_adapter_policy_catalog.v1";

struct AgentAdapterPolicy {
    std::string adapter_id;
    std::string provider;
    std::string label;
    std::string kind;
    std::string current_state;
    json detection;
    json execution;
    json consent;
    json budget;
    json boundaries;
    std::vector<std::string> limitations;

    static Result<AgentAdapterPolicy> from_value(const json& value);
};

struct AgentAdapterPolicyCatalog {
    std::string schema;
    std::string contract_version;
    std::uint64_t generated_at_ms = 0;
    std::string catalog_kind;
    std::vector<AgentAdapterPolicy> policies;
    json guarantees;
    json integrity;

    static Result<AgentAdapterPolicyCatalog> from_value(const json& value);
};

// The eleven members in declared order; the blocks keep their keys in byte order.
ordered_json serialize_agent_adapter_policy(const AgentAdapterPolicy& policy);
ordered_json serialize_agent_adapter_policy_catalog(const AgentAdapterPolicyCatalog& catalog);

json build_detection_block(const std::vector<std::string>& executables);
json build_boundaries_block();
AgentAdapterPolicy build_detect_only_policy(std::string adapter_id, std::string provider,
                                            std::string label,
                                            const std::vector<std::string>& executables,
                                            std::vector<std::string> limitations);

// The document with every member but `integrity`.
json build_agent_adapter_policy_catalog(std::uint64_t generated_at_ms);

// Whether the catalog lists this adapter and keeps it from running any
// mission (its execution is not enabled). An adapter it does not list is not
// one it speaks for.
bool agent_adapter_execution_forbidden(std::string_view adapter_id);

// The fifteen checks, in order; the first failure's message.
Result<void> check_agent_adapter_policy_catalog(const json& document);

// Build, seal, check, decode: the command's whole work.
Result<AgentAdapterPolicyCatalog> agent_adapter_policy_catalog(std::uint64_t generated_at_ms);

} // namespace kelvanor
