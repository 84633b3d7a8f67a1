/*
 * Turns a JSON request for a Codex pilot into a plan, or into the text of the first rule it
 * breaks. from_value decodes the fields without judging their content;
 * check_workstack_arena_request then validates the documents, ties them to each other by id and
 * digest, picks the candidate and checks consent, budget and backend. TRY leaves the function at
 * the first failure, so the order of the steps decides which text a request with several faults
 * gets.
 */
#include "workstack_arena/workstack_arena_request.hpp"

#include "agents/capability_router_records.hpp"
#include "core/json_decode.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "core/unicode_text.hpp"
#include "tolvenar/isolation_probe_result.hpp"
#include "tolvenar/reference_pilot_result.hpp"
#include "tolvenar/tolvenar_experiment.hpp"
#include "workstack/workstack_document.hpp"
#include "workstack_arena/routed_candidate.hpp"
#include "workstack_arena/workstack_arena_receipt.hpp"

#include <algorithm>
#include <initializer_list>

namespace kelvanor {
namespace {

// Compares ids and digests across the three documents, so that a valid plan cannot be combined
// with the routing or compile result of another one. A member absent on both sides counts as
// equal; this function therefore does not prove presence, and the plan and routing are validated
// before it is called.
Result<void> check_pairing(const json& plan, const json& routing, const json& tolvenar) {
    if (!json_is_true(plan, "/readiness/ready") ||
        !json_text_is(plan, "/status", "ready_for_human_review") ||
        !json_text_is(routing, "/routing/status", "proposal_complete") ||
        !json_equal_or_both_absent(find_json_pointer(routing, "/workstack_ref/workstack_id"),
                                   find_json_member(plan, "workstack_id")) ||
        !json_equal_or_both_absent(find_json_pointer(routing, "/workstack_ref/integrity_digest"),
                                   find_json_pointer(plan, "/integrity/digest"))) {
        return fail("Workstack et routage ne forment pas une paire executable.");
    }
    // The compile result must point back at both: at the plan by id and digest, at the routing by
    // digest.
    if (!json_equal_or_both_absent(
            find_json_pointer(tolvenar, "/experiment/workstack_ref/workstack_id"),
            find_json_member(plan, "workstack_id")) ||
        !json_equal_or_both_absent(
            find_json_pointer(tolvenar, "/experiment/workstack_ref/integrity_digest"),
            find_json_pointer(plan, "/integrity/digest")) ||
        !json_equal_or_both_absent(
            find_json_pointer(tolvenar, "/experiment/capability_routing_ref/integrity_digest"),
            find_json_pointer(routing, "/integrity/digest")) ||
        !json_text_is(tolvenar, "/experiment/benchmark/id", "vodavo-dizu-v1")) {
        return fail("Les preuves Workstack, Router et Tolvenar ne correspondent pas.");
    }
    return {};
}

Result<RoutedCandidate> choose_candidate(const json& routing, std::string_view id) {
    auto candidate = find_routed_candidate(routing, id);
    if (!candidate) {
        return fail("Candidat Codex absent du routage signe.");
    }
    // An empty optional differs from all three names and is refused here too. The caller relies on
    // this when it dereferences the environment.
    if (candidate->environment != "wsl_default" && candidate->environment != "linux_native" &&
        candidate->environment != "windows_native") {
        return fail("Environnement Codex non pris en charge.");
    }
    // Must precede the lambda's use, which dereferences the list.
    if (!candidate->capabilities) {
        return fail("Capacites Codex absentes.");
    }
    const auto has = [&](std::string_view capability) {
        return std::find(candidate->capabilities->begin(), candidate->capabilities->end(),
                         capability) != candidate->capabilities->end();
    };
    // All conditions must hold together, with exact text; a candidate with "code" and "tests" but
    // no "repository_edit" is refused.
    if (!candidate->available || candidate->provider != "openai" ||
        candidate->kind != "official_cli" || candidate->executable != "codex" || !has("code") ||
        !has("repository_edit") || !has("tests")) {
        return fail("Le candidat choisi n'est pas un Codex CLI compatible.");
    }
    return std::move(*candidate);
}

Result<void> check_codex_solo_stack(const json& tolvenar, std::string_view id) {
    const json* stack = find_json_element_with(
        find_json_pointer(tolvenar, "/experiment/candidate_stacks"), "key", "codex-solo");
    if (stack == nullptr) {
        return fail("La stack Codex Solo est absente de Tolvenar.");
    }
    const json* worker =
        find_json_element_with(find_json_member(*stack, "bindings"), "role", "worker");
    // Must be present and be the boolean false. A missing member, or a 0, is not read as "not
    // started".
    const json* execution_started = find_json_member(*stack, "execution_started");
    const bool not_started = execution_started != nullptr && execution_started->is_boolean() &&
                             !execution_started->get<bool>();
    // The test for a null worker stands before the last condition, which dereferences it.
    if (!json_is_true(*stack, "/available") || !not_started || worker == nullptr ||
        !json_text_is(*worker, "/candidate/candidate_id", id)) {
        return fail("La stack Codex Solo ne correspond pas au candidat choisi.");
    }
    return {};
}

// The limit counts Unicode scalars, not bytes, so a label with accents is not cut inside a
// character. The result is an own copy, independent of the candidate record.
std::string text_cut(std::string_view text, std::size_t max_scalars) {
    return std::string(first_scalars(text, max_scalars));
}

} // namespace

Result<RunWorkstackArenaCodexPilotRequest>
RunWorkstackArenaCodexPilotRequest::from_value(const json& value) {
    // The 9 matches the fields read below at indexes 0 to 8; a new field has to change the count
    // and take the next index.
    auto reader = TRY(RecordReader::open(value, "RunWorkstackArenaCodexPilotRequest", 9));
    RunWorkstackArenaCodexPilotRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.workstack = TRY(reader.required<json>(1, "workstack"));
    request.capability_routing = TRY(reader.required<json>(2, "capability_routing"));
    request.tolvenar_result = TRY(reader.required<json>(3, "tolvenar_result"));
    request.reference_pilot_result = TRY(reader.required<json>(4, "reference_pilot_result"));
    request.isolation_result = TRY(reader.required<json>(5, "isolation_result"));
    request.candidate_id = TRY(reader.required<std::string>(6, "candidate_id"));
    request.consent = TRY(reader.required<json>(7, "consent"));
    request.budget = TRY(reader.required<json>(8, "budget"));
    return request;
}

Result<WorkstackArenaPilotPlan>
check_workstack_arena_request(const RunWorkstackArenaCodexPilotRequest& request) {
    if (request.schema != "kelvanor.workstack_arena_run_request.v1") {
        return fail("Contrat Workstack Arena invalide.");
    }
    TRY(validate_workstack_document(request.workstack));
    TRY(validate_capability_router_result(request.capability_routing));
    TRY(check_pairing(request.workstack, request.capability_routing, request.tolvenar_result));

    WorkstackArenaPilotPlan plan;
    // Trimming happens here because the id check refuses outer spaces. From here on the trimmed id
    // is used, so " codex-cli:0.42" in the request needs a consent that names "codex-cli:0.42"
    // without the space.
    plan.candidate_id = std::string(trim_white_space(request.candidate_id));
    if (!is_codex_candidate_id(plan.candidate_id)) {
        return fail("Identifiant Codex Workstack Arena invalide.");
    }
    TRY(validate_tolvenar_compile_result(request.tolvenar_result));
    // The id's form alone is not enough: the candidate must be in the routing, and the next check
    // requires the codex-solo worker to be the same one.
    const RoutedCandidate candidate =
        TRY(choose_candidate(request.capability_routing, plan.candidate_id));
    TRY(check_codex_solo_stack(request.tolvenar_result, plan.candidate_id));

    plan.label = candidate.label ? text_cut(*candidate.label, 120) : "Codex CLI";
    plan.environment = *candidate.environment;
    if (candidate.version) {
        plan.version = text_cut(*candidate.version, 64);
    }
    // Checked against the trimmed id, so a consent given for another tool cannot be used for this
    // run.
    TRY(check_workstack_arena_consent(request.consent, plan.candidate_id));
    plan.max_duration_seconds = TRY(check_workstack_arena_budget(request.budget));
    TRY(validate_tolvenar_reference_pilot_result(request.reference_pilot_result));
    plan.backend = TRY(require_linux_bwrap_native_backend(request.isolation_result));
    // The reference pilot must have run on the backend that the isolation result yields; otherwise
    // the two runs would not share the same conditions.
    if (!json_text_is(request.reference_pilot_result, "/selected_backend", plan.backend)) {
        return fail("Le pilote et Workstack Arena utilisent des backends differents.");
    }
    return plan;
}

} // namespace kelvanor
