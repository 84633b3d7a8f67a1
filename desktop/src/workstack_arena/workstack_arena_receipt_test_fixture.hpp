/*
 * Supplies the JSON blocks and the complete sealed receipt that the tests alter. consent_for,
 * budget_of and browser_evidence each give a valid part, and sealed_receipt joins them into one
 * run and seals it. The parts agree on the candidate id and on the submission digest, and that
 * agreement must survive any edit here, since validation compares them.
 */
#pragma once
// A receipt built and sealed by the arena's own code from the values of one
// made-up pilot, for the receipt's and the review's tests.
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "workstack_arena/workstack_arena_receipt.hpp"

#include <string>

namespace kelvanor::test {

// Stands for the submission digest in both the run and the browser evidence. The parentheses
// matter: with braces, 64 and 'c' would be taken as two characters, not as 64 copies.
inline const std::string kSubmission(64, 'c');

// Holds the twelve members that the consent check demands, no more; the false ones must be present
// as well, not left out.
inline json consent_for(const std::string& id) {
    return {{"confirmed", true},
            {"scope", "codex_cli_vodavo_dizu_pilot_v1"},
            {"candidate_id", id},
            {"vendor_cli_network_allowed", true},
            {"vendor_cli_quota_or_cost_unknown_accepted", true},
            {"disposable_workspace_write_allowed", true},
            {"generated_code_execution_allowed", true},
            {"original_repository_write_allowed", false},
            {"board_write_allowed", false},
            {"merge_allowed", false},
            {"publish_allowed", false},
            {"hidden_suite_allowed", false}};
}

// Takes any JSON value, so that tests can pass a float, a text or a negative number as the
// duration.
inline json budget_of(json duration) {
    return {{"max_duration_seconds", std::move(duration)},
            {"max_attempts", 1},
            {"max_output_bytes", 524288}};
}

inline json browser_evidence() {
    std::array<BrowserScreenshot, 3> shots;
    for (std::size_t i = 0; i < 3; ++i) {
        // Label and size come from the shared viewport table in its own order, so the evidence
        // follows that table when it changes.
        shots[i] = {std::string(kGameplayViewports[i].label), kGameplayViewports[i].width,
                    kGameplayViewports[i].height, 4096, std::string(64, 'b')};
    }
    return build_browser_evidence("system", 4312, shots, kSubmission);
}

inline json sealed_receipt() {
    // The run below keeps plain pointers to these locals, so they have to stay alive until the
    // receipt is built at the end of the function.
    const json workstack = {{"workstack_id", "ws-072824da909c98d8e8c30cdd"},
                            {"integrity", {{"digest", std::string(64, '1')}}}};
    const json routing = {{"integrity", {{"digest", std::string(64, '2')}}}};
    const json pilot = {{"pilot_id", "tvp-1"}, {"integrity", {{"digest", std::string(64, '3')}}}};
    const json consent = consent_for("codex-cli:0.42");
    const json budget = budget_of(300);
    const json evidence = browser_evidence();
    WorkstackArenaRunValues run;
    run.run_id = "wsa-0123456789abcdef01234567";
    run.workstack = &workstack;
    run.capability_routing = &routing;
    run.reference_pilot_result = &pilot;
    run.consent = &consent;
    run.budget = &budget;
    run.batch_id = "tsb-1";
    run.experiment_digest = std::string(64, '4');
    run.protocol_digest = std::string(64, '5');
    run.stack_key = "codex-solo";
    run.public_seed = 0;
    run.selected_backend = "linux-bwrap-native";
    run.candidate_id = "codex-cli:0.42";
    run.candidate_label = "Codex CLI";
    run.candidate_environment = "linux_native";
    run.codex_duration_ms = 1200;
    run.prompt_sha256 = std::string(64, '6');
    run.stdout_sha256 = std::string(64, '7');
    // Half the output budget; with the same count for stderr the sum is 524288, the largest that
    // passes.
    run.stdout_bytes = 262144;
    run.stderr_sha256 = std::string(64, '8');
    run.stderr_bytes = 262144;
    run.submission_bytes = 5000;
    run.submission_digest = kSubmission;
    run.gate_duration_ms = 90;
    run.browser_evidence = &evidence;
    // The candidate version and agent sandbox stay unset, so this is the receipt of a run without
    // a sandbox.
    return seal_workstack_arena_result(build_workstack_arena_receipt(run)).value();
}

} // namespace kelvanor::test
