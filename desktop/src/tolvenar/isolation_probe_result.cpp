/*
 * Turns the probe's sealed document into records and back, and decides whether a copy of it can
 * still be believed. The validator works on the raw JSON, not on the records: it checks the
 * candidate list first, then that every claim agrees with the selected backend, and last the
 * digest. The backend requirement runs that validator itself, so its callers need no separate
 * call. The records carry each declared member through unchanged, nulls included, because a digest
 * over the rewritten text has to come out the same.
 */
#include "tolvenar/isolation_probe_result.hpp"

#include "core/canonical_json.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"

#include <algorithm>
#include <array>

namespace kelvanor {

namespace {

// Ids are compared byte for byte, so another letter case or a trailing blank makes an id unknown.
// The list includes backends that require_linux_bwrap_native_backend turns down later.
constexpr std::array<std::string_view, 4> kCandidateIds = {
    "windows-native-none", "wsl-bwrap", "linux-bwrap-native", "unsupported-platform"};

// These must appear among the blockers even when a backend is selected: a verified sandbox does
// not mean that a worker can run.
constexpr std::array<std::string_view, 3> kStandingBlockers = {
    "worker_runner_not_implemented", "worker_process_not_started",
    "isolated_evaluator_not_implemented"};

// Holds the claims against one another. `passed` is the number of candidates whose canary passed
// and `consistent` says that the selected id is among them; the caller works out both, and has
// already made sure that `blockers` is an array.
bool tells_the_truth(const json& document, bool selected, std::size_t passed, bool consistent,
                     const json& blockers) {
    const json* schema = find_json_member(document, "schema");
    if (!schema || !schema->is_string() || *schema != kIsolationProbeResultSchema)
        return false;
    // One pass goes with a selection and none without. A passed candidate beside a null
    // selected_backend gives 1 against 0 and is refused.
    if (passed != (selected ? 1u : 0u) || !consistent)
        return false;
    if (!json_bool_is(find_json_pointer(document, "/readiness/isolation_backend_ready"), selected))
        return false;
    // These flags follow the selection in both directions: one left false under a selected backend
    // misleads as much as one set true when nothing was selected.
    for (const char* flag :
         {"user_namespace_available", "mount_namespace_available", "network_namespace_available",
          "pid_namespace_available", "workspace_write_canary_passed", "host_root_hidden_in_canary",
          "hidden_vault_not_mounted_by_policy"}) {
        if (!json_bool_is(find_json_pointer(document, std::string("/capabilities/") + flag),
                          selected))
            return false;
    }
    if (!json_is_false(document, "/capabilities/outbound_network_request_attempted") ||
        !json_is_true(document, "/security/probe_attempted") ||
        !json_bool_is(find_json_pointer(document, "/security/canary_command_succeeded"), selected))
        return false;
    // Unlike the flags above, these stay false whatever was selected, since the probe runs a
    // canary and no worker.
    for (const char* flag :
         {"worker_started", "worker_command_executed", "credentials_read", "paths_returned",
          "hidden_suite_contents_returned", "source_repository_mounted"}) {
        if (!json_bool_is(find_json_pointer(document, std::string("/security/") + flag), false))
            return false;
    }
    if (!json_is_false(document, "/readiness/worker_execution_ready") ||
        !json_is_false(document, "/readiness/scientific_eligible"))
        return false;
    // Only presence counts, so order, repeats and further blockers do not matter.
    for (const auto blocker : kStandingBlockers) {
        if (!json_array_holds_text(blockers, blocker))
            return false;
    }
    // The extra blocker is demanded when nothing is selected; a selected document that still lists
    // it is accepted.
    return selected || json_array_holds_text(blockers, "verified_isolation_backend_unavailable");
}

} // namespace

// The numbers are positions in declared order and 11 is their count, so a new member has to change
// the count, this list and to_ordered together. TRY leaves at the first member that cannot be
// read.
Result<IsolationCandidate> IsolationCandidate::from_value(const json& value) {
    const auto r = TRY(RecordReader::open(value, "IsolationCandidate", 11));
    IsolationCandidate c;
    c.id = TRY(r.required<std::string>(0, "id"));
    c.label = TRY(r.required<std::string>(1, "label"));
    c.environment = TRY(r.required<std::string>(2, "environment"));
    c.backend = TRY(r.required<std::string>(3, "backend"));
    c.installed = TRY(r.required<bool>(4, "installed"));
    c.probe_executed = TRY(r.required<bool>(5, "probe_executed"));
    c.timed_out = TRY(r.required<bool>(6, "timed_out"));
    c.canary_passed = TRY(r.required<bool>(7, "canary_passed"));
    c.version = TRY(r.optional<std::string>(8, "version"));
    c.reason_code = TRY(r.optional<std::string>(9, "reason_code"));
    // Kept as raw JSON, so flags inside it that this code does not know survive the trip through
    // the record.
    c.capabilities = TRY(r.required<json>(10, "capabilities"));
    return c;
}

// An absent version or reason_code is written as null instead of being left out; dropping the key
// would change what the digest is taken over.
ordered_json IsolationCandidate::to_ordered() const {
    const auto text = [](const std::optional<std::string>& v) {
        return v ? ordered_json(*v) : ordered_json(nullptr);
    };
    return ordered_json{{"id", id},
                        {"label", label},
                        {"environment", environment},
                        {"backend", backend},
                        {"installed", installed},
                        {"probe_executed", probe_executed},
                        {"timed_out", timed_out},
                        {"canary_passed", canary_passed},
                        {"version", text(version)},
                        {"reason_code", text(reason_code)},
                        {"capabilities", ordered_json(capabilities)}};
}

// Checks shape and types but none of the claims; a record that reads well still needs
// validate_isolation_probe_result on its document.
Result<ProbeTolvenarIsolationResult> ProbeTolvenarIsolationResult::from_value(const json& value) {
    const auto r = TRY(RecordReader::open(value, "ProbeTolvenarIsolationResult", 10));
    ProbeTolvenarIsolationResult d;
    d.schema = TRY(r.required<std::string>(0, "schema"));
    d.contract_version = TRY(r.required<std::string>(1, "contract_version"));
    d.probed_at_ms = TRY(r.required<std::uint64_t>(2, "probed_at_ms"));
    d.host_environment = TRY(r.required<std::string>(3, "host_environment"));
    d.selected_backend = TRY(r.optional<std::string>(4, "selected_backend"));
    d.candidates = TRY(r.required<std::vector<IsolationCandidate>>(5, "candidates"));
    d.capabilities = TRY(r.required<json>(6, "capabilities"));
    d.security = TRY(r.required<json>(7, "security"));
    d.readiness = TRY(r.required<json>(8, "readiness"));
    d.integrity = TRY(r.required<json>(9, "integrity"));
    return d;
}

ordered_json ProbeTolvenarIsolationResult::to_ordered() const {
    ordered_json list = ordered_json::array();
    for (const auto& candidate : candidates)
        list.push_back(candidate.to_ordered());
    return ordered_json{
        {"schema", schema},
        {"contract_version", contract_version},
        {"probed_at_ms", probed_at_ms},
        {"host_environment", host_environment},
        {"selected_backend", selected_backend ? ordered_json(*selected_backend) : nullptr},
        {"candidates", std::move(list)},
        {"capabilities", ordered_json(capabilities)},
        {"security", ordered_json(security)},
        {"readiness", ordered_json(readiness)},
        {"integrity", ordered_json(integrity)}};
}

// The order of the checks decides which refusal a document with several faults gets, and the tests
// pin it. Later steps also lean on earlier ones, so moving a check can break a lookup further
// down.
Result<void> validate_isolation_probe_result(const json& document) {
    const json* candidates = find_json_member(document, "candidates");
    if (!candidates || !candidates->is_array())
        return fail("Candidats d'isolation absents.");
    if (candidates->empty() || candidates->size() > 2)
        return fail("Nombre de backends d'isolation incohérent.");
    // Points into `document`, which stays unchanged for the whole call.
    std::vector<const json*> passed;
    for (const auto& candidate : *candidates) {
        // A canary_passed that is the string "true" does not count as a pass; with a backend
        // selected, the count is then 0 instead of 1 and tells_the_truth refuses.
        if (json_bool_is(find_json_member(candidate, "canary_passed"), true))
            passed.push_back(&candidate);
    }
    if (passed.size() > 1)
        return fail("Identité de backend d'isolation invalide.");
    // Has to come before the consistency test below, which dereferences the id of a passed
    // candidate without looking for null. Repeated ids are allowed.
    for (const auto& candidate : *candidates) {
        const json* id = find_json_member(candidate, "id");
        if (!id || !id->is_string() ||
            std::find(kCandidateIds.begin(), kCandidateIds.end(),
                      id->get_ref<const std::string&>()) == kCandidateIds.end())
            return fail("Identité de backend d'isolation invalide.");
    }
    // Null, a missing member or a number all mean that nothing is selected.
    const json* backend = find_json_member(document, "selected_backend");
    const bool selected = backend && backend->is_string();
    // With no passed candidate any_of is false, so a selection without a pass is inconsistent too.
    const bool consistent =
        !selected || std::any_of(passed.begin(), passed.end(), [&](const json* candidate) {
            return *find_json_member(*candidate, "id") == *backend;
        });
    const json* blockers = find_json_pointer(document, "/readiness/blockers");
    if (!blockers || !blockers->is_array())
        return fail("Blocages du préflight d'isolation absents.");
    if (!tells_the_truth(document, selected, passed.size(), consistent, *blockers))
        return fail("Résultat du préflight d'isolation trompeur.");
    // The shape is checked before the comparison, which takes the digest as a string reference and
    // would throw on another type.
    const json* digest = find_json_pointer(document, "/integrity/digest");
    if (!digest || !digest->is_string() || !is_sha256_hex(digest->get<std::string>()))
        return fail("Empreinte du préflight absente.");
    // The integrity member is left out because a digest cannot cover itself. Upper-case digits
    // fail here, as the comparison is exact.
    if (canonical_digest_without(document, {"integrity"}) != digest->get_ref<const std::string&>())
        return fail("Empreinte du préflight incohérente.");
    return {};
}

// A refusal by the validator is passed on as it stands, so the backend is looked at only in a
// document that holds together.
Result<std::string> require_linux_bwrap_native_backend(const json& document) {
    TRY(validate_isolation_probe_result(document));
    const json* backend = find_json_member(document, "selected_backend");
    if (!backend || !backend->is_string())
        return fail("Aucun backend Tolvenar verifie n'est disponible.");
    // A document can be valid and still end here, for instance when it selects "wsl-bwrap".
    if (*backend != kLinuxIsolationBackend)
        return fail("Le backend d'isolation ne correspond pas a WSL.");
    return backend->get<std::string>();
}

} // namespace kelvanor
