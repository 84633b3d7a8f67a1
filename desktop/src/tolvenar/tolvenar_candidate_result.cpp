/*
 * Builds, seals and checks the document that records a successful candidate run.
 * assemble_candidate_result combines the run's measured parts with fixed statements,
 * seal_candidate_result then adds the integrity section over the finished content, and the
 * validator reads a whole document back, stopping at the first rule that fails. A change made
 * after sealing breaks the digest, so sealing comes last. Assembly and validation share the
 * constant lists below, while other fixed values stand in both places and must be changed
 * together.
 */
#include "tolvenar/tolvenar_candidate_result.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/sha256.hpp"
#include "core/unicode_text.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "tolvenar/evaluators/tolvenar_holdout_proof.hpp"
#include "tolvenar/tolvenar_checks.hpp"

#include <array>
#include <set>

namespace kelvanor {

namespace {

// The ledger carries this document back from the page, so its digest is
// taken in the page's number form.
constexpr FloatForm kResultForm = FloatForm::ecmascript;

// Written into each assembled document and demanded back by check_readiness as the exact set.
// Adding or renaming an entry therefore makes documents sealed with the old list fail validation.
constexpr std::array<std::string_view, 4> kBlockers = {
    "peer_candidates_not_run",
    "local_energy_not_measured",
    "hidden_check_families_public_in_source",
    "same_user_vault_isolation_not_enforced",
};

// Security members that must be false. Together with the 6 in kSecurityTrue these 11 names have to
// make up exactly the 17 fields listed in check_security; a name added to one place only makes
// freshly assembled documents fail.
constexpr std::array<std::string_view, 11> kSecurityFalse = {
    "candidate_filesystem_context_supplied",
    "candidate_tool_access",
    "external_network_requested",
    "source_repository_mounted",
    "hidden_suite_mounted",
    "hidden_seed_material_available_before_submission",
    "hidden_observations_returned",
    "credentials_read_by_kelvanor",
    "raw_model_output_returned",
    "raw_model_output_persisted",
    "paths_returned",
};

constexpr std::array<std::string_view, 6> kSecurityTrue = {
    "candidate_received_public_prompt_only",
    "loopback_ollama_requested",
    "hidden_seed_runtime_inputs_used",
    "generated_code_executed",
    "evaluator_process_isolated",
    "temporary_workspace_removed",
};

// Statements that must be true. With scientific_eligible, winner_declared and blockers they form
// the eight fields of the readiness section.
constexpr std::array<std::string_view, 5> kReadinessTrue = {
    "candidate_generation_verified",      "candidate_submission_structure_verified",
    "visible_browser_execution_verified", "gameplay_verified",
    "hidden_evaluator_verified",
};

// A missing member is passed on as JSON null, so the exact field check reports it under its label
// and no null pointer is followed. The name is put into a JSON pointer unescaped, so it must not
// contain "/" or "~".
Result<void> require_fields(const json& document, std::string_view member,
                            const std::vector<std::string_view>& names, std::string_view label) {
    const json* value = find_json_pointer(document, "/" + std::string(member));
    return require_exact_object_fields(value ? *value : json(), names, label);
}

// Turns one condition into a Result that can be returned or given to TRY. A whole group of
// conditions usually shares one text, so the error names the section at fault and not the member.
Result<void> rule(bool holds, std::string_view text) {
    if (!holds)
        return fail(std::string(text));
    return {};
}

Result<void> check_identity(const json& d) {
    const auto backend = json_optional_text(find_json_pointer(d, "/selected_backend"));
    // The backend is an optional text: when the member is missing it equals neither allowed name,
    // so absence fails the same way as a wrong value. The schema, version, benchmark id and track
    // must match what assemble_candidate_result writes.
    return rule(
        json_text_is(d, "/schema", kCandidateResultSchema) &&
            json_text_is(d, "/contract_version", "2026-07-15") &&
            is_prefixed_slug_id(json_optional_text(find_json_pointer(d, "/run_id")), "tvo-") &&
            json_text_is(d, "/benchmark/id", "vodavo-dizu-v1") &&
            json_text_is(d, "/benchmark/track", "local_model_hidden_holdout_candidate") &&
            (backend == "wsl-bwrap" || backend == "linux-bwrap-native"),
        "Identite du resultat candidat Ollama invalide.");
}

Result<void> check_references(const json& d) {
    const auto host = json_optional_text(find_json_pointer(d, "/host_environment"));
    // Equal bounds demand an exact number: five private checks, against 3 to 16 hidden seeds.
    // Digests are tested for their form only, so this says that a well-formed reference is present
    // and not that it leads to an existing batch, pilot or suite. Assembly copies the stack key as
    // given, so a value other than "ollama-local" is caught only here.
    return rule(
        json_text_is(d, "/batch_ref/stack_key", "ollama-local") &&
            is_prefixed_slug_id(json_optional_text(find_json_pointer(d, "/batch_ref/batch_id")),
                                "tvsb-") &&
            json_is_sha256_hex(find_json_pointer(d, "/batch_ref/experiment_digest")) &&
            json_is_sha256_hex(find_json_pointer(d, "/batch_ref/protocol_digest")) &&
            json_is_sha256_hex(find_json_pointer(d, "/batch_ref/public_seed_sha256")) &&
            is_prefixed_slug_id(
                json_optional_text(find_json_pointer(d, "/reference_pilot_ref/pilot_id")),
                "tvp-") &&
            json_is_sha256_hex(find_json_pointer(d, "/reference_pilot_ref/integrity_digest")) &&
            (host == "linux" || host == "windows") &&
            is_prefixed_slug_id(
                json_optional_text(find_json_pointer(d, "/hidden_suite_ref/suite_id")), "hs-") &&
            json_is_sha256_hex(find_json_pointer(d, "/hidden_suite_ref/suite_digest")) &&
            json_is_sha256_hex(find_json_pointer(d, "/hidden_suite_ref/receipt_digest")) &&
            json_count_within(find_json_pointer(d, "/hidden_suite_ref/hidden_seeds_total"), 3,
                              16) &&
            json_count_within(find_json_pointer(d, "/hidden_suite_ref/private_checks_total"), 5,
                              5) &&
            json_is_false(d, "/hidden_suite_ref/contents_returned"),
        "References du resultat candidat Ollama invalides.");
}

// Holds the four descriptions of the candidate together: the runtime decides the environment, and
// environment and model decide the id. Each value may be allowed by itself and the section still
// fail, for instance runtime "wsl" with environment "ollama_native".
Result<void> check_candidate(const json& d) {
    const auto runtime = json_optional_text(find_json_pointer(d, "/candidate/runtime"));
    const auto environment = json_optional_text(find_json_pointer(d, "/candidate/environment"));
    const auto model = json_optional_text(find_json_pointer(d, "/candidate/model_ref"));
    // An unknown or missing runtime yields an empty environment here; the list of allowed runtimes
    // below is what refuses it.
    const std::string expected_environment = runtime == "wsl"      ? "ollama_wsl"
                                             : runtime == "native" ? "ollama_native"
                                                                   : "";
    // Rebuilt in the form the binding uses: runtime "native" and model "qwen3:8b" must give
    // "local-model:ollama_native:qwen3:8b". This runs before the model is known to be present,
    // hence value_or instead of a dereference.
    const std::string expected_id =
        "local-model:" + expected_environment + ":" + std::string(model.value_or(""));
    // The test of model has to stand before valid_candidate_model_ref, which dereferences it.
    return rule(json_text_is(d, "/candidate/adapter_kind", "ollama_local_hidden_browser_v3") &&
                    model && valid_candidate_model_ref(*model) &&
                    (runtime == "wsl" || runtime == "native") &&
                    (environment == "ollama_wsl" || environment == "ollama_native") &&
                    json_is_true(d, "/candidate/model_invoked") &&
                    json_is_false(d, "/candidate/cli_agent_invoked") &&
                    environment == expected_environment &&
                    json_text_is(d, "/candidate/candidate_id", expected_id),
                "Candidat Ollama incoherent.");
}

// The time allowed comes from the document's own budget, so that section must have been validated
// first. The token counts and Ollama's own durations are only required to be present, by the field
// check before this call; their values are not judged.
Result<void> check_generation(const json& d, std::chrono::seconds allowed) {
    const auto duration = json_whole_count(find_json_pointer(d, "/generation/duration_ms"));
    // Seconds to milliseconds with five seconds on top, so a budget of 60 s admits a duration up
    // to 65000 ms. The margin is as long as the default grace given to curl, which can let an
    // exchange run past its limit.
    const auto most = static_cast<std::uint64_t>(allowed.count()) * 1000 + 5000;
    // The duration must be above zero, which the reply reader ensures by reporting at least 1 ms.
    // response_chars counts Unicode scalars but is bounded by a budget in bytes; as each scalar
    // takes at least one byte in UTF-8, a reply within the budget cannot exceed the bound.
    return rule(json_is_true(d, "/generation/started") &&
                    json_is_true(d, "/generation/succeeded") &&
                    json_is_false(d, "/generation/timed_out") &&
                    json_count_within(find_json_pointer(d, "/generation/attempts"), 1, 1) &&
                    duration && *duration != 0 && *duration <= most &&
                    json_is_sha256_hex(find_json_pointer(d, "/generation/prompt_sha256")) &&
                    json_is_sha256_hex(find_json_pointer(d, "/generation/response_sha256")) &&
                    json_count_within(find_json_pointer(d, "/generation/response_chars"), 1,
                                      kCandidateOutputBudgetBytes) &&
                    json_is_false(d, "/generation/raw_response_returned") &&
                    json_is_false(d, "/generation/raw_response_persisted"),
                "Preuve de generation Ollama invalide.");
}

Result<void> check_submission(const json& d) {
    // The digest is checked for its form here. The static gate, the browser evidence and the
    // holdout proof are then each held against this same value, so this check has to pass before
    // theirs.
    return rule(json_is_true(d, "/submission/materialized") &&
                    json_is_true(d, "/submission/exact_topology_verified") &&
                    json_count_within(find_json_pointer(d, "/submission/files_total"), 4, 4) &&
                    json_count_within(find_json_pointer(d, "/submission/bytes_total"), 1,
                                      kCandidateOutputBudgetBytes) &&
                    json_is_sha256_hex(find_json_pointer(d, "/submission/digest")) &&
                    json_is_true(d, "/submission/generated_code_executed"),
                "Soumission candidate invalide.");
}

Result<void> check_static_gate(const json& d) {
    // Ties the gate to the submission it judged. Both digests are tested for presence before they
    // are compared, because two empty optionals compare equal and would pass as a match.
    const auto digest = json_optional_text(find_json_pointer(d, "/submission/digest"));
    const auto gate_digest =
        json_optional_text(find_json_pointer(d, "/evaluator/submission_digest"));
    // All seven visible checks must have passed. A run that passed six has no valid form in this
    // document, which records successful runs only.
    return rule(
        json_text_is(d, "/evaluator/kind", "deterministic_visible_static_gate") &&
            json_is_true(d, "/evaluator/started") && json_is_true(d, "/evaluator/succeeded") &&
            json_is_false(d, "/evaluator/timed_out") &&
            json_is_true(d, "/evaluator/independent_process") &&
            json_is_true(d, "/evaluator/workspace_read_only") &&
            json_is_true(d, "/evaluator/network_namespace_enforced") &&
            json_is_false(d, "/evaluator/hidden_suite_used") &&
            json_count_within(find_json_pointer(d, "/evaluator/visible_checks_total"), 7, 7) &&
            json_count_within(find_json_pointer(d, "/evaluator/visible_checks_passed"), 7, 7) &&
            gate_digest && digest && *gate_digest == *digest,
        "Evaluation visible candidate invalide.");
}

// The holdout proof must speak of the same suite as hidden_suite_ref. Each section can be well
// formed by itself and still name a different suite or a different number of seeds, which only
// this comparison notices. The receipt digest is not among the compared members.
Result<void> check_holdout_reference(const json& d) {
    bool same = true;
    for (const char* member :
         {"suite_id", "suite_digest", "hidden_seeds_total", "private_checks_total"}) {
        // Once one member differs, same stays false and the remaining lookups are skipped.
        same = same && json_same_kind_and_value(
                           find_json_pointer(d, "/hidden_evaluator/" + std::string(member)),
                           find_json_pointer(d, "/hidden_suite_ref/" + std::string(member)));
    }
    return rule(same, "Reference holdout candidate incoherente.");
}

Result<void> check_security(const json& d) {
    TRY(require_fields(
        d, "security",
        {"candidate_received_public_prompt_only", "candidate_filesystem_context_supplied",
         "candidate_tool_access", "external_network_requested", "loopback_ollama_requested",
         "source_repository_mounted", "hidden_suite_mounted", "hidden_seed_runtime_inputs_used",
         "hidden_seed_material_available_before_submission", "hidden_observations_returned",
         "credentials_read_by_kelvanor", "raw_model_output_returned", "raw_model_output_persisted",
         "generated_code_executed", "evaluator_process_isolated", "temporary_workspace_removed",
         "paths_returned"},
        "securite candidate"));
    // Reading by key from a const document does not create a missing member, so the field check
    // above must already have shown that it exists. From here on the pointers are relative to the
    // section, as in "/paths_returned".
    const json& security = d["security"];
    // The two loops fail with different texts: a member here that is not false means the candidate
    // was given more than allowed, while one below that is not true means a protection is not
    // attested.
    for (const auto member : kSecurityFalse)
        TRY(rule(json_is_false(security, "/" + std::string(member)),
                 "Perimetre de securite candidat elargi."));
    for (const auto member : kSecurityTrue)
        TRY(rule(json_is_true(security, "/" + std::string(member)),
                 "Preuve de securite candidate absente."));
    return {};
}

Result<void> check_cost(const json& d) {
    TRY(require_fields(d, "cost",
                       {"api_cost_eur", "api_status", "local_energy_wh", "energy_status"},
                       "cout candidat"));
    // The energy must be present and JSON null. A number is refused, 0 included, because it would
    // read as a measurement; a missing member gives a null pointer and fails too.
    const json* energy = find_json_pointer(d, "/cost/local_energy_wh");
    return rule(json_count_within(find_json_pointer(d, "/cost/api_cost_eur"), 0, 0) &&
                    json_text_is(d, "/cost/api_status", "not_incurred") && energy &&
                    energy->is_null() && json_text_is(d, "/cost/energy_status", "not_measured"),
                "Mesure de cout candidate trompeuse.");
}

Result<void> check_readiness(const json& d) {
    TRY(require_fields(d, "readiness",
                       {"candidate_generation_verified", "candidate_submission_structure_verified",
                        "visible_browser_execution_verified", "gameplay_verified",
                        "hidden_evaluator_verified", "scientific_eligible", "winner_declared",
                        "blockers"},
                       "readiness candidate"));
    const json* blockers = find_json_pointer(d, "/readiness/blockers");
    if (blockers == nullptr || !blockers->is_array())
        return fail("Blocages candidate absents.");
    // Compared as a set: order, repeats and elements that are not texts do
    // not count.
    std::set<std::string_view> present;
    // The views point into the strings held by the document, which outlives the set. Taking the
    // element by value instead would leave them pointing at a destroyed temporary.
    for (const auto& element : *blockers)
        if (element.is_string())
            present.insert(element.get_ref<const std::string&>());
    // Equality works both ways: a missing blocker fails, and so does one that is not in kBlockers.
    bool holds = present == std::set<std::string_view>(kBlockers.begin(), kBlockers.end());
    for (const auto member : kReadinessTrue)
        holds = holds && json_is_true(d, "/readiness/" + std::string(member));
    holds = holds && json_is_false(d, "/readiness/scientific_eligible") &&
            json_is_false(d, "/readiness/winner_declared");
    return rule(holds, "Readiness candidate trompeuse.");
}

Result<void> check_integrity(const json& d) {
    // Tested before the field list, so a document without an integrity section is reported as
    // lacking its digest. The three references were already checked by check_references when the
    // validator gets here; the integrity digest is new.
    TRY(rule(
        json_is_sha256_hex(find_json_pointer(d, "/batch_ref/experiment_digest")) &&
            json_is_sha256_hex(find_json_pointer(d, "/batch_ref/protocol_digest")) &&
            json_is_sha256_hex(find_json_pointer(d, "/reference_pilot_ref/integrity_digest")) &&
            json_is_sha256_hex(find_json_pointer(d, "/integrity/digest")),
        "Empreinte candidate absente."));
    TRY(require_fields(d, "integrity", {"algorithm", "canonicalization", "scope", "digest"},
                       "integrite candidate"));
    TRY(rule(json_text_is(d, "/integrity/algorithm", "SHA-256") &&
                 json_text_is(d, "/integrity/canonicalization", "recursive-key-sort-json-v1") &&
                 json_text_is(d, "/integrity/scope", "canonical_document_without_integrity"),
             "Contrat d'integrite candidat invalide."));
    // Must use the same number form as seal_candidate_result. With another one, a document
    // containing floating-point values could yield a different canonical text and fail although
    // nothing in it was changed.
    return check_document_integrity(d, {.form = kResultForm},
                                    {.invalid_document = "",
                                     .missing_digest = "Empreinte candidate absente.",
                                     .mismatch = "Empreinte candidate incoherente.",
                                     .bad_kind = ""});
}

// The model's one answer: measured, and kept only as digests.
json generation_section(const CandidateResultParts& p) {
    // The reply enters the document as its digest and its length in scalars, never as text. The
    // prompt's digest is supplied by the caller, ready made.
    const auto& g = p.generation;
    // Success, a single attempt and no timeout are written as constants, so this may be called
    // only after a generation has succeeded. The unsigned literals such as 1u give counts the kind
    // the JSON library's parser gives to non-negative whole numbers, so a document in memory and
    // one read back agree in kind.
    return {{"started", true},
            {"succeeded", true},
            {"timed_out", false},
            {"attempts", 1u},
            {"duration_ms", g.duration_ms},
            {"prompt_eval_count", g.prompt_eval_count},
            {"eval_count", g.eval_count},
            {"eval_duration_ms", g.eval_duration_ms},
            {"total_duration_ms", g.total_duration_ms},
            {"prompt_sha256", p.prompt_sha256},
            {"response_sha256", sha256_hex(g.content)},
            {"response_chars", count_scalars(g.content)},
            {"raw_response_returned", false},
            {"raw_response_persisted", false}};
}

// The visible static gate the submission passed.
json static_gate_section(const CandidateResultParts& p) {
    // Only the duration and the digest come from the run; the verdict and its 7 of 7 are
    // constants, so the caller must have seen the gate pass. The digest is the same member that
    // fills the submission section, which makes the two equal as check_static_gate demands.
    return {{"kind", "deterministic_visible_static_gate"},
            {"started", true},
            {"succeeded", true},
            {"timed_out", false},
            {"duration_ms", p.static_gate_duration_ms},
            {"independent_process", true},
            {"workspace_read_only", true},
            {"network_namespace_enforced", true},
            {"hidden_suite_used", false},
            {"visible_checks_total", 7u},
            {"visible_checks_passed", 7u},
            {"submission_digest", p.submission_digest}};
}

} // namespace

// Checks nothing itself: identifiers, counts and evidence are copied as given, and a bad one comes
// to light only in the validator. The result has no integrity section yet, so it must go through
// seal_candidate_result before it can validate.
json assemble_candidate_result(const CandidateResultParts& p) {
    json security = json::object();
    for (const auto member : kSecurityTrue)
        security[std::string(member)] = true;
    for (const auto member : kSecurityFalse)
        security[std::string(member)] = false;
    // The constants refuse scientific eligibility and a winner whatever the run showed, and the
    // blockers keep the order of kBlockers although validation ignores it.
    json readiness = {
        {"scientific_eligible", false},
        {"winner_declared", false},
        {"blockers", json(std::vector<std::string>(kBlockers.begin(), kBlockers.end()))}};
    for (const auto member : kReadinessTrue)
        readiness[std::string(member)] = true;
    // The public seed is recorded only as the digest of its decimal text, so 17011 is hashed as
    // the five characters "17011". Consent, budget, browser evidence and holdout proof are taken
    // over whole and are judged by their own validators later.
    return {
        {"schema", kCandidateResultSchema},
        {"contract_version", "2026-07-15"},
        {"run_id", p.run_id},
        {"benchmark",
         {{"id", "vodavo-dizu-v1"}, {"track", "local_model_hidden_holdout_candidate"}}},
        {"batch_ref",
         {{"batch_id", p.batch_id},
          {"experiment_digest", p.experiment_digest},
          {"protocol_digest", p.protocol_digest},
          {"stack_key", p.stack_key},
          {"public_seed_sha256", sha256_hex(std::to_string(p.public_seed))}}},
        {"reference_pilot_ref",
         {{"pilot_id", p.pilot_id}, {"integrity_digest", p.pilot_integrity_digest}}},
        {"hidden_suite_ref",
         {{"suite_id", p.suite_id},
          {"suite_digest", p.suite_digest},
          {"receipt_digest", p.receipt_digest},
          {"hidden_seeds_total", p.hidden_seeds_total},
          {"private_checks_total", p.private_checks_total},
          {"contents_returned", false}}},
        {"host_environment", p.host_environment},
        {"selected_backend", p.selected_backend},
        {"candidate",
         {{"candidate_id", p.binding.candidate_id},
          {"model_ref", p.binding.model},
          {"runtime", p.binding.runtime},
          {"environment", p.binding.environment},
          {"adapter_kind", "ollama_local_hidden_browser_v3"},
          {"model_invoked", true},
          {"cli_agent_invoked", false}}},
        {"consent", p.consent},
        {"budget", p.budget},
        {"generation", generation_section(p)},
        {"submission",
         {{"materialized", true},
          {"exact_topology_verified", true},
          {"files_total", 4u},
          {"bytes_total", p.submission_bytes},
          {"digest", p.submission_digest},
          {"generated_code_executed", true}}},
        {"evaluator", static_gate_section(p)},
        {"browser_evaluator", p.browser_evidence},
        {"hidden_evaluator", p.holdout_proof},
        {"security", security},
        {"cost",
         {{"api_cost_eur", 0u},
          {"api_status", "not_incurred"},
          {"local_energy_wh", nullptr},
          {"energy_status", "not_measured"}}},
        {"readiness", readiness},
    };
}

Result<void> seal_candidate_result(json& document) {
    // The document is moved out and assigned back only on success. When sealing fails, TRY returns
    // before the assignment, so the caller must not go on using the contents of its document.
    document = TRY(seal_document(std::move(document), {.form = kResultForm},
                                 {"Resultat candidat Ollama invalide.", "", "", ""}));
    return {};
}

// The order matters: the root's exact members come first, then for each section its fields before
// its values. Later steps lean on earlier ones, and the digest is checked last, so a document with
// both a bad value and a stale digest is reported by the bad value.
Result<void> validate_tolvenar_ollama_candidate_result(const json& d) {
    // Proves that every top-level member exists, which the direct reads by key further down, such
    // as consent and budget, depend on.
    TRY(require_exact_object_fields(d, kCandidateResultMembers, "resultat candidat Ollama"));
    TRY(check_identity(d));
    TRY(require_fields(d, "benchmark", {"id", "track"}, "benchmark candidat"));
    TRY(require_fields(
        d, "batch_ref",
        {"batch_id", "experiment_digest", "protocol_digest", "stack_key", "public_seed_sha256"},
        "batch candidat"));
    TRY(require_fields(d, "reference_pilot_ref", {"pilot_id", "integrity_digest"},
                       "pilote de reference candidat"));
    TRY(require_fields(d, "hidden_suite_ref",
                       {"suite_id", "suite_digest", "receipt_digest", "hidden_seeds_total",
                        "private_checks_total", "contents_returned"},
                       "suite holdout candidate"));
    TRY(check_references(d));
    TRY(require_fields(d, "candidate",
                       {"candidate_id", "adapter_kind", "model_ref", "runtime", "environment",
                        "model_invoked", "cli_agent_invoked"},
                       "candidat Ollama"));
    TRY(check_candidate(d));
    TRY(validate_candidate_consent(d["consent"]));
    // Besides checking the budget, this yields the time allowed, against which check_generation
    // measures the recorded duration.
    const auto allowed = TRY(validate_candidate_budget(d["budget"]));
    TRY(require_fields(d, "generation",
                       {"started", "succeeded", "timed_out", "attempts", "duration_ms",
                        "prompt_sha256", "response_sha256", "response_chars", "prompt_eval_count",
                        "eval_count", "eval_duration_ms", "total_duration_ms",
                        "raw_response_returned", "raw_response_persisted"},
                       "generation Ollama"));
    TRY(check_generation(d, allowed));
    TRY(require_fields(d, "submission",
                       {"materialized", "exact_topology_verified", "files_total", "bytes_total",
                        "digest", "generated_code_executed"},
                       "soumission candidate"));
    TRY(check_submission(d));
    TRY(require_fields(d, "evaluator",
                       {"kind", "started", "succeeded", "timed_out", "duration_ms",
                        "independent_process", "workspace_read_only", "network_namespace_enforced",
                        "hidden_suite_used", "visible_checks_total", "visible_checks_passed",
                        "submission_digest"},
                       "evaluateur candidat"));
    TRY(check_static_gate(d));
    // The dereference relies on check_submission, which has shown that this member is a SHA-256
    // text. Moved above that call, it would read an empty optional for a document without the
    // digest.
    const std::string digest(*json_optional_text(find_json_pointer(d, "/submission/digest")));
    // Browser evidence and holdout proof both receive the submission's digest, so that evidence
    // gathered for other files cannot stand in for this submission.
    TRY(validate_tolvenar_browser_evidence(d["browser_evaluator"], digest));
    TRY(validate_holdout_proof(d["hidden_evaluator"], digest));
    // Runs after the proof has been validated by itself, and adds the one thing that validation is
    // not given: the suite named by the references.
    TRY(check_holdout_reference(d));
    TRY(check_security(d));
    TRY(check_cost(d));
    TRY(check_readiness(d));
    return check_integrity(d);
}

} // namespace kelvanor
