#include "agents/agent_adapter_policy.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <set>
#include <utility>

namespace kelvanor {

Result<AgentAdapterPolicy> AgentAdapterPolicy::from_value(const json& value) {
    auto r = TRY(RecordReader::open(value, "AgentAdapterPolicy", 11));
    AgentAdapterPolicy p;
    p.adapter_id = TRY(r.required<std::string>(0, "adapter_id"));
    p.provider = TRY(r.required<std::string>(1, "provider"));
    p.label = TRY(r.required<std::string>(2, "label"));
    p.kind = TRY(r.required<std::string>(3, "kind"));
    p.current_state = TRY(r.required<std::string>(4, "current_state"));
    p.detection = TRY(r.required<json>(5, "detection"));
    p.execution = TRY(r.required<json>(6, "execution"));
    p.consent = TRY(r.required<json>(7, "consent"));
    p.budget = TRY(r.required<json>(8, "budget"));
    p.boundaries = TRY(r.required<json>(9, "boundaries"));
    p.limitations = TRY(r.required<std::vector<std::string>>(10, "limitations"));
    return p;
}

Result<AgentAdapterPolicyCatalog> AgentAdapterPolicyCatalog::from_value(const json& value) {
    auto r = TRY(RecordReader::open(value, "AgentAdapterPolicyCatalog", 7));
    AgentAdapterPolicyCatalog c;
    c.schema = TRY(r.required<std::string>(0, "schema"));
    c.contract_version = TRY(r.required<std::string>(1, "contract_version"));
    c.generated_at_ms = TRY(r.required<std::uint64_t>(2, "generated_at_ms"));
    c.catalog_kind = TRY(r.required<std::string>(3, "catalog_kind"));
    c.policies = TRY(r.required<std::vector<AgentAdapterPolicy>>(4, "policies"));
    c.guarantees = TRY(r.required<json>(5, "guarantees"));
    c.integrity = TRY(r.required<json>(6, "integrity"));
    return c;
}

ordered_json serialize_agent_adapter_policy(const AgentAdapterPolicy& p) {
    ordered_json out = ordered_json::object();
    out["adapter_id"] = p.adapter_id;
    out["provider"] = p.provider;
    out["label"] = p.label;
    out["kind"] = p.kind;
    out["current_state"] = p.current_state;
    out["detection"] = ordered_json(p.detection);
    out["execution"] = ordered_json(p.execution);
    out["consent"] = ordered_json(p.consent);
    out["budget"] = ordered_json(p.budget);
    out["boundaries"] = ordered_json(p.boundaries);
    out["limitations"] = p.limitations;
    return out;
}

ordered_json serialize_agent_adapter_policy_catalog(const AgentAdapterPolicyCatalog& c) {
    ordered_json policies = ordered_json::array();
    for (const auto& p : c.policies)
        policies.push_back(serialize_agent_adapter_policy(p));
    ordered_json out = ordered_json::object();
    out["schema"] = c.schema;
    out["contract_version"] = c.contract_version;
    out["generated_at_ms"] = c.generated_at_ms;
    out["catalog_kind"] = c.catalog_kind;
    out["policies"] = std::move(policies);
    out["guarantees"] = ordered_json(c.guarantees);
    out["integrity"] = ordered_json(c.integrity);
    return out;
}

namespace {

// The boundaries, in the order the overbroad check reads them.
constexpr std::array<std::string_view, 11> kBoundaryKeys{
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

constexpr std::array<std::string_view, 5> kDetectionFlags{
    "account_status_inspected", "quota_inspected", "credentials_read_by_kelvanor",
    "command_path_returned", "network_request_by_kelvanor"};

constexpr std::array<std::string_view, 10> kFalseGuarantees{
    "execution_started",     "machine_probe_started",
    "credentials_read",      "account_status_inspected",
    "quota_or_cost_queried", "network_called",
    "repository_scanned",    "repository_modified",
    "board_modified",        "policy_is_execution_authorization"};

AgentAdapterPolicy bounded_codex_policy() {
    AgentAdapterPolicy p;
    p.adapter_id = "codex-cli";
    p.provider = "openai";
    p.label = "Codex CLI";
    p.kind = "official_cli";
    p.current_state = "bounded_public_pilot";
    p.detection = build_detection_block({"codex"});
    p.execution = json{{"enabled", true},
                       {"allowed_scopes", {"codex_cli_vodavo_dizu_pilot_v1"}},
                       {"benchmark_id", "vodavo-dizu-v1"},
                       {"stack_key", "codex-solo"},
                       {"environments", {"windows_native", "linux_native", "wsl_default"}},
                       {"workspace_mode", "verified_disposable_workspace_only"},
                       {"network_mode", "vendor_cli_only_after_explicit_consent"},
                       {"hidden_holdout_enabled", false},
                       {"arbitrary_project_enabled", false}};
    p.consent = json{{"required", true},
                     {"requirements",
                      {"vendor_cli_quota_or_cost_unknown_accepted",
                       "disposable_workspace_write_and_generated_code_execution_allowed"}},
                     {"scope_is_single_run", true},
                     {"consent_reused_across_runs", false}};
    p.budget = json{{"max_attempts", 1u},
                    {"duration_options_seconds", {180u, 300u, 600u}},
                    {"max_output_bytes", 524288u},
                    {"vendor_cost_mode", "unknown"},
                    {"unknown_cost_converted_to_zero", false}};
    p.boundaries = build_boundaries_block();
    p.limitations = {"vodavo_dizu_public_only", "private_holdout_unavailable",
                     "human_review_required", "delivery_forbidden", "winner_forbidden"};
    return p;
}

// Written without fraction or exponent and not negative: the reader keeps
// those apart as unsigned integers.
bool is_integer(const json* v, std::uint64_t expected) {
    return v && v->is_number_unsigned() && v->get<std::uint64_t>() == expected;
}
bool is_null(const json* v) {
    return v && v->is_null();
}

// Every member a string, and the list equal to `expected` in order.
bool string_array_equals(const json& policy, std::string_view pointer,
                         std::initializer_list<std::string_view> expected) {
    const json* v = find_json_pointer(policy, pointer);
    if (!v || !v->is_array() || v->size() != expected.size())
        return false;
    auto want = expected.begin();
    for (const json& item : *v) {
        if (!item.is_string() || item.get_ref<const std::string&>() != *want++)
            return false;
    }
    return true;
}

// The non-negative integers of an array, in order; other members are skipped.
std::vector<std::uint64_t> collect_unsigned_integers(const json& array) {
    std::vector<std::uint64_t> out;
    for (const json& item : array) {
        if (item.is_number_unsigned())
            out.push_back(item.get<std::uint64_t>());
    }
    return out;
}

bool has_execution_contract_missing(const json& limitations) {
    return std::any_of(limitations.begin(), limitations.end(), [](const json& item) {
        return item.is_string() &&
               item.get_ref<const std::string&>() == "adapter_execution_contract_missing";
    });
}

std::set<std::string> collect_adapter_ids(const json& policies) {
    std::set<std::string> ids;
    for (const json& policy : policies) {
        const json* id = find_json_member(policy, "adapter_id");
        if (id && id->is_string())
            ids.insert(id->get<std::string>());
    }
    return ids;
}

const json* find_policy_by_adapter_id(const json& policies, std::string_view adapter_id) {
    for (const json& policy : policies) {
        if (json_string_is(find_json_member(policy, "adapter_id"), adapter_id))
            return &policy;
    }
    return nullptr;
}

bool policy_overbroad(const json& policy) {
    if (!json_string_is(find_json_member(policy, "kind"), "official_cli") ||
        !json_bool_is(find_json_pointer(policy, "/detection/version_probe_only"), true))
        return true;
    const json* detection = find_json_member(policy, "detection");
    for (const auto key : kDetectionFlags) {
        if (!detection || !json_bool_is(find_json_member(*detection, key), false))
            return true;
    }
    const json* boundaries = find_json_member(policy, "boundaries");
    for (const auto key : kBoundaryKeys) {
        if (!boundaries || !json_bool_is(find_json_member(*boundaries, key), false))
            return true;
    }
    return !json_string_is(find_json_pointer(policy, "/budget/vendor_cost_mode"), "unknown") ||
           !json_bool_is(find_json_pointer(policy, "/budget/unknown_cost_converted_to_zero"),
                         false);
}

bool any_policy_overbroad(const json& policies) {
    return std::any_of(policies.begin(), policies.end(), policy_overbroad);
}

bool all_strings_and_empty(const json* v) {
    return v && v->is_array() && v->empty();
}

// The consent and scope rules both kinds share.
bool single_run_consent_without_holdout(const json& p) {
    return json_bool_is(find_json_pointer(p, "/consent/required"), true) &&
           json_bool_is(find_json_pointer(p, "/consent/scope_is_single_run"), true) &&
           json_bool_is(find_json_pointer(p, "/consent/consent_reused_across_runs"), false) &&
           json_bool_is(find_json_pointer(p, "/execution/hidden_holdout_enabled"), false) &&
           json_bool_is(find_json_pointer(p, "/execution/arbitrary_project_enabled"), false);
}

bool validate_bounded_pilot_policy(const json& p) {
    const json* durations = find_json_pointer(p, "/budget/duration_options_seconds");
    return json_string_is(find_json_member(p, "provider"), "openai") &&
           json_string_is(find_json_member(p, "current_state"), "bounded_public_pilot") &&
           json_bool_is(find_json_pointer(p, "/execution/enabled"), true) &&
           string_array_equals(p, "/execution/allowed_scopes",
                               {"codex_cli_vodavo_dizu_pilot_v1"}) &&
           json_string_is(find_json_pointer(p, "/execution/benchmark_id"), "vodavo-dizu-v1") &&
           json_string_is(find_json_pointer(p, "/execution/stack_key"), "codex-solo") &&
           string_array_equals(p, "/execution/environments",
                               {"windows_native", "linux_native", "wsl_default"}) &&
           is_integer(find_json_pointer(p, "/budget/max_attempts"), 1) &&
           is_integer(find_json_pointer(p, "/budget/max_output_bytes"), 524288) && durations &&
           durations->is_array() &&
           collect_unsigned_integers(*durations) == std::vector<std::uint64_t>{180, 300, 600} &&
           single_run_consent_without_holdout(p);
}

bool validate_detect_only_policy(const json& p, std::string_view provider) {
    const json* limitations = find_json_member(p, "limitations");
    return json_string_is(find_json_member(p, "provider"), provider) &&
           json_string_is(find_json_member(p, "current_state"), "detect_only") &&
           json_bool_is(find_json_pointer(p, "/execution/enabled"), false) &&
           all_strings_and_empty(find_json_pointer(p, "/execution/allowed_scopes")) &&
           string_array_equals(p, "/execution/environments", {}) &&
           is_null(find_json_pointer(p, "/execution/benchmark_id")) &&
           is_null(find_json_pointer(p, "/execution/stack_key")) &&
           is_integer(find_json_pointer(p, "/budget/max_attempts"), 0) &&
           is_integer(find_json_pointer(p, "/budget/max_output_bytes"), 0) &&
           string_array_equals(p, "/budget/duration_options_seconds", {}) &&
           single_run_consent_without_holdout(p) && limitations && limitations->is_array() &&
           has_execution_contract_missing(*limitations);
}

bool any_guarantee_not_false(const json& document) {
    const json* guarantees = find_json_member(document, "guarantees");
    return std::any_of(kFalseGuarantees.begin(), kFalseGuarantees.end(), [&](auto key) {
        return !guarantees || !json_bool_is(find_json_member(*guarantees, key), false);
    });
}

} // namespace

json build_detection_block(const std::vector<std::string>& executables) {
    json block = {{"executables", executables}, {"version_probe_only", true}};
    for (const auto key : kDetectionFlags)
        block[std::string(key)] = false;
    return block;
}

json build_boundaries_block() {
    json block = json::object();
    for (const auto key : kBoundaryKeys)
        block[std::string(key)] = false;
    return block;
}

AgentAdapterPolicy build_detect_only_policy(std::string adapter_id, std::string provider,
                                            std::string label,
                                            const std::vector<std::string>& executables,
                                            std::vector<std::string> limitations) {
    AgentAdapterPolicy p;
    p.adapter_id = std::move(adapter_id);
    p.provider = std::move(provider);
    p.label = std::move(label);
    p.kind = "official_cli";
    p.current_state = "detect_only";
    p.detection = build_detection_block(executables);
    p.execution = json{{"enabled", false},
                       {"allowed_scopes", json::array()},
                       {"benchmark_id", nullptr},
                       {"stack_key", nullptr},
                       {"environments", json::array()},
                       {"workspace_mode", "not_authorized"},
                       {"network_mode", "not_authorized"},
                       {"hidden_holdout_enabled", false},
                       {"arbitrary_project_enabled", false}};
    p.consent = json{{"required", true},
                     {"requirements", json::array()},
                     {"scope_is_single_run", true},
                     {"consent_reused_across_runs", false}};
    p.budget = json{{"max_attempts", 0u},
                    {"duration_options_seconds", json::array()},
                    {"max_output_bytes", 0u},
                    {"vendor_cost_mode", "unknown"},
                    {"unknown_cost_converted_to_zero", false}};
    p.boundaries = build_boundaries_block();
    p.limitations = std::move(limitations);
    return p;
}

json build_agent_adapter_policy_catalog(std::uint64_t generated_at_ms) {
    const std::vector<AgentAdapterPolicy> policies{
        bounded_codex_policy(),
        build_detect_only_policy("claude-code", "anthropic", "Claude Code", {"claude"},
                                 {"adapter_execution_contract_missing", "budget_contract_missing",
                                  "workspace_boundary_unverified"}),
        build_detect_only_policy(
            "hermes-agent", "nous-research", "Hermes Agent", {"hermes", "hermes-agent"},
            {"adapter_execution_contract_missing", "budget_contract_missing",
             "workspace_boundary_unverified", "orchestration_handoff_contract_missing"}),
        build_detect_only_policy("kimi-code", "moonshot-ai", "Kimi Code", {"kimi"},
                                 {"adapter_execution_contract_missing", "budget_contract_missing",
                                  "workspace_boundary_unverified",
                                  "subscription_or_api_cost_unverified"}),
    };
    json written = json::array();
    for (const auto& p : policies)
        written.push_back(json(serialize_agent_adapter_policy(p)));

    json guarantees = json::object();
    for (const auto key : kFalseGuarantees)
        guarantees[std::string(key)] = false;
    guarantees["human_approval_required_before_every_run"] = true;

    return json{{"schema", kAgentAdapterPolicyCatalogSchema},
                {"contract_version", "2026-07-24"},
                {"generated_at_ms", generated_at_ms},
                {"catalog_kind", "static_local_policy"},
                {"policies", std::move(written)},
                {"guarantees", std::move(guarantees)}};
}

Result<void> check_agent_adapter_policy_catalog(const json& d) {
    const json* generated = find_json_member(d, "generated_at_ms");
    if (!json_string_is(find_json_member(d, "schema"), kAgentAdapterPolicyCatalogSchema) ||
        !json_string_is(find_json_member(d, "contract_version"), "2026-07-24") ||
        !json_string_is(find_json_member(d, "catalog_kind"), "static_local_policy") || !generated ||
        !generated->is_number_unsigned()) {
        return fail("Catalogue de politiques agents invalide.");
    }
    const json* policies = find_json_member(d, "policies");
    if (!policies || !policies->is_array() || policies->size() != 4) {
        return fail("Quatre politiques agents exactes sont requises.");
    }
    const std::set<std::string> expected_ids{"codex-cli", "claude-code", "hermes-agent",
                                             "kimi-code"};
    if (collect_adapter_ids(*policies) != expected_ids || any_policy_overbroad(*policies)) {
        return fail("Politique agent trop large ou trompeuse.");
    }
    const json* codex = find_policy_by_adapter_id(*policies, "codex-cli");
    const std::array<std::pair<std::string_view, std::string_view>, 3> detect_only{
        {{"claude-code", "anthropic"},
         {"hermes-agent", "nous-research"},
         {"kimi-code", "moonshot-ai"}}};
    bool consistent = codex && validate_bounded_pilot_policy(*codex);
    for (const auto& [id, provider] : detect_only) {
        const json* policy = find_policy_by_adapter_id(*policies, id);
        consistent = consistent && policy && validate_detect_only_policy(*policy, provider);
    }
    if (!consistent) {
        return fail("\u00c9tat d'ex\u00e9cution des adaptateurs incoh\u00e9rent.");
    }
    if (any_guarantee_not_false(d) ||
        !json_bool_is(find_json_pointer(d, "/guarantees/human_approval_required_before_every_run"),
                      true)) {
        return fail("Garanties du catalogue agents non conformes.");
    }
    const json* digest = find_json_pointer(d, "/integrity/digest");
    const std::optional<std::string> stored =
        digest && digest->is_string() ? std::optional<std::string>(digest->get<std::string>())
                                      : std::nullopt;
    if (!is_sha256_hex(stored)) {
        return fail("Empreinte du catalogue agents absente.");
    }
    if (canonical_digest_without(d, {"integrity"}) != *stored) {
        return fail("Empreinte du catalogue agents incoh\u00e9rente.");
    }
    return {};
}

Result<AgentAdapterPolicyCatalog> agent_adapter_policy_catalog(std::uint64_t generated_at_ms) {
    const IntegrityTexts texts{.invalid_document = "Catalogue de politiques agents invalide.",
                               .missing_digest = "Empreinte du catalogue agents absente.",
                               .mismatch = "Empreinte du catalogue agents incoh\u00e9rente.",
                               .bad_kind = {}};
    const json sealed =
        TRY(seal_document(build_agent_adapter_policy_catalog(generated_at_ms), {}, texts));
    TRY(check_agent_adapter_policy_catalog(sealed));
    auto catalog = AgentAdapterPolicyCatalog::from_value(sealed);
    if (!catalog)
        return fail("Catalogue de politiques agents non s\u00e9rialisable: " + catalog.error());
    return catalog;
}

} // namespace kelvanor
