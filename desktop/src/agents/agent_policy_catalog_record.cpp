/*
 * Copies a policy catalog out of JSON into plain records, without judging any value.
 * read_agent_policy_catalog reads the top-level members and the guarantees, then hands each
 * element of the policies array to read_policy, which looks its members up by JSON pointer.
 * Lookups yield a pointer that may be null and go unchecked into small readers, which turn null or
 * a wrong type into an empty optional. Telling what is wrong with a catalog is therefore left to
 * whoever uses the records.
 */
#include "agents/agent_policy_catalog_record.hpp"

#include "core/json_pointer_lookup.hpp"

namespace kelvanor {
namespace {

// Written without fraction or exponent and not negative: the strict reader
// keeps those apart as unsigned integers.
std::optional<std::uint64_t> unsigned_of(const json* value) {
    // The pointer is tested first because a lookup that found nothing arrives here as null. A zero
    // stored as a float or as a signed integer fails the type test.
    return value && value->is_number_unsigned()
               ? std::optional<std::uint64_t>(value->get<std::uint64_t>())
               : std::nullopt;
}

// An array's members in order, each as `read_item` reads it; none for no array.
template <class Item, class ReadItem>
std::optional<std::vector<std::optional<Item>>> list_of(const json* value, ReadItem read_item) {
    // An empty array gives an empty list, which is a different answer from none.
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<std::optional<Item>> items;
    // An unreadable item is kept as none instead of being dropped, so later items do not shift:
    // [180, "x", 300] gives 180, none, 300.
    for (const json& item : *value)
        items.push_back(read_item(&item));
    return items;
}

TextList text_list(const json* value) {
    return list_of<std::string>(value, json_optional_text);
}

CountList count_list(const json* value) {
    return list_of<std::uint64_t>(value, unsigned_of);
}

NullableText nullable_text(const json* value) {
    // JSON null sets is_null and leaves no text, "" gives an empty text with is_null false, and an
    // absent member gives neither.
    return {.is_null = value && value->is_null(), .text = json_optional_text(value)};
}

template <std::size_t N>
std::array<std::optional<bool>, N> flags_of(const json* block,
                                            const std::array<std::string_view, N>& keys) {
    std::array<std::optional<bool>, N> flags;
    // Flag i belongs to keys[i], so reordering a key array moves the flags with it. A missing
    // block makes each flag none, so it cannot pass for a block whose flags are all false.
    for (std::size_t i = 0; i < N; ++i)
        flags[i] = block ? json_optional_bool(find_json_member(*block, keys[i])) : std::nullopt;
    return flags;
}

AgentPolicyRead read_policy(const json& policy) {
    // The pointer found lies inside policy, so it is valid only while policy lives.
    const auto at = [&policy](std::string_view pointer) {
        return find_json_pointer(policy, pointer);
    };
    const auto flag = [&at](std::string_view pointer) { return json_optional_bool(at(pointer)); };
    const auto text = [&at](std::string_view pointer) { return json_optional_text(at(pointer)); };
    // Designated initializers must follow the order in which AgentPolicyRead declares its members,
    // so a new member has to take the same place in both.
    return {
        .adapter_id = text("/adapter_id"),
        .provider = text("/provider"),
        .kind = text("/kind"),
        .current_state = text("/current_state"),
        .limitations = text_list(at("/limitations")),
        .version_probe_only = flag("/detection/version_probe_only"),
        .detection_flags = flags_of(at("/detection"), kAgentPolicyDetectionFlags),
        .boundaries = flags_of(at("/boundaries"), kAgentPolicyBoundaryKeys),
        .execution_enabled = flag("/execution/enabled"),
        .allowed_scopes = text_list(at("/execution/allowed_scopes")),
        .benchmark_id = nullable_text(at("/execution/benchmark_id")),
        .stack_key = nullable_text(at("/execution/stack_key")),
        .environments = text_list(at("/execution/environments")),
        .hidden_holdout_enabled = flag("/execution/hidden_holdout_enabled"),
        .arbitrary_project_enabled = flag("/execution/arbitrary_project_enabled"),
        .consent_required = flag("/consent/required"),
        .consent_scope_is_single_run = flag("/consent/scope_is_single_run"),
        .consent_reused_across_runs = flag("/consent/consent_reused_across_runs"),
        .max_attempts = unsigned_of(at("/budget/max_attempts")),
        .max_output_bytes = unsigned_of(at("/budget/max_output_bytes")),
        .duration_options_seconds = count_list(at("/budget/duration_options_seconds")),
        .vendor_cost_mode = text("/budget/vendor_cost_mode"),
        .unknown_cost_converted_to_zero = flag("/budget/unknown_cost_converted_to_zero"),
    };
}

} // namespace

AgentPolicyCatalogRead read_agent_policy_catalog(const json& catalog) {
    // The approval flag sits in the same guarantees block but is read on its own, because it is
    // not among the keys of kAgentPolicyFalseGuarantees.
    AgentPolicyCatalogRead read{
        .schema = json_optional_text(find_json_member(catalog, "schema")),
        .contract_version = json_optional_text(find_json_member(catalog, "contract_version")),
        .catalog_kind = json_optional_text(find_json_member(catalog, "catalog_kind")),
        .generated_at_ms = unsigned_of(find_json_member(catalog, "generated_at_ms")),
        .policies = std::nullopt,
        .false_guarantees =
            flags_of(find_json_member(catalog, "guarantees"), kAgentPolicyFalseGuarantees),
        .human_approval_required_before_every_run = json_optional_bool(
            find_json_pointer(catalog, "/guarantees/human_approval_required_before_every_run")),
        .integrity_digest = json_optional_text(find_json_pointer(catalog, "/integrity/digest")),
    };
    if (const json* policies = find_json_member(catalog, "policies");
        policies && policies->is_array()) {
        // The list is created before the loop so that an empty policies array reads as an empty
        // list, while a missing member or another type stays none.
        read.policies.emplace();
        // Each element gives one record whatever its type, so an index here matches the index in
        // the catalog.
        for (const json& policy : *policies)
            read.policies->push_back(read_policy(policy));
    }
    return read;
}

} // namespace kelvanor
