/*
 * Turns the router's three kinds of record from JSON into structs, writes candidates and results
 * back out, and checks a finished result while it is still JSON. The readers share one pattern:
 * open the value with a fixed member count, then take the members by position and name, and the
 * first failure ends the read with its message. The writers put members out in the order the
 * readers number them, so a written result can be read back and written again unchanged. The
 * validator works on the raw document and not on the struct, because its last step recomputes the
 * digest over the document as received.
 */
#include "agents/capability_router_records.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"

#include <initializer_list>

namespace kelvanor {

Result<LocalModelCapabilityInput> LocalModelCapabilityInput::from_value(const json& value) {
    // The 3 is the exact length asked of the array form, and the index given to each member is its
    // place there. A two-value array is refused even though the last two members are optional.
    auto r = TRY(RecordReader::open(value, "LocalModelCapabilityInput", 3));
    LocalModelCapabilityInput input;
    input.model_ref = TRY(r.required<std::string>(0, "model_ref"));
    input.runtime = TRY(r.optional<std::string>(1, "runtime"));
    input.size_gb = TRY(r.optional<double>(2, "size_gb"));
    return input;
}

Result<RouteWorkstackCapabilitiesRequest>
RouteWorkstackCapabilitiesRequest::from_value(const json& value) {
    auto r = TRY(RecordReader::open(value, "RouteWorkstackCapabilitiesRequest", 6));
    RouteWorkstackCapabilitiesRequest request;
    request.schema = TRY(r.required<std::string>(0, "schema"));
    // Required means the member must be present: `"workstack": null` is read as a null plan, while
    // a request without the member fails with "missing field `workstack`".
    request.workstack = TRY(r.required<json>(1, "workstack"));
    request.objective_kind = TRY(r.optional<std::string>(2, "objective_kind"));
    request.installed_models =
        TRY(r.optional<std::vector<LocalModelCapabilityInput>>(3, "installed_models"));
    request.include_wsl = TRY(r.optional<bool>(4, "include_wsl"));
    // Only a non-negative integer is read: 4.0 and -1 are both refused. 0 is kept as 0 here, since
    // limits are applied by the command and not by the reader.
    request.timeout_seconds = TRY(r.optional<std::uint64_t>(5, "timeout_seconds"));
    return request;
}

Result<CapabilityCandidate> CapabilityCandidate::from_value(const json& value) {
    auto r = TRY(RecordReader::open(value, "CapabilityCandidate", 13));
    CapabilityCandidate c;
    c.id = TRY(r.required<std::string>(0, "id"));
    c.provider = TRY(r.required<std::string>(1, "provider"));
    c.label = TRY(r.required<std::string>(2, "label"));
    c.kind = TRY(r.required<std::string>(3, "kind"));
    c.environment = TRY(r.required<std::string>(4, "environment"));
    c.available = TRY(r.required<bool>(5, "available"));
    // The one optional member of a candidate. In the object form it may be left out, but the array
    // form still needs a value in seventh place.
    c.version = TRY(r.optional<std::string>(6, "version"));
    c.executable = TRY(r.required<std::string>(7, "executable"));
    c.capabilities = TRY(r.required<std::vector<std::string>>(8, "capabilities"));
    c.access_mode = TRY(r.required<std::string>(9, "access_mode"));
    c.cost_mode = TRY(r.required<std::string>(10, "cost_mode"));
    c.auth = TRY(r.required<json>(11, "auth"));
    c.evidence = TRY(r.required<json>(12, "evidence"));
    return c;
}

ordered_json capability_candidate_json(const CapabilityCandidate& c) {
    ordered_json out = ordered_json::object();
    out["id"] = c.id;
    out["provider"] = c.provider;
    out["label"] = c.label;
    out["kind"] = c.kind;
    out["environment"] = c.environment;
    out["available"] = c.available;
    // An absent version is written as null and not dropped, so the key is there in every
    // candidate, and reading it back gives an empty optional again.
    out["version"] = c.version ? ordered_json(*c.version) : ordered_json(nullptr);
    out["executable"] = c.executable;
    out["capabilities"] = c.capabilities;
    out["access_mode"] = c.access_mode;
    out["cost_mode"] = c.cost_mode;
    // A sorted value converts member by member, so its keys stay in byte order.
    out["auth"] = ordered_json(c.auth);
    out["evidence"] = ordered_json(c.evidence);
    return out;
}

Result<CapabilityRouterResult> CapabilityRouterResult::from_value(const json& value) {
    // Members beyond these seventeen are skipped, so an object carrying an extra one is read
    // without error and loses it when written again.
    auto r = TRY(RecordReader::open(value, "CapabilityRouterResult", 17));
    CapabilityRouterResult out;
    out.schema = TRY(r.required<std::string>(0, "schema"));
    out.contract_version = TRY(r.required<std::string>(1, "contract_version"));
    out.router = TRY(r.required<std::string>(2, "router"));
    out.generated_at_ms = TRY(r.required<std::uint64_t>(3, "generated_at_ms"));
    out.dry_run = TRY(r.required<bool>(4, "dry_run"));
    out.execution_started = TRY(r.required<bool>(5, "execution_started"));
    out.credentials_read = TRY(r.required<bool>(6, "credentials_read"));
    out.repository_scanned = TRY(r.required<bool>(7, "repository_scanned"));
    out.repository_modified = TRY(r.required<bool>(8, "repository_modified"));
    out.network_called = TRY(r.required<bool>(9, "network_called"));
    out.workstack_ref = TRY(r.required<json>(10, "workstack_ref"));
    out.objective_kind = TRY(r.required<std::string>(11, "objective_kind"));
    out.candidates = TRY(r.required<std::vector<CapabilityCandidate>>(12, "candidates"));
    out.routing = TRY(r.required<json>(13, "routing"));
    out.policy = TRY(r.required<json>(14, "policy"));
    out.privacy = TRY(r.required<json>(15, "privacy"));
    out.integrity = TRY(r.required<json>(16, "integrity"));
    return out;
}

ordered_json capability_router_result_json(const CapabilityRouterResult& r) {
    // Started as an array on purpose: a default value is null, and a result without candidates
    // would then be written as `null` instead of `[]`, which the reader refuses.
    ordered_json candidates = ordered_json::array();
    for (const auto& c : r.candidates) {
        candidates.push_back(capability_candidate_json(c));
    }
    ordered_json out = ordered_json::object();
    out["schema"] = r.schema;
    out["contract_version"] = r.contract_version;
    out["router"] = r.router;
    out["generated_at_ms"] = r.generated_at_ms;
    out["dry_run"] = r.dry_run;
    out["execution_started"] = r.execution_started;
    out["credentials_read"] = r.credentials_read;
    out["repository_scanned"] = r.repository_scanned;
    out["repository_modified"] = r.repository_modified;
    out["network_called"] = r.network_called;
    out["workstack_ref"] = ordered_json(r.workstack_ref);
    out["objective_kind"] = r.objective_kind;
    out["candidates"] = std::move(candidates);
    out["routing"] = ordered_json(r.routing);
    out["policy"] = ordered_json(r.policy);
    out["privacy"] = ordered_json(r.privacy);
    out["integrity"] = ordered_json(r.integrity);
    return out;
}

namespace {

// True only when each key holds the boolean false. An absent member, null or the text "false"
// fails, so leaving a flag out does not count as a denial.
bool all_false(const json& object, std::initializer_list<std::string_view> keys) {
    for (const auto key : keys) {
        if (!json_bool_is(find_json_member(object, key), false))
            return false;
    }
    return true;
}

// The candidate id of the first element whose role is `role`: none when no
// element has the role, an empty optional inside when the id is not text.
std::optional<std::optional<std::string>> first_role_candidate(const json& assignments,
                                                               std::string_view role) {
    for (const json& element : assignments) {
        const json* r = find_json_member(element, "role");
        if (r == nullptr || !r->is_string() || r->get_ref<const std::string&>() != role)
            continue;
        const json* id = find_json_member(element, "candidate_id");
        // The role was found, so the search ends here even without a usable id. A later element
        // with the same role is not looked at.
        if (id == nullptr || !id->is_string())
            return std::optional<std::string>{};
        return std::optional<std::string>{id->get<std::string>()};
    }
    return std::nullopt;
}

} // namespace

// Rules run in a fixed order and the first one broken gives the message, so a document with
// several faults reports the earliest. The digest comes last because it is the only rule that
// needs the whole document.
Result<void> validate_capability_router_result(const json& document) {
    const json* schema = find_json_member(document, "schema");
    if (schema == nullptr || !schema->is_string() ||
        schema->get_ref<const std::string&>() != kCapabilityRouterResultSchema ||
        !json_bool_is(find_json_member(document, "dry_run"), true) ||
        !all_false(document, {"execution_started", "credentials_read", "repository_scanned",
                              "repository_modified", "network_called"})) {
        return fail("Contrat Capability Router non conforme au mode simulation.");
    }
    // Stands in for an absent policy so that the reference below has something lasting to bind to.
    // Each flag is then missing from it, and the policy rule refuses the document.
    static const json no_policy = nullptr;
    const json* found_policy = find_json_member(document, "policy");
    const json& policy = found_policy ? *found_policy : no_policy;
    if (!all_false(policy, {"start_agents", "create_worktrees", "write_board", "modify_repository",
                            "spend_api_credit", "publish", "merge"})) {
        return fail("Politique Capability Router non conforme.");
    }
    if (!json_bool_is(find_json_member(policy, "human_approval_required_before_execution"), true)) {
        return fail("Gate humaine Capability Router absente.");
    }
    const json* assignments = find_json_pointer(document, "/routing/assignments");
    if (assignments == nullptr || !assignments->is_array()) {
        return fail("Affectations Capability Router absentes.");
    }
    // An empty array passes, as a blocked workstack has no assignments. An element that is not an
    // object has no such flag and is refused.
    for (const json& element : *assignments) {
        if (!json_bool_is(find_json_member(element, "task_execution_started"), false))
            return fail("Une affectation Capability Router a demarre une execution.");
    }
    const auto worker = first_role_candidate(*assignments, "worker");
    const auto verifier = first_role_candidate(*assignments, "independent_verifier");
    // Applies only when both roles are present. Two assignments that both lack a text id compare
    // equal and are refused too, since nothing shows them to be distinct.
    if (worker && verifier && *worker == *verifier) {
        return fail("Le worker et le verificateur doivent rester distincts.");
    }
    // Only type and length are tested here; wrong characters, capitals included, are caught by the
    // comparison with the computed digest.
    const json* digest = find_json_pointer(document, "/integrity/digest");
    if (digest == nullptr || !digest->is_string() ||
        digest->get_ref<const std::string&>().size() != 64) {
        return fail("Empreinte Capability Router absente.");
    }
    if (!document.is_object()) {
        return fail("Document Capability Router invalide.");
    }
    // The digest cannot cover the block that holds it, so `integrity` is left out before hashing.
    // This also catches changes that no earlier rule names, such as `policy.detect_only` turned to
    // false.
    if (canonical_digest_without(document, {"integrity"}) !=
        digest->get_ref<const std::string&>()) {
        return fail("Empreinte Capability Router incoherente.");
    }
    return {};
}

} // namespace kelvanor
