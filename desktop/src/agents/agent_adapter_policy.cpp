/*
 * Builds, seals and checks a fixed catalogue that says which agent command-line tools this program
 * may run and under what limits. One adapter has a bounded pilot; the other three may only be
 * detected. agent_adapter_policy_catalog takes the whole path: build the JSON, seal it with a
 * digest, check it by the same rules as any other document, then read it into structs. The checker
 * holds its own copy of the expected ids, providers, scopes and limits, so a change to a builder
 * must be made there too or the catalogue is refused.
 */
#include "agents/agent_adapter_policy.hpp"

#include "agents/agent_policy_catalog_record.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <utility>

namespace kelvanor {

Result<AgentAdapterPolicy> AgentAdapterPolicy::from_value(const json& value) {
    // The index given with each key is its place in the record, and 11 is the member count. A new
    // member needs the next index and a higher count here, and a line in the serializer. The first
    // member that fails to read ends the function, so no half-filled policy gets out.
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
    // Each entry is decoded as a policy of its own, so one bad policy fails the whole catalogue.
    c.policies = TRY(r.required<std::vector<AgentAdapterPolicy>>(4, "policies"));
    c.guarantees = TRY(r.required<json>(5, "guarantees"));
    // Required here although the builder does not write it: sealing adds it, so an unsealed
    // catalogue cannot be read.
    c.integrity = TRY(r.required<json>(6, "integrity"));
    return c;
}

ordered_json serialize_agent_adapter_policy(const AgentAdapterPolicy& p) {
    // ordered_json keeps the order of insertion, so the order of these lines is the order of the
    // output. The nested blocks come from plain json and keep its sorted keys.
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
    // Built apart so that each policy keeps its own member order inside the catalogue.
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

// The one policy with execution enabled. validate_bounded_pilot_policy compares its state, scope,
// benchmark, stack, environments and budget with literals of its own, so both places change
// together.
AgentAdapterPolicy bounded_codex_policy() {
    AgentAdapterPolicy p;
    p.adapter_id = "codex-cli";
    p.provider = "openai";
    p.label = "Codex CLI";
    p.kind = "official_cli";
    p.current_state = "bounded_public_pilot";
    // The list names the executables to look for; the flags beside it come out false.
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
    // One attempt, one of three durations, and at most 524288 bytes of output, which is 512 KiB.
    // The cost stays "unknown" and is declared as not turned into zero, and policy_overbroad
    // insists on both.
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

bool all_false(std::span<const std::optional<bool>> flags) {
    // An empty optional does not equal false, so a flag that is missing fails just as one set to
    // true does.
    return std::all_of(flags.begin(), flags.end(),
                       [](const std::optional<bool>& flag) { return flag == false; });
}

// Every member a text, and the list equal to `expected` in order.
bool texts_equal(const TextList& list, std::initializer_list<std::string_view> expected) {
    // An absent list is unequal even to an empty expectation. The sizes must be compared first,
    // because this form of std::equal takes no end for the second range and would read past it.
    return list && list->size() == expected.size() &&
           std::equal(list->begin(), list->end(), expected.begin(),
                      [](const std::optional<std::string>& item, std::string_view want) {
                          return item == want;
                      });
}

// The non-negative integers of a list, in order; other members are skipped.
std::vector<std::uint64_t> whole_counts(const std::vector<std::optional<std::uint64_t>>& list) {
    // A list of 180, an unreadable member and 300 gives 180, 300.
    std::vector<std::uint64_t> out;
    for (const auto& item : list) {
        if (item)
            out.push_back(*item);
    }
    return out;
}

bool has_execution_contract_missing(const TextList& limitations) {
    // An absent list counts as not stating the limitation.
    return limitations &&
           std::any_of(limitations->begin(), limitations->end(), [](const auto& item) {
               return item == "adapter_execution_contract_missing";
           });
}

std::set<std::string> collect_adapter_ids(const std::vector<AgentPolicyRead>& policies) {
    // A set drops repeated ids, and policies without an id are skipped. Either way four policies
    // then give fewer than four ids, and the comparison with the expected set fails.
    std::set<std::string> ids;
    for (const AgentPolicyRead& policy : policies) {
        if (policy.adapter_id)
            ids.insert(*policy.adapter_id);
    }
    return ids;
}

const AgentPolicyRead* find_policy_by_adapter_id(const std::vector<AgentPolicyRead>& policies,
                                                 std::string_view adapter_id) {
    // The answer points into the vector, so it is good only as long as that vector lives
    // unchanged. Null means that no policy has the id.
    for (const AgentPolicyRead& policy : policies) {
        if (policy.adapter_id == adapter_id)
            return &policy;
    }
    return nullptr;
}

bool policy_overbroad(const AgentPolicyRead& policy) {
    // Written so that a gap counts against the policy: an empty optional differs from true, from
    // false and from any text, so a missing member makes the policy overbroad. These rules hold
    // for the pilot and the detect-only policies alike.
    return policy.kind != "official_cli" || policy.version_probe_only != true ||
           !all_false(policy.detection_flags) || !all_false(policy.boundaries) ||
           policy.vendor_cost_mode != "unknown" || policy.unknown_cost_converted_to_zero != false;
}

// The consent and scope rules both kinds share.
bool single_run_consent_without_holdout(const AgentPolicyRead& p) {
    return p.consent_required == true && p.consent_scope_is_single_run == true &&
           p.consent_reused_across_runs == false && p.hidden_holdout_enabled == false &&
           p.arbitrary_project_enabled == false;
}

bool validate_bounded_pilot_policy(const AgentPolicyRead& p) {
    // Exact equality rather than upper limits: 2 attempts, a smaller output size or the same
    // environments in another order all fail. The durations must come out as 180, 300, 600 in that
    // order.
    return p.provider == "openai" && p.current_state == "bounded_public_pilot" &&
           p.execution_enabled == true &&
           texts_equal(p.allowed_scopes, {"codex_cli_vodavo_dizu_pilot_v1"}) &&
           p.benchmark_id.text == "vodavo-dizu-v1" && p.stack_key.text == "codex-solo" &&
           texts_equal(p.environments, {"windows_native", "linux_native", "wsl_default"}) &&
           p.max_attempts == 1u && p.max_output_bytes == 524288u && p.duration_options_seconds &&
           whole_counts(*p.duration_options_seconds) == std::vector<std::uint64_t>{180, 300, 600} &&
           single_run_consent_without_holdout(p);
}

bool validate_detect_only_policy(const AgentPolicyRead& p, std::string_view provider) {
    // Nothing may be left that a run could use: no scope, no environment, no duration, zero
    // attempts and zero bytes. Scopes must be a list that is there and empty, while the benchmark
    // and stack must be null. The limitations must also name the missing execution contract, so a
    // new detect-only adapter has to list it.
    return p.provider == provider && p.current_state == "detect_only" &&
           p.execution_enabled == false && p.allowed_scopes && p.allowed_scopes->empty() &&
           texts_equal(p.environments, {}) && p.benchmark_id.is_null && p.stack_key.is_null &&
           p.max_attempts == 0u && p.max_output_bytes == 0u && p.duration_options_seconds &&
           p.duration_options_seconds->empty() && single_run_consent_without_holdout(p) &&
           has_execution_contract_missing(p.limitations);
}

} // namespace

json build_detection_block(const std::vector<std::string>& executables) {
    json block = {{"executables", executables}, {"version_probe_only", true}};
    // Every flag is written out as false rather than left out, because all_false refuses a missing
    // one.
    for (const auto key : kAgentPolicyDetectionFlags)
        block[std::string(key)] = false;
    return block;
}

json build_boundaries_block() {
    // A policy with one boundary set to true, or without one, is refused as overbroad, so the full
    // set of keys is written for each policy.
    json block = json::object();
    for (const auto key : kAgentPolicyBoundaryKeys)
        block[std::string(key)] = false;
    return block;
}

AgentAdapterPolicy build_detect_only_policy(std::string adapter_id, std::string provider,
                                            std::string label,
                                            const std::vector<std::string>& executables,
                                            std::vector<std::string> limitations) {
    // The caller gives only identity, executables and limitations; the rest is fixed, so no
    // detect-only adapter can be built with a scope or a budget. Consent is still required and
    // limited to a single run, as the rules shared with the pilot demand.
    AgentAdapterPolicy p;
    p.adapter_id = std::move(adapter_id);
    p.provider = std::move(provider);
    p.label = std::move(label);
    p.kind = "official_cli";
    p.current_state = "detect_only";
    p.detection = build_detection_block(executables);
    // Null and an empty array are not interchangeable here: the check wants null for the benchmark
    // and stack, and empty arrays for scopes and environments.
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
    // The checker finds policies by id, so their order is free for it, but it changes the digest.
    // A fifth entry would be refused until the count and the expected ids in the checker are
    // raised as well.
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
    // Going back to plain json sorts the keys again, so the member order of the serializer does
    // not reach this document.
    json written = json::array();
    for (const auto& p : policies)
        written.push_back(json(serialize_agent_adapter_policy(p)));

    json guarantees = json::object();
    for (const auto key : kAgentPolicyFalseGuarantees)
        guarantees[std::string(key)] = false;
    // The only guarantee that is true; it is kept out of the key list above, whose members must
    // all be false.
    guarantees["human_approval_required_before_every_run"] = true;

    // No integrity member yet: this document passes the check only after it is sealed.
    return json{{"schema", kAgentAdapterPolicyCatalogSchema},
                {"contract_version", "2026-07-24"},
                {"generated_at_ms", generated_at_ms},
                {"catalog_kind", "static_local_policy"},
                {"policies", std::move(written)},
                {"guarantees", std::move(guarantees)}};
}

bool agent_adapter_execution_forbidden(std::string_view adapter_id) {
    // Built once, at the first call, and kept for the life of the program. The time 0 does no
    // harm, since only the policies are read and they do not depend on it. The transparent
    // comparison lets a string_view be looked up without making a string.
    static const std::set<std::string, std::less<>> forbidden = [] {
        std::set<std::string, std::less<>> ids;
        const json catalog = build_agent_adapter_policy_catalog(0);
        for (const json& policy : catalog["policies"]) {
            const json* enabled = find_json_pointer(policy, "/execution/enabled");
            // Anything but a JSON true, a missing flag included, puts the adapter among the
            // forbidden.
            if (!(enabled && enabled->is_boolean() && enabled->get<bool>()))
                ids.insert(policy["adapter_id"].get<std::string>());
        }
        return ids;
    }();
    // An id the catalogue does not list answers false, just as "codex-cli" does: false means only
    // that no policy here disables it.
    return forbidden.contains(adapter_id);
}

Result<void> check_agent_adapter_policy_catalog(const json& d) {
    // Reads the document once into optionals, so a missing or mistyped member shows up as a failed
    // comparison below. The rules run from the outside in and the first broken one gives the
    // message.
    const AgentPolicyCatalogRead read = read_agent_policy_catalog(d);
    if (read.schema != kAgentAdapterPolicyCatalogSchema || read.contract_version != "2026-07-24" ||
        read.catalog_kind != "static_local_policy" || !read.generated_at_ms) {
        return fail("Catalogue de politiques agents invalide.");
    }
    // The exact count matters to the next test: only with four entries does an equal set of four
    // ids prove that none is repeated or without an id.
    if (!read.policies || read.policies->size() != 4) {
        return fail("Quatre politiques agents exactes sont requises.");
    }
    const std::vector<AgentPolicyRead>& policies = *read.policies;
    const std::set<std::string> expected_ids{"codex-cli", "claude-code", "hermes-agent",
                                             "kimi-code"};
    if (collect_adapter_ids(policies) != expected_ids ||
        std::any_of(policies.begin(), policies.end(), policy_overbroad)) {
        return fail("Politique agent trop large ou trompeuse.");
    }
    const AgentPolicyRead* codex = find_policy_by_adapter_id(policies, "codex-cli");
    const std::array<std::pair<std::string_view, std::string_view>, 3> detect_only{
        {{"claude-code", "anthropic"},
         {"hermes-agent", "nous-research"},
         {"kimi-code", "moonshot-ai"}}};
    // The pointer is tested before it is used, and in the loop one failure keeps consistent false,
    // so the later policies are no longer examined.
    bool consistent = codex && validate_bounded_pilot_policy(*codex);
    for (const auto& [id, provider] : detect_only) {
        const AgentPolicyRead* policy = find_policy_by_adapter_id(policies, id);
        consistent = consistent && policy && validate_detect_only_policy(*policy, provider);
    }
    if (!consistent) {
        return fail("\u00c9tat d'ex\u00e9cution des adaptateurs incoh\u00e9rent.");
    }
    // Missing counts as broken on both sides: each false guarantee must be there as false, and the
    // human approval must be there as true.
    if (!all_false(read.false_guarantees) ||
        read.human_approval_required_before_every_run != true) {
        return fail("Garanties du catalogue agents non conformes.");
    }
    // Must stay ahead of the comparison below, which reads the digest without testing that it is
    // there.
    if (!is_sha256_hex(read.integrity_digest)) {
        return fail("Empreinte du catalogue agents absente.");
    }
    // The digest cannot cover itself, so its member is left out before hashing. Everything else is
    // covered: a changed label, which no rule above compares, still gives another digest.
    if (canonical_digest_without(d, {"integrity"}) != *read.integrity_digest) {
        return fail("Empreinte du catalogue agents incoh\u00e9rente.");
    }
    return {};
}

Result<AgentAdapterPolicyCatalog> agent_adapter_policy_catalog(std::uint64_t generated_at_ms) {
    const IntegrityTexts texts{.invalid_document = "Catalogue de politiques agents invalide.",
                               .missing_digest = "Empreinte du catalogue agents absente.",
                               .mismatch = "Empreinte du catalogue agents incoh\u00e9rente.",
                               .bad_kind = {}};
    // Sealing comes first because both the check and the record reader need the integrity member.
    const json sealed =
        TRY(seal_document(build_agent_adapter_policy_catalog(generated_at_ms), {}, texts));
    // The program's own catalogue gets no exemption, so a builder that drifts from the rules fails
    // here instead of handing out a policy.
    TRY(check_agent_adapter_policy_catalog(sealed));
    auto catalog = AgentAdapterPolicyCatalog::from_value(sealed);
    if (!catalog)
        return fail("Catalogue de politiques agents non s\u00e9rialisable: " + catalog.error());
    return catalog;
}

} // namespace kelvanor
