/*
 * Fills the run's parts with constants, has the real builders produce the browser evidence and
 * holdout proof, then assembles and seals the document. The parts have to agree with each other,
 * as the validator cross-checks them. No clock or random value is fed in here, which the byte
 * comparison with the stored page fixture relies on.
 */
#pragma once
// A candidate result the code assembles and seals from the records of one
// made-up run, for the result's tests, its benchmark and the page's fixture.
#include "core/sha256.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "tolvenar/evaluators/tolvenar_holdout_proof.hpp"
#include "tolvenar/tolvenar_candidate_result.hpp"

#include <string>
#include <string_view>

namespace kelvanor::test {

// One digest shared by the submission, the browser evidence and the holdout proof; a different one
// in any of them makes validation fail.
inline const std::string kCandidateSubmissionDigest = sha256_hex("soumission");

inline json sealed_candidate_result() {
    CandidateResultParts p;
    p.run_id = "tvo-0123456789abcdef01234567";
    p.host_environment = "linux";
    p.selected_backend = "linux-bwrap-native";
    p.batch_id = "tvsb-0123456789abcdef01234567";
    p.experiment_digest = sha256_hex("experience");
    p.protocol_digest = sha256_hex("protocole");
    p.stack_key = "ollama-local";
    p.public_seed = 17011;
    p.pilot_id = "tvp-0123456789abcdef01234567";
    p.pilot_integrity_digest = sha256_hex("pilote");
    p.suite_id = "hs-0123456789abcdef01234567";
    p.suite_digest = sha256_hex("suite");
    p.receipt_digest = sha256_hex("recu");
    // Must equal the number of seeds given to the suite below, {1, 2, 3, 4, 5}.
    p.hidden_seeds_total = 5;
    p.private_checks_total = 5;
    // The candidate id repeats the other values: "local-model:", then the environment
    // "ollama_native", then the model "hermes3:8b".
    p.binding = {"local-model:ollama_native:hermes3:8b", "hermes3:8b", "native", "ollama_native"};
    p.consent = json::parse(R"({"confirmed":true,"scope":"ollama_local_hidden_holdout_candidate_v3",
        "candidate_model_allowed":true,"external_network_access":false,
        "loopback_ollama_allowed":true,"paid_api_allowed":false,"hidden_suite_allowed":true,
        "generated_code_execution_allowed":true})");
    p.budget = json::parse(R"({"max_duration_seconds":180,"max_attempts":1,"max_api_cost_eur":0,
        "max_output_bytes":524288})");
    // Positional values, so they follow the struct's declaration order. The 64000 ms fit the 180
    // second budget but not the 30 seconds one test row sets.
    p.generation = {64000, "éèàçù", 40, 100, 2000, 3200};
    p.prompt_sha256 = sha256_hex("prompt");
    p.submission_digest = kCandidateSubmissionDigest;
    p.submission_bytes = 9000;
    p.static_gate_duration_ms = 850;
    std::array<BrowserScreenshot, 3> shots;
    // Labels and sizes come from the viewport table, so the shots follow it; hashing the index
    // gives each shot its own digest.
    for (std::size_t i = 0; i < shots.size(); ++i)
        shots[i] = {std::string(kGameplayViewports[i].label), kGameplayViewports[i].width,
                    kGameplayViewports[i].height, 20000, sha256_hex(std::to_string(i))};
    p.browser_evidence = build_browser_evidence("system", 5100, shots, kCandidateSubmissionDigest);
    const HiddenSuiteRunInputs suite{
        p.suite_id, p.suite_digest, p.receipt_digest, {1, 2, 3, 4, 5}, 5};
    // Printing and parsing again gives the proof the form of a parsed document, in which
    // non-negative counts are stored as unsigned integers.
    p.holdout_proof = json::parse(build_holdout_proof({"system", 4200, sha256_hex("token")}, suite,
                                                      kCandidateSubmissionDigest)
                                      .dump());
    // Sealing comes last because the digest covers the document as it stands.
    json document = assemble_candidate_result(p);
    (void)seal_candidate_result(document);
    return document;
}

} // namespace kelvanor::test
