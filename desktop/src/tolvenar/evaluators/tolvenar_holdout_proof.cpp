/*
 * Builds the proof of a passed holdout run and decides whether a proof is acceptable.
 * build_holdout_proof writes fixed claims as constants, copies the rest from the run's facts and
 * the suite, and checks nothing itself. validate_holdout_proof tests the shape first and the
 * values after, and check_holdout_proof_against_vault then compares the proof with the suite that
 * was run. The builder, the name set and the value tests describe the same 31 members, so a new
 * member must be added to all of them or proofs will be refused.
 */
#include "tolvenar/evaluators/tolvenar_holdout_proof.hpp"

#include "core/canonical_json.hpp"
#include "core/json_pointer_lookup.hpp"
#include "tolvenar/tolvenar_checks.hpp"

#include <array>
#include <set>

namespace kelvanor {

namespace {

// The one answer for any wrong value, so it does not tell which member was at fault; a proof that
// is no object or has other member names gets its own text.
constexpr std::string_view kIncoherent = "Preuve holdout Tolvenar incoherente.";

// The fixed booleans, in table order.
constexpr std::array<std::pair<const char*, bool>, 18> kFixedFlags = {{
    {"started", true},
    {"succeeded", true},
    {"timed_out", false},
    {"independent_process", true},
    {"workspace_read_only", true},
    {"execution_copy_ephemeral", true},
    {"network_namespace_enforced", true},
    {"worker_generation_completed_before_suite_read", true},
    {"vault_file_mounted", false},
    {"runtime_seed_inputs_injected", true},
    {"check_families_public_in_source", true},
    {"vault_encrypted_at_rest", false},
    {"same_user_process_isolation_enforced", false},
    {"observations_returned", false},
    {"screenshots_returned", false},
    {"hidden_seeds_returned", false},
    {"private_check_ids_returned", false},
    {"paths_returned", false},
}};

// Holds 31 names: the 18 of kFixedFlags and 13 whose values are tested one by one. A flag added to
// the table but not here could reach proof.at() without being present, and at() throws on a
// missing key.
const std::set<std::string>& member_names() {
    static const std::set<std::string> names = {"kind",
                                                "controller_kind",
                                                "browser_family",
                                                "browser_origin",
                                                "duration_ms",
                                                "suite_id",
                                                "suite_digest",
                                                "hidden_seeds_total",
                                                "private_checks_total",
                                                "private_checks_passed",
                                                "viewports_total",
                                                "attestation_digest",
                                                "submission_digest",
                                                "started",
                                                "succeeded",
                                                "timed_out",
                                                "independent_process",
                                                "workspace_read_only",
                                                "execution_copy_ephemeral",
                                                "network_namespace_enforced",
                                                "worker_generation_completed_before_suite_read",
                                                "vault_file_mounted",
                                                "runtime_seed_inputs_injected",
                                                "check_families_public_in_source",
                                                "vault_encrypted_at_rest",
                                                "same_user_process_isolation_enforced",
                                                "observations_returned",
                                                "screenshots_returned",
                                                "hidden_seeds_returned",
                                                "private_check_ids_returned",
                                                "paths_returned"};
    return names;
}

// The key must exist, which the name test in validate_holdout_proof ensures. A value of another
// type gives false, because is_string is asked before get_ref, which would throw.
bool text_is(const json& proof, const char* key, std::string_view expected) {
    const json& v = proof.at(key);
    return v.is_string() && v.get_ref<const std::string&>() == expected;
}

bool hex64(const json& v) {
    return v.is_string() && is_sha256_hex(v.get<std::string>()).has_value();
}

// A JSON integer written without fraction or exponent, inside [low, high].
bool count_in(const json& v, std::uint64_t low, std::uint64_t high) {
    // Both bounds are included, so equal ones ask for an exact number: (5, 5) accepts 5 alone. A
    // value that is no whole count gives false.
    const auto n = json_whole_count(&v);
    return n && *n >= low && *n <= high;
}

} // namespace

ordered_json build_holdout_proof(const HoldoutRunFacts& facts, const HiddenSuiteRunInputs& suite,
                                 std::string_view submission_digest) {
    ordered_json proof;
    proof["kind"] = "chromium_hidden_holdout_gate_v1";
    proof["controller_kind"] = "trusted_local_holdout_controller_v1";
    proof["browser_family"] = "chromium";
    // Copied as reported; the validator accepts only "system" or "playwright_cache".
    proof["browser_origin"] = facts.browser_origin;
    // These outcomes are constants and nothing here looks at how the run ended, so call this only
    // for a run already judged a pass.
    proof["started"] = true;
    proof["succeeded"] = true;
    proof["timed_out"] = false;
    // A duration of 0 or one above 60000 is written as it is and refused later by the validator.
    proof["duration_ms"] = facts.duration_ms;
    for (const char* key :
         {"independent_process", "workspace_read_only", "execution_copy_ephemeral",
          "network_namespace_enforced", "worker_generation_completed_before_suite_read"}) {
        proof[key] = true;
    }
    // A false in this proof is a required value and not a default: the validator refuses a proof
    // that says true for the same member.
    proof["vault_file_mounted"] = false;
    proof["runtime_seed_inputs_injected"] = true;
    proof["check_families_public_in_source"] = true;
    proof["vault_encrypted_at_rest"] = false;
    proof["same_user_process_isolation_enforced"] = false;
    proof["suite_id"] = suite.suite_id;
    proof["suite_digest"] = suite.suite_digest;
    // Only the number of seeds enters the proof, not the seeds themselves.
    proof["hidden_seeds_total"] = static_cast<std::uint64_t>(suite.hidden_seeds.size());
    // Written as constants, not counted from the run. They agree with the total of 5 that the
    // evaluator demands of a suite and with its three viewports, and the validator asks for the
    // same numbers.
    proof["private_checks_total"] = 5U;
    proof["private_checks_passed"] = 5U;
    proof["viewports_total"] = 3U;
    for (const char* key :
         {"observations_returned", "screenshots_returned", "hidden_seeds_returned",
          "private_check_ids_returned", "paths_returned"}) {
        proof[key] = false;
    }
    proof["attestation_digest"] = facts.attestation_digest;
    proof["submission_digest"] = std::string(submission_digest);
    return proof;
}

// Accepts any JSON value. The order matters: the object test comes before the members are walked,
// and the name test before the first at().
Result<void> validate_holdout_proof(const json& proof,
                                    std::string_view expected_submission_digest) {
    if (!proof.is_object()) {
        return fail("Preuve holdout absente.");
    }
    std::set<std::string> names;
    for (const auto& [key, value] : proof.items()) {
        names.insert(key);
    }
    // The sets must be equal, so a missing member and an extra one are both refused: a proof with
    // all 31 and one more fails here even if every value is right. Member order plays no part.
    if (names != member_names()) {
        return fail("Champs de preuve holdout inattendus.");
    }
    // From here on, a wrong value only turns ok false, and the refusal is given once at the end.
    bool ok = text_is(proof, "kind", "chromium_hidden_holdout_gate_v1") &&
              text_is(proof, "controller_kind", "trusted_local_holdout_controller_v1") &&
              text_is(proof, "browser_family", "chromium") &&
              (text_is(proof, "browser_origin", "system") ||
               text_is(proof, "browser_origin", "playwright_cache")) &&
              count_in(proof.at("duration_ms"), 1, 60000);
    for (const auto& [key, expected] : kFixedFlags) {
        if (ok) {
            // Compares as JSON values, so the type counts too: the number 1 or the string "true"
            // does not match true.
            ok = proof.at(key) == json(expected);
        }
    }
    // Looked up even when ok is already false, which is harmless because the name test has shown
    // that both members exist.
    const json& suite_id = proof.at("suite_id");
    const json& submission = proof.at("submission_digest");
    // ok comes first so that an earlier failure skips the rest, and is_string comes before each
    // typed read. The submission digest is compared character by character, so the same hex digits
    // in another letter case are refused.
    ok = ok && suite_id.is_string() && is_hidden_suite_id(suite_id.get<std::string>()) &&
         hex64(proof.at("suite_digest")) && count_in(proof.at("hidden_seeds_total"), 3, 16) &&
         count_in(proof.at("private_checks_total"), 5, 5) &&
         count_in(proof.at("private_checks_passed"), 5, 5) &&
         count_in(proof.at("viewports_total"), 3, 3) && hex64(proof.at("attestation_digest")) &&
         submission.is_string() &&
         submission.get_ref<const std::string&>() == expected_submission_digest;
    if (!ok) {
        return fail(std::string(kIncoherent));
    }
    return {};
}

// Validation must come first: the reads below take strings without a type test and would throw on
// another type.
Result<void> check_holdout_proof_against_vault(const json& proof,
                                               std::string_view expected_submission_digest,
                                               const HiddenSuiteRunInputs& suite) {
    TRY(validate_holdout_proof(proof, expected_submission_digest));
    // Turns accepted ranges into exact matches: for a suite of three seeds, a proof that says 4
    // passes the range of 3 to 16 but is refused here. An absent count differs from every number,
    // so it is refused too.
    if (proof.at("suite_id").get<std::string>() != suite.suite_id ||
        proof.at("suite_digest").get<std::string>() != suite.suite_digest ||
        json_whole_count(&proof.at("hidden_seeds_total")) != suite.hidden_seeds.size() ||
        json_whole_count(&proof.at("private_checks_total")) != suite.private_checks_total) {
        return fail("Preuve holdout et vault Tolvenar incoherents.");
    }
    return {};
}

} // namespace kelvanor
