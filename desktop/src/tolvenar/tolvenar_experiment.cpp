/*
 * Compiles a benchmark experiment as a JSON record that describes the runs without starting them,
 * and checks such records again from their own contents. A request is parsed, its plan and routing
 * are matched, its choices are normalised, and then the protocol, the stacks and the readiness are
 * built in that order, because each needs the one before. The experiment is sealed first, then
 * wrapped in a result that is sealed in turn and put through the validator before it is returned.
 * The validator works out digests and readiness anew instead of relying on the values the record
 * states.
 */
#include "tolvenar/tolvenar_experiment.hpp"

#include "agents/capability_router_records.hpp"
#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/plain_text.hpp"
#include "tolvenar/candidate_ids.hpp"
#include "tolvenar/hidden_suite.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_checks.hpp"
#include "tolvenar/tolvenar_integrity.hpp"
#include "tolvenar/tolvenar_protocol.hpp"
#include "tolvenar/tolvenar_stacks.hpp"
#include "workstack/workstack_document.hpp"

#include <algorithm>

namespace kelvanor {
namespace {

// The type of the expected value picks the test. A pointer that leads nowhere gives null, which
// fails a boolean or a string row, so a missing flag is not taken for false. The bounds for a
// number are 0 and 0 whatever number the row holds, so numeric rows can express zero and nothing
// else.
bool all_hold(const json& document, std::initializer_list<std::pair<const char*, json>> rows) {
    for (const auto& [pointer, expected] : rows) {
        const json& value = json_at_or_null(document, pointer);
        if (expected.is_boolean() && !(value.is_boolean() && value == expected))
            return false;
        if (expected.is_string() && !json_string_is(&value, expected.get<std::string>()))
            return false;
        if (expected.is_number() && !json_count_within(&value, 0, 0))
            return false;
    }
    return true;
}

} // namespace

// Each field is read by its position as well as its name, and open is told the total of 8, so a
// new field needs both a fresh index and a new total. The first field that fails ends the parse
// with its error.
Result<CompileTolvenarRequest> CompileTolvenarRequest::from_value(const json& value) {
    auto reader = TRY(RecordReader::open(value, "CompileTolvenarRequest", 8));
    CompileTolvenarRequest request;
    request.schema = TRY(reader.required<std::string>(0, "schema"));
    request.benchmark_id = TRY(reader.required<std::string>(1, "benchmark_id"));
    request.workstack = TRY(reader.required<json>(2, "workstack"));
    request.capability_routing = TRY(reader.required<json>(3, "capability_routing"));
    request.claim_level = TRY(reader.optional<std::string>(4, "claim_level"));
    request.seed_count = TRY(reader.optional<std::uint64_t>(5, "seed_count"));
    request.candidate_stacks =
        TRY(reader.optional<std::vector<std::string>>(6, "candidate_stacks"));
    request.ollama_candidate_id = TRY(reader.optional<std::string>(7, "ollama_candidate_id"));
    return request;
}

namespace {

// The plan the routing was made for, as both name it.
struct PlanReference {
    // Both are copies, so they stay valid apart from the request and can be placed in the
    // experiment and in its id.
    json workstack_id;
    json workstack_digest;
};

// Checks the request's own contract first, then each document by itself, and compares the two
// last, so the comparison works on documents that have passed their validators.
Result<PlanReference> referenced_plan(const CompileTolvenarRequest& request) {
    if (request.schema != kTolvenarCompileRequestSchema ||
        request.benchmark_id != kTolvenarBenchmarkId)
        return fail("Contrat de compilation Tolvenar invalide.");
    const json& plan = request.workstack;
    const json& routing = request.capability_routing;
    TRY(validate_workstack_document(plan));
    TRY(validate_capability_router_result(routing));
    const json& workstack_id = json_at_or_null(plan, "/workstack_id");
    if (!workstack_id.is_string())
        return fail("Identifiant Workstack absent.");
    const json& workstack_digest = json_at_or_null(plan, "/integrity/digest");
    if (!workstack_digest.is_string())
        return fail("Empreinte Workstack absente.");
    // The id alone is not enough: a routing made for an earlier state of the same plan has the
    // same workstack_id but another digest, and is refused here.
    if (!json_text_is(routing, "/workstack_ref/workstack_id", workstack_id.get<std::string>()) ||
        !json_text_is(routing, "/workstack_ref/integrity_digest",
                      workstack_digest.get<std::string>()))
        return fail("Capability Router et Workstack ne referencent pas le meme plan.");
    return PlanReference{workstack_id, workstack_digest};
}

// What the request chooses, normalised.
struct ExperimentChoices {
    std::string claim;
    bool scientific = false;
    std::vector<std::string> keys;
    // Set exactly when the "ollama-local" stack is among the keys.
    std::optional<std::string> ollama_id;
    std::uint64_t seed_count = 3;
};

// Defaults are filled in and white space is trimmed here, so later steps, the experiment's id
// among them, work from these values and not from the raw request.
Result<ExperimentChoices> experiment_choices(const CompileTolvenarRequest& request) {
    ExperimentChoices out;
    out.claim = std::string(trim_white_space(request.claim_level.value_or("exploratory")));
    if (out.claim != "exploratory" && out.claim != "scientific")
        return fail("Niveau de preuve Tolvenar inconnu.");
    out.scientific = out.claim == "scientific";
    out.keys = TRY(normalized_tolvenar_stacks(request.candidate_stacks));
    // An id made of white space alone counts as not given, so it does not trip the rule below
    // about an id without its stack.
    if (request.ollama_candidate_id) {
        std::string trimmed(trim_white_space(*request.ollama_candidate_id));
        if (!trimmed.empty())
            out.ollama_id = std::move(trimmed);
    }
    // The local stack and its candidate id need each other. The stack without a valid id fails,
    // and so does an id without the stack, which would otherwise be dropped without a word.
    if (std::ranges::find(out.keys, "ollama-local") != out.keys.end()) {
        if (!out.ollama_id || !is_ollama_candidate_id(*out.ollama_id))
            return fail("Candidat Ollama Tolvenar absent ou invalide.");
    } else if (out.ollama_id) {
        return fail("Candidat Ollama fourni sans stack locale.");
    }
    // An absent count means 3, while an explicit 0 or 4 is refused. One or two seeds are accepted
    // here even for a scientific claim; the shortfall shows up later as a readiness blocker, not
    // as an error.
    out.seed_count = request.seed_count.value_or(3);
    if (out.seed_count < 1 || out.seed_count > 3)
        return fail("Nombre de seeds Tolvenar invalide.");
    return out;
}

// The experiment's readiness section: what holds, and what blocks the
// claim chosen.
json experiment_readiness(const CompileTolvenarRequest& request, const json& benchmark,
                          const json& protocol, const json& stacks, bool scientific) {
    // Readiness problems are reported, not returned as errors, so an experiment that cannot run
    // yet still compiles and lists what it waits for. The const lookups below require that each
    // stack has "available" and that the protocol has "seeds".
    const bool workstack_ready = json_is_true(request.workstack, "/readiness/ready");
    const bool routing_complete =
        json_text_is(request.capability_routing, "/routing/status", "proposal_complete");
    const bool enough_stacks = stacks.size() >= 2;
    // This is true for an empty list as well; it is the separate count of at least two that keeps
    // an experiment without stacks from being ready.
    const bool all_available = std::ranges::all_of(
        stacks, [](const json& stack) { return json_bool_is(&stack["available"], true); });
    const bool starter_sealed = json_text_is(benchmark, "/starter/status", "sealed");
    // A status of "locally_sealed" does not count, and neither does "sealed" without a SHA-256
    // digest beside it.
    const bool suite_sealed =
        json_text_is(protocol, "/hidden_suite/status", "sealed") &&
        json_is_sha256_hex(find_json_pointer(protocol, "/hidden_suite/digest"));
    const bool seeds_enough = protocol["seeds"].size() >= 3;
    // A missing or non-text status is treated as "not_provisioned", which selects the matching
    // blocker and warning below.
    const json& status_value = json_at_or_null(protocol, "/hidden_suite/status");
    const std::string suite_status =
        status_value.is_string() ? status_value.get<std::string>() : "not_provisioned";
    std::vector<std::string> blockers;
    if (!workstack_ready)
        blockers.emplace_back("workstack_not_ready");
    if (!routing_complete)
        blockers.emplace_back("capability_routing_incomplete");
    if (!enough_stacks)
        blockers.emplace_back("at_least_two_stacks_required");
    if (!all_available)
        blockers.emplace_back("selected_stack_unavailable");
    if (!starter_sealed)
        blockers.emplace_back("starter_not_sealed");
    // The suite and the seeds block the scientific claim alone. An exploratory experiment with the
    // same gaps gets no blocker for them, and for the suite it gets the warning further down.
    if (scientific && !suite_sealed)
        blockers.emplace_back(suite_status == "locally_sealed" ? "hidden_suite_not_isolated"
                                                               : "hidden_suite_not_provisioned");
    if (scientific && !seeds_enough)
        blockers.emplace_back("three_seeds_required_for_scientific_claim");
    // Take two available stacks, a ready plan, a complete routing, a sealed starter, three seeds
    // and a suite that is "locally_sealed". protocol_ready is true and scientific_ready false.
    // With an exploratory claim selected_claim_ready is true; with a scientific one it is false
    // and "hidden_suite_not_isolated" is the blocker.
    const bool protocol_ready =
        workstack_ready && routing_complete && enough_stacks && all_available && starter_sealed;
    const bool scientific_ready = protocol_ready && suite_sealed && seeds_enough;
    json warnings = json::array();
    // Added whatever the claim, so for a scientific claim an unsealed suite appears both as a
    // blocker and as a warning.
    if (!suite_sealed)
        warnings.push_back(suite_status == "locally_sealed"
                               ? "local_hidden_suite_not_worker_isolated"
                               : "scientific_claim_unavailable_until_hidden_suite_is_sealed");
    return {{"protocol_ready", protocol_ready},
            {"exploratory_ready", protocol_ready},
            {"scientific_ready", scientific_ready},
            {"selected_claim_ready", scientific ? scientific_ready : protocol_ready},
            {"blockers", json(blockers)},
            {"warnings", std::move(warnings)}};
}

// The experiment's id, from what makes two experiments the same one.
std::string experiment_id(const std::string& benchmark_sha256, const PlanReference& plan,
                          const json& routing, const ExperimentChoices& chosen,
                          const json& protocol) {
    // The creation time is left out on purpose of the identity: compiling the same inputs twice
    // gives the same id. Sealing another hidden suite, changing the seeds or editing the plan
    // changes a digest or a value here, and so the id. Adding or renaming a row changes the id of
    // every experiment.
    const json identity = {
        {"benchmark_sha256", benchmark_sha256},
        {"workstack_sha256", plan.workstack_digest},
        {"router_sha256", json_copy_or_null(routing, "/integrity/digest")},
        {"claim_level", chosen.claim},
        {"candidate_stack_keys", json(chosen.keys)},
        {"ollama_candidate_id", chosen.ollama_id ? json(*chosen.ollama_id) : json(nullptr)},
        {"seeds", protocol["seeds"]},
        {"hidden_suite_digest", json_copy_or_null(protocol, "/hidden_suite/digest")},
    };
    // Keeps the first 24 characters of the digest, so the id is 27 characters long with its
    // prefix.
    return "tv-" + canonical_document_digest(identity).substr(0, 24);
}

} // namespace

// The time comes in as a plain number, so the caller decides the clock and tests can fix it. Any
// failing step returns its error and no partial experiment.
Result<json> build_tolvenar_experiment(const CompileTolvenarRequest& request,
                                       const std::optional<json>& receipt, std::uint64_t now_ms) {
    const PlanReference plan = TRY(referenced_plan(request));
    const json& routing = request.capability_routing;
    const json benchmark = TRY(check_tolvenar_benchmark_contract(kTolvenarBenchmarkText));
    const std::string benchmark_sha256 = canonical_document_digest(benchmark);
    const ExperimentChoices chosen = TRY(experiment_choices(request));

    json hidden_suite = TRY(tolvenar_hidden_suite_summary(benchmark, receipt));
    // The hidden suite's summary becomes part of the protocol before the digest is taken, so the
    // digest covers it too.
    json protocol = build_tolvenar_protocol_snapshot(benchmark, benchmark_sha256, chosen.seed_count,
                                                     std::move(hidden_suite));
    // The protocol must not change after this line: the stacks carry this digest, and the
    // validator computes it again from the protocol and compares.
    const std::string protocol_digest = canonical_document_digest(protocol);
    json stacks = json::array();
    for (auto& entry :
         build_candidate_stack_entries(chosen.keys, routing, protocol_digest, chosen.ollama_id))
        stacks.push_back(std::move(entry));
    // Has to run before the literal below, which moves the protocol and the stacks away.
    json readiness = experiment_readiness(request, benchmark, protocol, stacks, chosen.scientific);

    // Rows are evaluated from top to bottom, and experiment_id reads the protocol, so its row must
    // stay above the one that moves the protocol out. The fixed false and zero values state that
    // nothing has run or been measured yet; validate_tolvenar_compile_result insists on most of
    // them, so changing one here can make the compile fail.
    json experiment = {
        {"schema", kTolvenarExperimentSchema},
        {"contract_version", kTolvenarContractVersion},
        {"experiment_id", experiment_id(benchmark_sha256, plan, routing, chosen, protocol)},
        {"created_at_ms", now_ms},
        {"benchmark",
         {{"id", kTolvenarBenchmarkId},
          {"version", json_copy_or_null(benchmark, "/version")},
          {"spec_sha256", benchmark_sha256},
          {"track", json_copy_or_null(benchmark, "/track")},
          {"public_task_included", false}}},
        {"workstack_ref",
         {{"workstack_id", plan.workstack_id},
          {"integrity_digest", plan.workstack_digest},
          {"ready", json_is_true(request.workstack, "/readiness/ready")}}},
        {"capability_routing_ref",
         {{"integrity_digest", json_copy_or_null(routing, "/integrity/digest")},
          {"status", json_copy_or_null(routing, "/routing/status")}}},
        {"claim_level", chosen.claim},
        {"protocol", std::move(protocol)},
        {"protocol_digest", protocol_digest},
        {"candidate_stacks", std::move(stacks)},
        {"readiness", std::move(readiness)},
        {"measurements",
         {{"runs_recorded", 0},
          {"dimensions_measured", json::array()},
          {"scores_computed", false},
          {"dimension_podiums_computed", false},
          {"pareto_frontier_computed", false},
          {"winner_declared", false},
          {"cost_status", "not_measured_not_zero"}}},
        {"fairness",
         {{"same_protocol_digest_for_every_stack", true},
          {"fresh_workspace_per_run_required", true},
          {"independent_evaluator_required", true},
          {"human_help_must_be_logged", true},
          {"rules_or_tests_modified", false}}},
        {"execution",
         {{"started", false},
          {"agents_started", false},
          {"worktrees_created", false},
          {"repository_modified", false},
          {"api_spend_eur", 0}}},
        {"privacy",
         {{"raw_workstack_included", false},
          {"raw_task_context_included", false},
          {"credentials_included", false},
          {"hidden_test_contents_included", false}}},
    };
    // Comes once all members are in place. The experiment then goes into the result unchanged,
    // where its integrity is checked apart from the result's own.
    TRY(attach_tolvenar_integrity(experiment));
    return experiment;
}

// The clock is read twice, once for the experiment and once for the result, so created_at_ms and
// generated_at_ms can differ.
Result<ordered_json> compile_tolvenar_experiment(const CompileTolvenarRequest& request,
                                                 const std::optional<json>& receipt,
                                                 const std::function<std::uint64_t()>& now_ms) {
    json experiment = TRY(build_tolvenar_experiment(request, receipt, now_ms()));
    json result = {
        {"schema", kTolvenarCompileResultSchema},
        {"contract_version", kTolvenarContractVersion},
        {"compiler", "kelvanor-tolvenar-v0"},
        {"generated_at_ms", now_ms()},
        {"prepare_only", true},
        {"execution_started", false},
        {"agents_started", false},
        {"worktrees_created", false},
        {"repository_modified", false},
        {"network_called", false},
        {"api_spend_eur", 0},
        {"experiment", std::move(experiment)},
        {"policy",
         {{"compile_protocol_only", true},
          {"start_agents", false},
          {"create_worktrees", false},
          {"modify_repository", false},
          {"write_board", false},
          {"spend_api_credit", false},
          {"publish", false},
          {"merge", false},
          {"human_approval_required_before_execution", true}}},
        {"privacy",
         {{"raw_workstack_returned", false},
          {"raw_task_context_returned", false},
          {"credentials_read", false},
          {"hidden_test_contents_returned", false},
          {"persisted", false}}},
    };
    // The experiment inside already has its own integrity at this point, so the result is sealed
    // around a finished document. The validator checks both, which is why this comes before it.
    TRY(attach_tolvenar_integrity(result));
    // Puts the compiler's own output through the full check, so a builder and a validator that
    // drift apart cause an error here instead of a bad reply.
    TRY(validate_tolvenar_compile_result(result));
    // The reply keeps the record's declared member order; nested objects
    // keep the byte order of the dynamic JSON they came from.
    ordered_json reply;
    // This list decides what is sent: a member added to the result but not named here is left out
    // of the reply, and a name the result lacks would come out as null. It holds the members built
    // above plus "integrity".
    for (const char* key :
         {"schema", "contract_version", "compiler", "generated_at_ms", "prepare_only",
          "execution_started", "agents_started", "worktrees_created", "repository_modified",
          "network_called", "api_spend_eur", "experiment", "policy", "privacy", "integrity"})
        reply[key] = ordered_json(result[key]);
    return reply;
}

namespace {

// Each stack bound to the one protocol, named once, not started.
Result<void> check_stacks_fair(const json& stacks, const std::string& protocol_digest) {
    // The later checks rely on this one for a non-empty array whose entries each have a known text
    // key. A single stack is accepted, as the need for two belongs to readiness and not to
    // fairness.
    if (!stacks.is_array())
        return fail("Stacks Tolvenar absentes.");
    if (stacks.empty() || stacks.size() > 4)
        return fail("Equite des stacks Tolvenar invalide.");
    std::vector<std::string> seen;
    for (const json& s : stacks) {
        const json& key = json_at_or_null(s, "/key");
        // The order of the tests matters: key.is_string() stands before the calls that read the
        // key as text, which would throw on another type. The search through the keys already seen
        // refuses a stack listed twice.
        const bool fair = json_text_is(s, "/protocol_digest", protocol_digest) &&
                          json_is_false(s, "/execution_started") &&
                          json_is_false(s, "/scores_computed") && key.is_string() &&
                          is_tolvenar_stack_key(key.get<std::string>()) &&
                          std::ranges::find(seen, key.get<std::string>()) == seen.end();
        if (!fair)
            return fail("Equite des stacks Tolvenar invalide.");
        seen.push_back(key.get<std::string>());
    }
    return {};
}

// A stack is available exactly when nothing blocks it, and each of its
// bindings names a safe candidate, not started.
Result<void> check_stack_bindings(const json& stacks) {
    // Must run after check_stacks_fair, since the key is read below without a test of its own.
    for (const json& s : stacks) {
        const bool available = json_is_true(s, "/available");
        const json& blockers = json_at_or_null(s, "/blockers");
        if (!blockers.is_array())
            return fail("Blocages de stack Tolvenar absents.");
        const json& bindings = json_at_or_null(s, "/bindings");
        if (!bindings.is_array())
            return fail("Affectations de stack Tolvenar absentes.");
        // Both mismatches fail: a stack marked available with a blocker listed, and one marked
        // unavailable with none. A stack without bindings fails in either state.
        bool coherent = available == blockers.empty() && !bindings.empty();
        for (const json& binding : bindings) {
            const json& id = json_at_or_null(binding, "/candidate/candidate_id");
            // A missing candidate id is tolerated while the stack is unavailable, but an available
            // stack needs one in every binding. An id that is present must be safe in both cases.
            // Once one binding fails, coherent stays false for the rest of the loop.
            coherent = coherent && json_is_false(binding, "/execution_started") &&
                       (!id.is_string() || is_safe_candidate_id(id.get<std::string>())) &&
                       (!available || id.is_string());
        }
        if (!coherent)
            return fail("Affectations de stack Tolvenar incoherentes.");
        // Passes availability along with the key and the bindings, so the check of the roles can
        // take it into account.
        TRY(validate_tolvenar_stack_roles(s["key"].get<std::string>(), bindings, available));
    }
    return {};
}

// The readiness the experiment claims is the one its plan, routing,
// stacks and protocol justify.
Result<void> check_claimed_readiness(const json& e, const json& p, const json& stacks) {
    // Readiness is worked out again from the record's own references, and the stated flags must
    // equal it. Claiming too little fails just like claiming too much.
    const json& claim = json_at_or_null(e, "/claim_level");
    if (!claim.is_string())
        return fail("Niveau de preuve Tolvenar absent.");
    if (!json_string_is(&claim, "exploratory") && !json_string_is(&claim, "scientific"))
        return fail("Niveau de preuve Tolvenar invalide.");
    // Takes the plan's and the routing's state from the references copied into the experiment,
    // because the original documents are not at hand here.
    const bool routing_basis =
        json_is_true(e, "/workstack_ref/ready") &&
        json_text_is(e, "/capability_routing_ref/status", "proposal_complete") &&
        stacks.size() >= 2 &&
        std::ranges::all_of(stacks, [](const json& s) { return json_is_true(s, "/available"); });
    // Builds on the routing basis, so a scientific claim cannot hold where an exploratory one
    // fails. The seeds must be an array before they are counted, since size() also gives a number
    // for other JSON types.
    const bool scientific_basis =
        routing_basis && json_text_is(p, "/hidden_suite/status", "sealed") &&
        json_is_sha256_hex(find_json_pointer(p, "/hidden_suite/digest")) &&
        json_at_or_null(p, "/seeds").is_array() && json_at_or_null(p, "/seeds").size() >= 3;
    const auto claimed = [&](const char* pointer) { return json_is_true(e, pointer); };
    // The claim has been limited to two values above, so whatever is not scientific is exploratory
    // here.
    const bool selected_basis =
        json_string_is(&claim, "scientific") ? scientific_basis : routing_basis;
    if (claimed("/readiness/protocol_ready") != routing_basis ||
        claimed("/readiness/exploratory_ready") != routing_basis ||
        claimed("/readiness/scientific_ready") != scientific_basis ||
        claimed("/readiness/selected_claim_ready") != selected_basis)
        return fail("Readiness scientifique Tolvenar injustifiee.");
    return {};
}

} // namespace

// Goes from the envelope inwards: first the result's flags, then the experiment, its protocol, its
// stacks and its readiness, then the policy, and the integrity last. The first check that fails
// decides the message, so altered contents are mostly reported by what is wrong with them and not
// as a broken digest.
Result<void> validate_tolvenar_compile_result(const json& r) {
    if (!all_hold(r, {{"/schema", kTolvenarCompileResultSchema},
                      {"/prepare_only", true},
                      {"/execution_started", false},
                      {"/agents_started", false},
                      {"/worktrees_created", false},
                      {"/repository_modified", false},
                      {"/network_called", false},
                      {"/api_spend_eur", 0}}))
        return fail("Contrat Tolvenar non conforme au preflight.");
    // The presence test is needed because the const lookup below may not be used on a missing key;
    // the protocol gets the same treatment further down.
    if (!r.contains("experiment"))
        return fail("Experience Tolvenar absente.");
    const json& e = r["experiment"];
    // These rows hold the experiment to a plan that has not run: no run recorded, no score, no
    // winner, no spending and no private content. Each must be present with exactly this value.
    if (!all_hold(e, {{"/schema", kTolvenarExperimentSchema},
                      {"/execution/started", false},
                      {"/execution/agents_started", false},
                      {"/execution/worktrees_created", false},
                      {"/execution/repository_modified", false},
                      {"/execution/api_spend_eur", 0},
                      {"/measurements/scores_computed", false},
                      {"/measurements/winner_declared", false},
                      {"/measurements/dimension_podiums_computed", false},
                      {"/measurements/pareto_frontier_computed", false},
                      {"/measurements/runs_recorded", 0},
                      {"/privacy/hidden_test_contents_included", false},
                      {"/privacy/raw_workstack_included", false},
                      {"/privacy/raw_task_context_included", false},
                      {"/privacy/credentials_included", false}}))
        return fail("Experience Tolvenar executable ou trompeuse.");
    // Besides its form, this settles that the digest is text, which the reads as std::string below
    // depend on.
    const json& protocol_digest = json_at_or_null(e, "/protocol_digest");
    if (!json_is_sha256_hex(&protocol_digest))
        return fail("Empreinte de protocole Tolvenar absente.");
    if (!e.contains("protocol"))
        return fail("Protocole Tolvenar absent.");
    const json& p = e["protocol"];
    TRY(validate_tolvenar_protocol_snapshot(p));
    // Ties the stated digest to the protocol really enclosed. If the seeds are edited and the
    // digest is left alone, the two differ here; if both are changed, the stacks still name the
    // former digest and fail in check_stacks_fair.
    if (canonical_document_digest(p) != protocol_digest.get<std::string>())
        return fail("Empreinte de protocole Tolvenar incoherente.");
    if (!all_hold(e, {{"/benchmark/id", kTolvenarBenchmarkId},
                      {"/benchmark/public_task_included", false},
                      {"/fairness/same_protocol_digest_for_every_stack", true},
                      {"/fairness/fresh_workspace_per_run_required", true},
                      {"/fairness/independent_evaluator_required", true},
                      {"/fairness/human_help_must_be_logged", true},
                      {"/fairness/rules_or_tests_modified", false},
                      {"/measurements/cost_status", "not_measured_not_zero"}}) ||
        !json_is_sha256_hex(find_json_pointer(e, "/benchmark/spec_sha256")))
        return fail("Equite ou verite de mesure Tolvenar invalide.");
    // A missing list arrives as null and is refused by the first of the three checks. Their order
    // is fixed, as the second and third assume what the first has established about the stacks.
    const json& stacks = json_at_or_null(e, "/candidate_stacks");
    TRY(check_stacks_fair(stacks, protocol_digest.get<std::string>()));
    TRY(check_stack_bindings(stacks));
    TRY(check_claimed_readiness(e, p, stacks));
    // A permission left out fails like one set to true, so the policy has to spell out each
    // refusal.
    if (!all_hold(r, {{"/policy/start_agents", false},
                      {"/policy/create_worktrees", false},
                      {"/policy/modify_repository", false},
                      {"/policy/write_board", false},
                      {"/policy/spend_api_credit", false},
                      {"/policy/publish", false},
                      {"/policy/merge", false}}))
        return fail("Politique Tolvenar non conforme.");
    // Here the approval and protocol-only rows must be true, while the privacy rows must be false.
    if (!all_hold(r, {{"/policy/compile_protocol_only", true},
                      {"/policy/human_approval_required_before_execution", true},
                      {"/privacy/raw_workstack_returned", false},
                      {"/privacy/raw_task_context_returned", false},
                      {"/privacy/credentials_read", false},
                      {"/privacy/hidden_test_contents_returned", false}}))
        return fail("Gate humaine ou confidentialite Tolvenar invalide.");
    // The experiment and the result each carry an integrity record, so a change inside the
    // experiment has to agree with both.
    TRY(check_tolvenar_integrity(e, "de l'experience Tolvenar"));
    TRY(check_tolvenar_integrity(r, "du resultat Tolvenar"));
    return {};
}

} // namespace kelvanor
