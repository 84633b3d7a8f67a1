/*
 * Builds, seals and validates the JSON document that reports a reference pilot's run. The builder
 * joins the run's own facts with values fixed for this kind of run, sealing adds the integrity
 * block, and validation checks shape, consent, values, digests, blockers and seal in that order.
 * Builder and validator share the security facts and the blocker list, so a change there reaches
 * both. The other fixed values are written out on each side and have to be changed together.
 */
#include "tolvenar/reference_pilot_result.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/sha256.hpp"
#include "run_road/run_id.hpp"
#include "run_road/run_kinds.hpp"
#include "tolvenar/tolvenar_checks.hpp"

#include <initializer_list>
#include <utility>
#include <vector>

namespace kelvanor {
namespace {

constexpr std::string_view kConsentScope = "reference_worker_pilot_v1";
// Highest output_bytes accepted, bound included: 2097152 passes and 2097153 fails.
constexpr std::uint64_t kSubmissionBytesMax = 2'097'152;
// Applies to the worker and the evaluator separately, bound included, so each may report 15000 ms.
constexpr std::uint64_t kScriptDurationMaxMs = 15'000;

const std::string kConsentRefused = "Consentement du pilote Tolvenar absent ou trop large.";
// Shared by all the rules in identity_and_facts_hold, so the message does not tell which member
// was wrong.
const std::string kMisleading = "Resultat du pilote Tolvenar trompeur.";

// One object of the document: where it is found, the name used for it in error texts, and its
// exact member list. A member too many is refused like one too few.
struct MemberSet {
    const char* pointer;
    const char* label;
    std::vector<std::string_view> keys;
};

const std::vector<MemberSet>& member_sets() {
    // The order decides which message is given when several objects are malformed. The root comes
    // first, so the objects below it are known to be present when their turn comes. A member added
    // to reference_pilot_document has to be listed here too, or the built document fails
    // validation. The root list includes integrity, which the builder leaves out, so an unsealed
    // document is refused.
    static const std::vector<MemberSet> sets = {
        {"",
         "du resultat pilote",
         {"schema", "contract_version", "pilot_id", "benchmark", "batch_ref", "host_environment",
          "selected_backend", "consent", "worker", "evaluator", "security", "cost", "readiness",
          "integrity"}},
        {"/benchmark", "benchmark", {"id", "track"}},
        {"/batch_ref",
         "batch_ref",
         {"batch_id", "experiment_digest", "protocol_digest", "public_seed_sha256"}},
        {"/consent",
         "consent",
         {"confirmed", "scope", "network_access", "paid_api_allowed", "candidate_cli_allowed"}},
        {"/worker",
         "worker",
         {"kind", "started", "command_executed", "succeeded", "timed_out", "duration_ms",
          "stdout_marker_verified", "candidate_stack_executed", "output_files_total",
          "output_bytes"}},
        {"/evaluator",
         "evaluator",
         {"kind", "started", "command_executed", "succeeded", "timed_out", "duration_ms",
          "independent_process", "workspace_read_only", "hidden_suite_used", "visible_checks_total",
          "visible_checks_passed", "submission_digest"}},
        {"/security",
         "security",
         {"process_isolation_enforced", "mount_namespace_enforced", "network_namespace_enforced",
          "pid_namespace_enforced", "host_root_hidden", "source_repository_mounted",
          "hidden_suite_mounted", "credentials_read", "paths_returned",
          "raw_worker_output_returned", "temporary_workspace_removed", "host_sentinel_unchanged"}},
        {"/cost", "cost", {"api_cost_eur", "status"}},
        {"/readiness",
         "readiness",
         {"reference_runner_verified", "independent_visible_evaluator_verified",
          "candidate_worker_execution_ready", "scientific_eligible", "blockers"}},
        {"/integrity", "integrity", {"algorithm", "canonicalization", "scope", "digest"}},
    };
    return sets;
}

// The security facts in the document's own order: what held (true) and what
// never happened (false).
const std::vector<std::pair<const char*, bool>>& security_facts() {
    // The builder writes these values and the validator demands them. The names must also agree
    // with the /security entry of member_sets, which is a separate list.
    static const std::vector<std::pair<const char*, bool>> facts = {
        {"process_isolation_enforced", true},
        {"mount_namespace_enforced", true},
        {"network_namespace_enforced", true},
        {"pid_namespace_enforced", true},
        {"host_root_hidden", true},
        {"source_repository_mounted", false},
        {"hidden_suite_mounted", false},
        {"credentials_read", false},
        {"paths_returned", false},
        {"raw_worker_output_returned", false},
        {"temporary_workspace_removed", true},
        {"host_sentinel_unchanged", true},
    };
    return facts;
}

// Judges values, not shape. It runs after the member sets have passed, so the pointers used here
// name members that exist.
bool identity_and_facts_hold(const json& d) {
    if (!json_text_is(d, "/schema", kReferencePilotResultSchema) ||
        !json_text_is(d, "/contract_version", kReferencePilotContractVersion) ||
        !json_text_is(d, "/benchmark/id", "vodavo-dizu-v1") ||
        !json_text_is(d, "/benchmark/track", "transport_and_isolation_pilot"))
        return false;
    // The prefix alone is enough, so "tvp-" passes, while an id with a dot or one of 81 bytes does
    // not.
    if (!is_prefixed_slug_id(tolvenar_text_member(d, "pilot_id"), "tvp-"))
        return false;
    // Host and backend are judged as a pair: "windows" with "linux-bwrap-native" fails, although
    // each value is accepted in its own pair.
    const bool windows_pair = json_text_is(d, "/host_environment", "windows") &&
                              json_text_is(d, "/selected_backend", "wsl-bwrap");
    const bool linux_pair = json_text_is(d, "/host_environment", "linux") &&
                            json_text_is(d, "/selected_backend", "linux-bwrap-native");
    if (!windows_pair && !linux_pair)
        return false;
    if (!json_text_is(d, "/worker/kind", "deterministic_reference_fixture") ||
        !json_text_is(d, "/evaluator/kind", "deterministic_visible_gate"))
        return false;
    // Each of these must be the JSON boolean true; the number 1 is refused.
    for (const char* pointer :
         {"/worker/started", "/worker/command_executed", "/worker/succeeded",
          "/worker/stdout_marker_verified", "/evaluator/started", "/evaluator/command_executed",
          "/evaluator/succeeded", "/evaluator/independent_process",
          "/evaluator/workspace_read_only", "/readiness/reference_runner_verified",
          "/readiness/independent_visible_evaluator_verified"})
        if (!json_bool_is(find_json_pointer(d, pointer), true))
            return false;
    for (const auto& [name, held] : security_facts())
        if (!json_bool_is(find_json_pointer(d, std::string("/security/") + name), held))
            return false;
    // A true here would claim more than this kind of run does, such as a candidate stack executed
    // or a hidden suite used, so it fails even in a correctly sealed document.
    for (const char* pointer :
         {"/worker/timed_out", "/worker/candidate_stack_executed", "/evaluator/timed_out",
          "/evaluator/hidden_suite_used", "/readiness/candidate_worker_execution_ready",
          "/readiness/scientific_eligible"})
        if (!json_bool_is(find_json_pointer(d, pointer), false))
            return false;
    // Both ends of a range count, so 6, 6 means exactly 6 and 0, 0 exactly 0. A floating-point 6.0
    // or 0.0 is refused, as is a negative number. Output starts at 1 byte, so a worker that wrote
    // nothing is not accepted, while a duration of 0 ms is.
    return json_count_within(find_json_pointer(d, "/worker/output_files_total"), 6, 6) &&
           json_count_within(find_json_pointer(d, "/worker/output_bytes"), 1,
                             kSubmissionBytesMax) &&
           json_count_within(find_json_pointer(d, "/worker/duration_ms"), 0,
                             kScriptDurationMaxMs) &&
           json_count_within(find_json_pointer(d, "/evaluator/duration_ms"), 0,
                             kScriptDurationMaxMs) &&
           json_count_within(find_json_pointer(d, "/evaluator/visible_checks_total"), 6, 6) &&
           json_count_within(find_json_pointer(d, "/evaluator/visible_checks_passed"), 6, 6) &&
           json_count_within(find_json_pointer(d, "/cost/api_cost_eur"), 0, 0) &&
           json_text_is(d, "/cost/status", "not_incurred") &&
           json_text_is(d, "/integrity/algorithm", "SHA-256") &&
           json_text_is(d, "/integrity/canonicalization", "recursive-key-sort-json-v1") &&
           json_text_is(d, "/integrity/scope", "canonical_document_without_integrity");
}

// The string items in order, anything else skipped, must be the four
// blockers exactly: a reordered, shortened or repeated list fails.
bool blockers_exact(const json& blockers) {
    // Holds views into the document's own strings, which stay valid because blockers is not
    // changed while they are in use.
    std::vector<std::string_view> texts;
    for (const json& item : blockers)
        if (item.is_string())
            texts.push_back(item.get_ref<const std::string&>());
    // With both end iterators given, std::equal compares lengths too, so a list that is only a
    // prefix of the other fails. A list of six items, the four blockers in order with a 7 and a
    // null between them, is filtered to four and passes.
    return std::equal(texts.begin(), texts.end(), kReferencePilotBlockers.begin(),
                      kReferencePilotBlockers.end());
}

const IntegrityTexts& integrity_texts() {
    // The texts go by position: the value is not an object, the digest is absent or malformed, the
    // digest does not match.
    static const IntegrityTexts texts = {"Resultat du runner Tolvenar invalide.",
                                         "Empreinte du resultat pilote absente.",
                                         "Empreinte du resultat pilote incoherente.", ""};
    return texts;
}

} // namespace

Result<void> validate_reference_pilot_consent(const json& consent) {
    // An absent member is refused like a wrong one: leaving out candidate_cli_allowed does not
    // count as false.
    if (!json_is_true(consent, "/confirmed") || !json_text_is(consent, "/scope", kConsentScope) ||
        !json_is_false(consent, "/network_access") ||
        !json_is_false(consent, "/paid_api_allowed") ||
        !json_is_false(consent, "/candidate_cli_allowed"))
        return fail(kConsentRefused);
    return {};
}

std::string reference_pilot_id(std::span<const std::uint8_t> nonce, std::uint64_t started_at_ms,
                               std::string_view backend) {
    // The same nonce, start time and backend give the same id again, and a start one millisecond
    // later gives another.
    return nonce_run_id(kReferencePilotRun.id_prefix, nonce, started_at_ms, {{"backend", backend}});
}

// Checks nothing itself: a worker duration of 15001 is written as given and refused only by
// validation. Success flags and the 6 of 6 checks are constants here, so the caller must have seen
// each step pass before calling this.
json reference_pilot_document(const ReferencePilotRun& run) {
    json security = json::object();
    for (const auto& [name, held] : security_facts())
        security[name] = held;
    json blockers = json::array();
    for (std::string_view blocker : kReferencePilotBlockers)
        blockers.push_back(blocker);
    // The seed appears only as the SHA-256 of its decimal text, so 4242 is hashed as the four
    // characters "4242". The literal counts are spelled as std::uint64_t to be stored as unsigned
    // integers, since validation refuses floating-point ones.
    return {
        {"schema", kReferencePilotResultSchema},
        {"contract_version", kReferencePilotContractVersion},
        {"pilot_id", run.pilot_id},
        {"benchmark", {{"id", "vodavo-dizu-v1"}, {"track", "transport_and_isolation_pilot"}}},
        {"batch_ref",
         {{"batch_id", run.batch_id},
          {"experiment_digest", run.experiment_digest},
          {"protocol_digest", run.protocol_digest},
          {"public_seed_sha256", sha256_hex(std::to_string(run.public_seed))}}},
        {"host_environment", "linux"},
        {"selected_backend", run.selected_backend},
        {"consent", run.consent},
        {"worker",
         {{"kind", "deterministic_reference_fixture"},
          {"started", true},
          {"command_executed", true},
          {"succeeded", true},
          {"timed_out", false},
          {"duration_ms", run.worker_duration_ms},
          {"stdout_marker_verified", true},
          {"candidate_stack_executed", false},
          {"output_files_total", std::uint64_t{6}},
          {"output_bytes", run.output_bytes}}},
        {"evaluator",
         {{"kind", "deterministic_visible_gate"},
          {"started", true},
          {"command_executed", true},
          {"succeeded", true},
          {"timed_out", false},
          {"duration_ms", run.evaluator_duration_ms},
          {"independent_process", true},
          {"workspace_read_only", true},
          {"hidden_suite_used", false},
          {"visible_checks_total", std::uint64_t{6}},
          {"visible_checks_passed", std::uint64_t{6}},
          {"submission_digest", run.submission_digest}}},
        {"security", security},
        {"cost", {{"api_cost_eur", std::uint64_t{0}}, {"status", "not_incurred"}}},
        {"readiness",
         {{"reference_runner_verified", true},
          {"independent_visible_evaluator_verified", true},
          {"candidate_worker_execution_ready", false},
          {"scientific_eligible", false},
          {"blockers", blockers}}},
    };
}

Result<void> seal_reference_pilot_result(json& document) {
    // TRY returns before the assignment when sealing fails, which is what leaves the caller's
    // value unchanged. A seal does not vouch for the content: an object with wrong values can be
    // sealed too, and is refused only by validation.
    document = TRY(seal_document(document, {}, integrity_texts()));
    return {};
}

Result<void> validate_tolvenar_reference_pilot_result(const json& document) {
    // This loop has to stay first. The direct look-ups further down, such as
    // document["readiness"]["blockers"], are made on a const value, where the JSON library
    // requires the key to exist.
    for (const MemberSet& set : member_sets()) {
        const json* value = find_json_pointer(document, set.pointer);
        // A pointer that finds nothing is judged as null, and null is refused because it is not an
        // object: a null benchmark gives "Objet benchmark absent."
        TRY(require_exact_object_fields(value == nullptr ? json() : *value, set.keys, set.label));
    }
    // On its own this check lets additional members through; for a result, the member sets above
    // have already refused them.
    TRY(validate_reference_pilot_consent(document["consent"]));
    if (!identity_and_facts_hold(document))
        return fail(kMisleading);
    // Only the form is judged here: 64 hex digits in either case pass, 63 or 65 fail. Whether a
    // digest belongs to an existing batch is not looked at.
    for (const char* pointer : {"/batch_ref/experiment_digest", "/batch_ref/protocol_digest",
                                "/batch_ref/public_seed_sha256", "/evaluator/submission_digest"})
        if (!json_is_sha256_hex(find_json_pointer(document, pointer)))
            return fail("Empreinte du pilote Tolvenar invalide.");
    if (!is_prefixed_slug_id(tolvenar_text_member(document["batch_ref"], "batch_id"), "tvsb-"))
        return fail("Reference de batch du pilote invalide.");
    // The member sets proved that blockers exists but not what type it has, so an object or null
    // is caught here before the items are read.
    const json& blockers = document["readiness"]["blockers"];
    if (!blockers.is_array())
        return fail("Blocages du pilote Tolvenar absents.");
    if (!blockers_exact(blockers))
        return fail("Blocages du pilote Tolvenar incoherents.");
    // Catches what the rules above cannot: a worker duration changed from 812 to 813 is still
    // within range, but no longer matches the sealed digest. The reverse holds too, as a forbidden
    // value that was sealed again passes here and is stopped only by the earlier rules.
    return check_document_integrity(document, {}, integrity_texts());
}

} // namespace kelvanor
