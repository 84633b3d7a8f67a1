/*
 * Writes, seals and checks the receipt of a Codex pilot run. A caller builds the receipt from the
 * run's values, seals it, which adds the digest, and can then have it validated; an unsealed
 * receipt fails validation because its own digest is absent. The builder writes many members as
 * constants, and the validator compares them with tables in the same file, so the two sides must
 * change together. The consent and budget checks stand on their own and are used again on the
 * copies inside the receipt. Nothing here keeps state between calls apart from constant tables.
 */
#include "workstack_arena/workstack_arena_receipt.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "core/sha256.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "tolvenar/tolvenar_checks.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kelvanor {
namespace {

// One text for every failure inside fixed_values_hold, so the caller does not learn which member
// was wrong.
constexpr std::string_view kNonConforming = "Resultat Workstack Arena non conforme.";
constexpr std::string_view kMissingDigest = "Empreinte Workstack Arena absente.";

// The receipt goes to the page and into the ledger, whose check uses the
// page's number form.
const IntegrityOptions kSealOptions{.normalize = true, .form = FloatForm::ecmascript};

// Stops at the largest value instead of wrapping. With a at the maximum and b = 1, a plain sum
// would be 0 and would pass as a tiny output; here 1 > 0 holds, so the maximum comes back.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

using Expected = std::pair<std::string_view, json>;

// The fixed members of step one, in the order they are checked.
const std::vector<Expected>& fixed_members() {
    // Built on the first call and kept, so the returned reference stays valid. The schema, version
    // and benchmark texts are written again in build_workstack_arena_receipt; a new value in one
    // place only makes each new receipt fail.
    static const std::vector<Expected> table = {
        {"/schema", kWorkstackArenaResultSchema},
        {"/contract_version", "2026-07-14"},
        {"/benchmark/id", "vodavo-dizu-v1"},
        {"/benchmark/track", "codex_cli_visible_browser_pilot"},
        {"/batch_ref/stack_key", "codex-solo"},
        {"/candidate/adapter_kind", "codex_cli_vodavo_dizu_v1"},
        {"/candidate/sandbox_mode", "workspace-write"},
        {"/candidate/cli_invoked", true},
        {"/candidate/subscription_or_vendor_quota_verified", false},
        {"/execution/started", true},
        {"/execution/succeeded", true},
        {"/execution/timed_out", false},
        {"/execution/attempts", 1},
    };
    return table;
}

// The members compared once the run id, the candidate and the output size have passed. They mirror
// constants in execution_member, submission_member, evaluator_member and fixed_sections.
const std::vector<Expected>& fixed_members_after_output() {
    static const std::vector<Expected> table = {
        {"/execution/raw_prompt_returned", false},
        {"/execution/raw_cli_output_returned", false},
        {"/submission/exact_topology_verified", true},
        {"/submission/run_contract_unchanged", true},
        {"/submission/files_total", 4},
        {"/submission/generated_code_executed", true},
        {"/evaluator/succeeded", true},
        {"/evaluator/independent_process", true},
        {"/security/original_repository_mounted", false},
        {"/security/public_benchmark_prompt_only", true},
        {"/security/original_repository_modified", false},
        {"/security/board_written", false},
        {"/security/merged", false},
        {"/security/published", false},
        {"/security/credentials_read_by_kelvanor", false},
        {"/security/environment_allowlist_applied", true},
        {"/security/raw_cli_output_persisted", false},
        {"/security/raw_cli_output_returned", false},
        {"/security/hidden_suite_mounted", false},
        {"/security/hidden_suite_used", false},
        {"/security/host_read_scope_independently_verified", false},
        {"/security/evaluator_process_isolated", true},
        {"/security/temporary_workspace_removed", true},
        {"/security/paths_returned", false},
        {"/cost/status", "vendor_cli_quota_or_cost_unknown"},
        {"/cost/amount_eur", nullptr},
        {"/cost/subscription_quota_inspected", false},
        {"/cost/direct_api_call_by_kelvanor", false},
        {"/human_gate/status", "review_required_before_any_winner_or_delivery"},
        {"/human_gate/winner_approval_recorded", false},
        {"/human_gate/delivery_approval_recorded", false},
        {"/readiness/visible_gameplay_verified", true},
        {"/readiness/scientific_eligible", false},
        {"/readiness/winner_declared", false},
    };
    return table;
}

// True when each row's member has both the kind and the value of the table, so the text "true"
// does not pass for true. It stops at the first row that fails.
bool all_hold(const json& receipt, const std::vector<Expected>& table) {
    return std::all_of(table.begin(), table.end(), [&](const Expected& row) {
        return json_same_kind_and_value(find_json_pointer(receipt, row.first), &row.second);
    });
}

// The sandbox's network as a code the page words: no device but its
// loopback, out only through the egress proxy to the vendor's hosts.
constexpr std::string_view kAgentNetwork = "vendor_only";
// How receipts made before the egress proxy named their sandbox's network.
constexpr std::string_view kEarlierAgentNetwork = "réseau propre via pasta";
// What credentials_return_word writes into a receipt has to be one of these, or
// agent_sandbox_holds refuses the receipt that was just built.
constexpr std::array<std::string_view, 3> kCredentialsWords = {
    "unchanged", "same_account_refresh_kept", "refused_user_file_kept"};

// Takes whole numbers from 0 up and refuses an absent member, a text or a fraction. The unsigned
// test comes first because an unsigned value such as 2^63 does not fit a signed 64-bit integer and
// could read as negative.
bool count_holds(const json* count) {
    // A count read from text is unsigned; one built here may be a signed 0 or more.
    return count != nullptr && count->is_number_integer() &&
           (count->is_number_unsigned() || count->get<std::int64_t>() >= 0);
}

// The bounds that held: the sizes of the workspace's and the
// configuration's filesystems, each process's memory, and the number of
// processes where that limit held (null where it did not).
bool bounds_hold(const json* bounds) {
    // Exactly four members, so an additional one is refused as well as a lost one.
    if (bounds == nullptr || !bounds->is_object() || bounds->size() != 4) {
        return false;
    }
    // Null and absent differ here: a null says that the limit did not hold and is accepted, while
    // a missing member is refused.
    const json* processes = find_json_pointer(*bounds, "/processes");
    return count_holds(find_json_pointer(*bounds, "/workspace_bytes")) &&
           count_holds(find_json_pointer(*bounds, "/config_bytes")) &&
           count_holds(find_json_pointer(*bounds, "/memory_bytes_per_process")) &&
           processes != nullptr && (processes->is_null() || count_holds(processes));
}

// Null (the agent ran outside any sandbox of ours), or exactly what the
// sandbox states: its backend, its network, how many requests to go out
// its proxy let through and refused, the bounds that held, and what became
// of the user's credentials file. A receipt made before the proxy states
// neither counts nor bounds.
bool agent_sandbox_holds(const json* sandbox) {
    // An absent member is refused although a null one is accepted: a receipt has to say that there
    // was no sandbox.
    if (sandbox == nullptr) {
        return false;
    }
    if (sandbox->is_null()) {
        return true;
    }
    if (!sandbox->is_object() ||
        !json_string_is(find_json_pointer(*sandbox, "/backend"), "bubblewrap")) {
        return false;
    }
    const json* network = find_json_pointer(*sandbox, "/network");
    const json* egress = find_json_pointer(*sandbox, "/egress");
    // The current form has five members: backend, network, egress, bounds and credentials. The
    // size test is what keeps out members nobody checks, and the pointer test on egress must come
    // before it is dereferenced.
    const bool current = sandbox->size() == 5 && json_string_is(network, kAgentNetwork) &&
                         bounds_hold(find_json_pointer(*sandbox, "/bounds")) && egress != nullptr &&
                         egress->is_object() && egress->size() == 2 &&
                         count_holds(find_json_pointer(*egress, "/allowed")) &&
                         count_holds(find_json_pointer(*egress, "/refused"));
    // The earlier form has three: backend, network and credentials. The network text decides with
    // the size, so a receipt with the current network word but no counts fits neither form.
    const bool earlier = sandbox->size() == 3 && json_string_is(network, kEarlierAgentNetwork);
    if (!current && !earlier) {
        return false;
    }
    // Both forms carry this member, so it is checked once for the two.
    const json* credentials = find_json_pointer(*sandbox, "/credentials");
    return std::any_of(kCredentialsWords.begin(), kCredentialsWords.end(),
                       [&](std::string_view word) { return json_string_is(credentials, word); });
}

// Writes the current form that agent_sandbox_holds accepts. No report becomes null, and a process
// limit that did not hold becomes a null member instead of being left out, because bounds_hold
// counts four members. A member added here needs a new size there.
json agent_sandbox_member(const std::optional<AgentSandboxReport>& report) {
    if (!report) {
        return nullptr;
    }
    return {{"backend", "bubblewrap"},
            {"network", std::string(kAgentNetwork)},
            {"egress", {{"allowed", report->egress.allowed}, {"refused", report->egress.refused}}},
            {"bounds",
             {{"workspace_bytes", report->bounds.workspace_bytes},
              {"config_bytes", report->bounds.config_bytes},
              {"memory_bytes_per_process", report->bounds.memory_bytes_per_process},
              {"processes",
               report->bounds.processes ? json(*report->bounds.processes) : json(nullptr)}}},
            {"credentials", std::string(credentials_return_word(report->credentials))}};
}

// Checks what can be judged without the consent, the budget or the digests: the fixed members, the
// run id, the candidate id, the output size and the sandbox. It goes from the cheap comparisons to
// the sandbox and gives only yes or no.
bool fixed_values_hold(const json& receipt) {
    if (!all_hold(receipt, fixed_members())) {
        return false;
    }
    // Wider than the ids made today, which have 28 characters: anything from 4 to 80 with the
    // prefix passes.
    const std::string run_id = json_text_or(receipt, "/run_id");
    if (run_id.size() < 4 || run_id.size() > 80 || !run_id.starts_with("wsa-")) {
        return false;
    }
    if (!is_codex_candidate_id(json_text_or(receipt, "/candidate/id"))) {
        return false;
    }
    const json* exceeded = find_json_pointer(receipt, "/execution/output_budget_exceeded");
    // A count that cannot be read is taken as the largest value, so a receipt without its byte
    // counts goes over the budget instead of passing as 0. Two such counts, or one and any other
    // number, still give the maximum thanks to saturating_add.
    const std::uint64_t total =
        saturating_add(json_count_or(receipt, "/execution/stdout_bytes",
                                     std::numeric_limits<std::uint64_t>::max()),
                       json_count_or(receipt, "/execution/stderr_bytes",
                                     std::numeric_limits<std::uint64_t>::max()));
    // The budget covers stdout and stderr together, and a total equal to it passes. The flag is
    // tested for being a boolean before it is read, since get<bool> throws on another type. The
    // flag and the counts must agree: false with a total over the budget is refused.
    if (exceeded == nullptr || !exceeded->is_boolean() || total > kWorkstackArenaOutputBudget ||
        exceeded->get<bool>()) {
        return false;
    }
    return all_hold(receipt, fixed_members_after_output()) &&
           agent_sandbox_holds(find_json_pointer(receipt, "/agent_sandbox"));
}

// The members that must have the form of a SHA-256 digest. Empty output still has one, so the
// stdout and stderr digests are required even when their byte count is 0. The last is the
// receipt's own, which only sealing adds.
constexpr std::array<std::string_view, 10> kDigestPointers = {
    "/workstack_ref/integrity_digest",
    "/router_ref/integrity_digest",
    "/batch_ref/experiment_digest",
    "/batch_ref/protocol_digest",
    "/reference_pilot_ref/integrity_digest",
    "/execution/prompt_sha256",
    "/execution/stdout_sha256",
    "/execution/stderr_sha256",
    "/submission/digest",
    "/integrity/digest",
};

} // namespace

// The lower bound of 10 is the length of the prefix, and "codex-cli:linux_native" has 22
// characters. Spaces, slashes and letters outside ASCII are refused.
bool is_codex_candidate_id(std::string_view text) {
    return text.size() >= 10 && text.size() <= 160 && text.starts_with("codex-cli:") &&
           std::all_of(text.begin(), text.end(), [](char c) {
               // Ranges are spelled out so that the answer does not depend on the locale, as
               // isalnum would.
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == ':' || c == '-';
           });
}

// Accepts a consent only when it has exactly the known fields, each with its one accepted value,
// and names the expected candidate. A consent is thus never read as partly given: one permission
// more or less refuses the whole.
Result<void> check_workstack_arena_consent(const json& consent,
                                           std::string_view expected_candidate_id) {
    // Five permissions that must be given and five that must be withheld, next to the confirmation
    // and scope.
    static const std::vector<Expected> required = {
        {"/confirmed", true},
        {"/scope", "codex_cli_vodavo_dizu_pilot_v1"},
        {"/vendor_cli_network_allowed", true},
        {"/vendor_cli_quota_or_cost_unknown_accepted", true},
        {"/disposable_workspace_write_allowed", true},
        {"/generated_code_execution_allowed", true},
        {"/original_repository_write_allowed", false},
        {"/board_write_allowed", false},
        {"/merge_allowed", false},
        {"/publish_allowed", false},
        {"/hidden_suite_allowed", false},
    };
    // Fields are checked before values, so an unknown permission is refused with the field check's
    // own text even when the known ones are right.
    TRY(require_exact_object_fields(
        consent,
        {"confirmed", "scope", "candidate_id", "vendor_cli_network_allowed",
         "vendor_cli_quota_or_cost_unknown_accepted", "disposable_workspace_write_allowed",
         "generated_code_execution_allowed", "original_repository_write_allowed",
         "board_write_allowed", "merge_allowed", "publish_allowed", "hidden_suite_allowed"},
        "consentement Workstack Arena"));
    // The candidate is compared apart from the table because it changes from run to run, while the
    // table is built once.
    if (!all_hold(consent, required) ||
        !json_string_is(find_json_pointer(consent, "/candidate_id"), expected_candidate_id)) {
        return fail("Consentement Workstack Arena absent ou trop large.");
    }
    return {};
}

// Returns the accepted duration in seconds, so the caller need not read the budget again. The same
// three fields are required each time, with no defaults for a missing one.
Result<std::uint64_t> check_workstack_arena_budget(const json& budget) {
    TRY(require_exact_object_fields(budget,
                                    {"max_duration_seconds", "max_attempts", "max_output_bytes"},
                                    "budget Workstack Arena"));
    // A closed list, not a range: 299 is refused just like 3000. The empty optional is tested
    // first, before it is dereferenced.
    const auto duration = json_whole_count(find_json_pointer(budget, "/max_duration_seconds"));
    if (!duration || (*duration != 180 && *duration != 300 && *duration != 600)) {
        return fail("Duree Workstack Arena invalide.");
    }
    // An unreadable count is an empty optional, which differs from any number and so is refused
    // here too. Both values must match exactly; fewer output bytes than the budget constant do not
    // pass.
    if (json_whole_count(find_json_pointer(budget, "/max_attempts")) != 1u ||
        json_whole_count(find_json_pointer(budget, "/max_output_bytes")) !=
            kWorkstackArenaOutputBudget) {
        return fail("Budget Workstack Arena trop large.");
    }
    return *duration;
}

namespace {

// What Codex's run was: one bounded attempt, known only by digests and counts.
json execution_member(const WorkstackArenaRunValues& run) {
    // The outcome members are constants, not readings of the run, so a receipt may be built only
    // after a run that succeeded on its one attempt, in time and within its output budget. The
    // durations, digests and byte counts are what changes.
    return json{{"started", true},
                {"succeeded", true},
                {"timed_out", false},
                {"attempts", 1},
                {"duration_ms", run.codex_duration_ms},
                {"output_budget_exceeded", false},
                {"prompt_sha256", run.prompt_sha256},
                {"stdout_sha256", run.stdout_sha256},
                {"stdout_bytes", run.stdout_bytes},
                {"stderr_sha256", run.stderr_sha256},
                {"stderr_bytes", run.stderr_bytes},
                {"raw_prompt_returned", false},
                {"raw_cli_output_returned", false}};
}

// The submission the gate took: the workspace as the agent left it.
json submission_member(const WorkstackArenaRunValues& run) {
    // The constants state what must already be established before the receipt is built: four
    // files, the expected layout and an unchanged run contract.
    return json{{"materialized", true},
                {"exact_topology_verified", true},
                {"run_contract_unchanged", true},
                {"files_total", 4},
                {"bytes_total", run.submission_bytes},
                {"digest", run.submission_digest},
                {"generated_code_executed", true}};
}

// The static gate that judged it, in its own sandbox.
json evaluator_member(const WorkstackArenaRunValues& run) {
    // Carries the submission's digest a second time, and the validator compares the two, which
    // ties the verdict to the files it was given for. The 7 checks out of 7 are also required
    // there, so a change in their number must be made in both places.
    return json{{"kind", "deterministic_visible_static_gate"},
                {"started", true},
                {"succeeded", true},
                {"timed_out", false},
                {"duration_ms", run.gate_duration_ms},
                {"independent_process", true},
                {"workspace_read_only", true},
                {"network_namespace_enforced", true},
                {"hidden_suite_used", false},
                {"visible_checks_total", 7},
                {"visible_checks_passed", 7},
                {"submission_digest", run.submission_digest}};
}

// What every receipt states alike: what the pilot never touched, its
// unknown cost, the human gate and what it does not yet prove.
json fixed_sections() {
    // Takes no argument, so no run can alter these sections. The four blockers are compared as a
    // whole by validate_workstack_arena_run_result: one added or dropped here without the same
    // change there makes new receipts fail.
    return json{
        {"security",
         {{"public_benchmark_prompt_only", true},
          {"original_repository_mounted", false},
          {"original_repository_modified", false},
          {"board_written", false},
          {"merged", false},
          {"published", false},
          {"hidden_suite_mounted", false},
          {"hidden_suite_used", false},
          {"credentials_read_by_kelvanor", false},
          {"environment_allowlist_applied", true},
          {"vendor_cli_auth_status_inspected", false},
          {"vendor_cli_network_allowed_by_consent", true},
          {"host_read_scope_controlled_by_vendor_cli_sandbox", true},
          {"host_read_scope_independently_verified", false},
          {"raw_cli_output_returned", false},
          {"raw_cli_output_persisted", false},
          {"generated_code_executed", true},
          {"evaluator_process_isolated", true},
          {"temporary_workspace_removed", true},
          {"paths_returned", false}}},
        {"cost",
         {{"amount_eur", nullptr},
          {"status", "vendor_cli_quota_or_cost_unknown"},
          {"subscription_quota_inspected", false},
          {"direct_api_call_by_kelvanor", false}}},
        {"human_gate",
         {{"status", "review_required_before_any_winner_or_delivery"},
          {"winner_approval_recorded", false},
          {"delivery_approval_recorded", false}}},
        {"readiness",
         {{"candidate_execution_verified", true},
          {"submission_structure_verified", true},
          {"visible_gameplay_verified", true},
          {"hidden_evaluator_verified", false},
          {"scientific_eligible", false},
          {"winner_declared", false},
          {"blockers",
           {"hidden_suite_not_evaluated", "peer_candidates_not_run", "vendor_cost_not_measured",
            "human_winner_decision_required"}}}},
    };
}

} // namespace

// Assembles the receipt without checking it and without a digest. Documents that are not given
// become null members instead of errors, and it is the validator that refuses them later.
json build_workstack_arena_receipt(const WorkstackArenaRunValues& run) {
    // Gives null both for a document that was not passed and for a member it lacks. A workstack
    // without its integrity digest thus yields a null reference, which fails the digest check on
    // /workstack_ref/integrity_digest.
    const auto copy = [](const json* document, std::string_view pointer) {
        const json* found = document != nullptr ? find_json_pointer(*document, pointer) : nullptr;
        return found != nullptr ? *found : json(nullptr);
    };
    // The seed is recorded only as the digest of its decimal text: 4242 is hashed as the four
    // characters "4242", not as a binary number. The prompt and the CLI's output likewise appear
    // only as digests and counts.
    json receipt{
        {"schema", kWorkstackArenaResultSchema},
        {"contract_version", "2026-07-14"},
        {"run_id", run.run_id},
        {"workstack_ref",
         {{"workstack_id", copy(run.workstack, "/workstack_id")},
          {"integrity_digest", copy(run.workstack, "/integrity/digest")},
          {"raw_context_included", false}}},
        {"router_ref",
         {{"integrity_digest", copy(run.capability_routing, "/integrity/digest")},
          {"dry_run_source_validated", true}}},
        {"benchmark", {{"id", "vodavo-dizu-v1"}, {"track", "codex_cli_visible_browser_pilot"}}},
        {"batch_ref",
         {{"batch_id", run.batch_id},
          {"experiment_digest", run.experiment_digest},
          {"protocol_digest", run.protocol_digest},
          {"stack_key", run.stack_key},
          {"public_seed_sha256", sha256_hex(std::to_string(run.public_seed))}}},
        {"reference_pilot_ref",
         {{"pilot_id", copy(run.reference_pilot_result, "/pilot_id")},
          {"integrity_digest", copy(run.reference_pilot_result, "/integrity/digest")}}},
        {"host_environment", "linux"},
        {"selected_backend", run.selected_backend},
        {"candidate",
         {{"id", run.candidate_id},
          {"label", run.candidate_label},
          {"adapter_kind", "codex_cli_vodavo_dizu_v1"},
          {"sandbox_mode", "workspace-write"},
          {"environment", run.candidate_environment},
          {"version", run.candidate_version ? json(*run.candidate_version) : json(nullptr)},
          {"cli_invoked", true},
          {"subscription_or_vendor_quota_verified", false}}},
        {"agent_sandbox", agent_sandbox_member(run.agent_sandbox)},
        {"consent", run.consent != nullptr ? *run.consent : json(nullptr)},
        {"budget", run.budget != nullptr ? *run.budget : json(nullptr)},
        {"execution", execution_member(run)},
        {"submission", submission_member(run)},
        {"evaluator", evaluator_member(run)},
        {"browser_evaluator",
         run.browser_evidence != nullptr ? *run.browser_evidence : json(nullptr)},
    };
    // Adds security, cost, human_gate and readiness. update replaces members of the same name, and
    // none of these four is set above, so nothing is lost.
    receipt.update(fixed_sections());
    return receipt;
}

// Must be the last step on a receipt: the digest covers its content, so a member changed
// afterwards no longer agrees with it. The receipt is taken by value and moved on, and the sealed
// one comes back as the result.
Result<json> seal_workstack_arena_result(json receipt) {
    return seal_document(std::move(receipt), kSealOptions,
                         {"Resultat Workstack Arena invalide.", std::string(kMissingDigest),
                          "Empreinte Workstack Arena incoherente.", ""});
}

// Checks a sealed receipt from its fixed members to its digest and returns the first failure. The
// digest is recomputed last, so a changed member gets the more telling text: attempts set to 2 is
// reported as non-conforming, not as a digest that disagrees.
Result<void> validate_workstack_arena_run_result(const json& receipt) {
    if (!fixed_values_hold(receipt)) {
        return fail(std::string(kNonConforming));
    }
    // The consent is held against the candidate the receipt itself names, whose form was checked
    // just before. A consent given for one candidate therefore cannot accompany another's run.
    TRY(check_workstack_arena_consent(json_at_or_null(receipt, "/consent"),
                                      json_text_or(receipt, "/candidate/id")));
    TRY(check_workstack_arena_budget(json_at_or_null(receipt, "/budget")));

    // Kept for two comparisons: the static gate and the browser evidence must both speak of this
    // same submission.
    const std::string submission_digest = json_text_or(receipt, "/submission/digest");
    if (!json_string_is(find_json_pointer(receipt, "/evaluator/submission_digest"),
                        submission_digest) ||
        !json_count_within(find_json_pointer(receipt, "/evaluator/visible_checks_total"), 7, 7) ||
        !json_count_within(find_json_pointer(receipt, "/evaluator/visible_checks_passed"), 7, 7)) {
        return fail("Evaluation statique Workstack Arena incoherente.");
    }
    TRY(validate_tolvenar_browser_evidence(json_at_or_null(receipt, "/browser_evaluator"),
                                           submission_digest));
    // Checks the form alone; whether the receipt's own digest is right is settled at the end.
    for (const std::string_view pointer : kDigestPointers) {
        if (!json_is_sha256_hex(find_json_pointer(receipt, pointer))) {
            return fail(std::string(kMissingDigest));
        }
    }

    // A set, so neither the order of the blockers nor a repeated one matters. An absent list
    // leaves it empty, and the comparison below then fails.
    std::set<std::string> blockers;
    if (const json* listed = find_json_pointer(receipt, "/readiness/blockers");
        listed != nullptr && listed->is_array()) {
        for (const json& entry : *listed) {
            if (entry.is_string()) {
                blockers.insert(entry.get<std::string>());
            }
        }
    }
    // Equality in both directions: a missing limit would claim more than the pilot proves, and an
    // unknown one is refused as well.
    if (blockers != std::set<std::string>{"hidden_suite_not_evaluated", "peer_candidates_not_run",
                                          "vendor_cost_not_measured",
                                          "human_winner_decision_required"}) {
        return fail("Limites Workstack Arena trompeuses.");
    }

    if (!receipt.is_object()) {
        return fail("Document Workstack Arena invalide.");
    }
    // Uses the same options as the seal. With another number form the same values could be written
    // as other text and give another digest, so the two calls have to share kSealOptions.
    return check_document_integrity(receipt, kSealOptions,
                                    {.invalid_document = "",
                                     .missing_digest = "Empreinte Workstack Arena incoherente.",
                                     .mismatch = "Empreinte Workstack Arena incoherente.",
                                     .bad_kind = ""});
}

} // namespace kelvanor
