/*
 * Builds fixed receipts in two steps, an unsealed document and then its seal, so that a test can
 * alter a receipt before its digest is computed. A change made after sealing leaves a stale digest
 * instead.
 */
#pragma once
// Local action receipts as the lane builds and seals them: a rejection in
// the native dialog, and an approved action that ran.
#include "core/json_reader.hpp"
#include "evidence/ledger_fixtures_test.hpp"

#include <string>

namespace kelvanor::test {

// The state is not matched against the started value, so a test can build contradictions such as
// not started but "completed".
inline json unsealed_local_action_receipt(bool started, std::string state) {
    json receipt = {
        {"schema", "kelvanor.local_action_receipt.v0"},
        {"contract_version", "2026-07-28-native-consent-v1"},
        {"request_id", "larq-0f1e2d3c4b5a6978"},
        {"client_id", "codex-cli"},
        {"session_id_sha256", std::string(64, 'c')},
        {"action", "benchmark_model"},
        {"state", std::move(state)},
        {"plan_sha256", std::string(64, 'd')},
        {"target", {{"model", "qwen3:4b"}, {"runtime", "native"}}},
        {"execution", {{"started", started}}},
        {"capability", {{"issued", started}, {"secret_stored", false}, {"secret_exposed", false}}},
        {"privacy",
         {{"raw_source_stored", false},
          {"raw_prompt_stored", false},
          {"raw_model_output_stored", false},
          {"credentials_stored", false},
          {"export_content_stored", false},
          {"capability_secret_stored", false}}},
        {"human_decision",
         {{"status",
           started ? "explicitly_approved_in_native_ui" : "explicitly_rejected_in_native_ui"}}},
    };
    // A rejection gets none of these members, which leaves the reader's defaults to be seen.
    if (started) {
        // A "failed" run is started and approved, yet its success is false.
        receipt["execution"]["success"] = receipt["state"] == "completed";
        receipt["execution"]["elapsed_ms"] = 1234;
        receipt["capability"]["consumed_at_ms"] = 1'785'000'000'500ULL;
    }
    return receipt;
}

// Works on its own copy and returns it, which reseal cannot do: its ASSERT_TRUE needs a function
// returning void.
inline json sealed(json document) {
    reseal(document);
    return document;
}

inline json rejection_receipt() {
    return sealed(unsealed_local_action_receipt(false, "rejected"));
}

inline json execution_receipt(const std::string& state = "completed") {
    return sealed(unsealed_local_action_receipt(true, state));
}

} // namespace kelvanor::test
