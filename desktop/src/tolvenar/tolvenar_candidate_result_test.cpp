#include "tolvenar/tolvenar_candidate_result.hpp"

#include "core/canonical_json.hpp"
#include "core/sha256.hpp"
#include "support/fixture_path.hpp"
#include "support/page_round_trip.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_browser_evidence.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

const std::string kDigest = sha256_hex("soumission");

json holdout_proof(const std::string& submission_digest) {
    return {{"kind", "chromium_hidden_holdout_gate_v1"},
            {"controller_kind", "trusted_local_holdout_controller_v1"},
            {"browser_family", "chromium"},
            {"browser_origin", "system"},
            {"started", true},
            {"succeeded", true},
            {"timed_out", false},
            {"duration_ms", 4200u},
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
            {"suite_id", "hs-0123456789abcdef01234567"},
            {"suite_digest", sha256_hex("suite")},
            {"hidden_seeds_total", 5u},
            {"private_checks_total", 5u},
            {"private_checks_passed", 5u},
            {"viewports_total", 3u},
            {"observations_returned", false},
            {"screenshots_returned", false},
            {"hidden_seeds_returned", false},
            {"private_check_ids_returned", false},
            {"paths_returned", false},
            {"attestation_digest", sha256_hex("token")},
            {"submission_digest", submission_digest}};
}

// The holdout's own check belongs to the evaluator; this one holds its
// digest binding, which is what the result relies on.
Result<void> digest_bound_proof(const json& proof, std::string_view digest) {
    if (!proof.is_object())
        return fail("Preuve holdout absente.");
    if (!proof.contains("submission_digest") || proof["submission_digest"] != digest)
        return fail("Preuve holdout Tolvenar incoherente.");
    return {};
}

json sealed_result() {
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
    p.hidden_seeds_total = 5;
    p.private_checks_total = 5;
    p.binding = {"local-model:ollama_native:hermes3:8b", "hermes3:8b", "native", "ollama_native"};
    p.consent = json::parse(R"({"confirmed":true,"scope":"ollama_local_hidden_holdout_candidate_v3",
        "candidate_model_allowed":true,"external_network_access":false,
        "loopback_ollama_allowed":true,"paid_api_allowed":false,"hidden_suite_allowed":true,
        "generated_code_execution_allowed":true})");
    p.budget = json::parse(R"({"max_duration_seconds":180,"max_attempts":1,"max_api_cost_eur":0,
        "max_output_bytes":524288})");
    p.generation = {64000, "éèàçù", 40, 100, 2000, 3200};
    p.prompt_sha256 = sha256_hex("prompt");
    p.submission_digest = kDigest;
    p.submission_bytes = 9000;
    p.static_gate_duration_ms = 850;
    std::array<BrowserScreenshot, 3> shots;
    for (std::size_t i = 0; i < shots.size(); ++i)
        shots[i] = {std::string(kGameplayViewports[i].label), kGameplayViewports[i].width,
                    kGameplayViewports[i].height, 20000, sha256_hex(std::to_string(i))};
    p.browser_evidence = build_browser_evidence("system", 5100, shots, kDigest);
    p.holdout_proof = holdout_proof(kDigest);
    json document = assemble_candidate_result(p);
    EXPECT_TRUE(seal_candidate_result(document));
    return document;
}

Result<void> validate(const json& document) {
    return validate_candidate_result_with(document, digest_bound_proof);
}

TEST(TolvenarCandidateResult, AssembledDocumentSealsAndValidates) {
    const json document = sealed_result();
    ASSERT_TRUE(validate(document)) << validate(document).error();
    EXPECT_EQ(document.size(), 21u);
    EXPECT_EQ(document["generation"]["response_chars"], 5u);
    EXPECT_EQ(document["batch_ref"]["public_seed_sha256"], sha256_hex("17011"));
    // What the page sends back after JSON.parse and JSON.stringify still holds.
    const auto back = test::through_the_page(document);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(validate(*back));

    json resealed = document;
    resealed["integrity"]["digest"] = "x";
    ASSERT_TRUE(seal_candidate_result(resealed));
    EXPECT_EQ(resealed, document);
    json array = json::array();
    EXPECT_EQ(seal_candidate_result(array).error(), "Resultat candidat Ollama invalide.");
}

// The page's tests read this document as the backend builds it.
TEST(TolvenarCandidateResult, PageFixtureIsTheBuiltDocument) {
    const std::string text = sealed_result().dump() + "\n";
    const auto path = test::fixture_path("tolvenar", "candidate-result.json");
    if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1')
        test::write_text_file(path, text);
    EXPECT_EQ(test::read_text_file(path), text);
}

// One mutation per row, applied to a sealed document and resealed unless the
// row is about the seal itself: the first failing rule's text must come out.
TEST(TolvenarCandidateResult, MutationTable) {
    const json removed = json::value_t::discarded;
    struct Case {
        const char* pointer;
        json value; // discarded: the member is removed
        const char* error;
        bool reseal = true;
    };
    const std::string upper_digest = [] {
        std::string d = sealed_result()["integrity"]["digest"];
        for (auto& c : d)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return d;
    }();
    const Case cases[] = {
        {"/generation/duration_ms", 70000, "Empreinte candidate incoherente.", false},
        {"/budget/max_duration_seconds", 30, "Preuve de generation Ollama invalide."},
        {"/integrity/digest", upper_digest, "Empreinte candidate incoherente.", false},
        {"/integrity/digest", "abc", "Empreinte candidate absente.", false},
        {"/integrity", "x", "Empreinte candidate absente.", false},
        {"/integrity/extra", 1, "Champs integrite candidate inattendus.", false},
        {"/integrity/scope", "document", "Contrat d'integrite candidat invalide.", false},
        {"/extra", 1, "Champs resultat candidat Ollama inattendus."},
        {"/cost", removed, "Champs resultat candidat Ollama inattendus."},
        {"/run_id", "tvo-", nullptr},
        {"/run_id", "tvo-" + std::string(77, 'a'),
         "Identite du resultat candidat Ollama invalide."},
        {"/run_id", "tvo-a.b", "Identite du resultat candidat Ollama invalide."},
        {"/run_id", "run-0123", "Identite du resultat candidat Ollama invalide."},
        {"/benchmark", "vodavo-dizu-v1", "Identite du resultat candidat Ollama invalide."},
        {"/selected_backend", "wsl-bwrap", nullptr},
        {"/selected_backend", "docker", "Identite du resultat candidat Ollama invalide."},
        {"/batch_ref/extra", 1, "Champs batch candidat inattendus."},
        {"/host_environment", "windows", nullptr},
        {"/host_environment", "macos", "References du resultat candidat Ollama invalides."},
        {"/reference_pilot_ref/pilot_id", nullptr,
         "References du resultat candidat Ollama invalides."},
        {"/hidden_suite_ref/hidden_seeds_total", 3, "Reference holdout candidate incoherente."},
        {"/hidden_suite_ref/hidden_seeds_total", 2,
         "References du resultat candidat Ollama invalides."},
        {"/hidden_suite_ref/hidden_seeds_total", 17,
         "References du resultat candidat Ollama invalides."},
        {"/hidden_suite_ref/hidden_seeds_total", 5.0,
         "References du resultat candidat Ollama invalides."},
        // 5 and 5.0 are equal numbers yet not the same value.
        {"/hidden_evaluator/hidden_seeds_total", 5.0, "Reference holdout candidate incoherente."},
        {"/hidden_evaluator/hidden_seeds_total", 6, "Reference holdout candidate incoherente."},
        {"/hidden_evaluator/suite_id", removed, "Reference holdout candidate incoherente."},
        {"/candidate/environment", "ollama_wsl", "Candidat Ollama incoherent."},
        {"/candidate/candidate_id", "local-model:ollama_wsl:hermes3:8b",
         "Candidat Ollama incoherent."},
        {"/candidate/model_ref", "/hermes3", "Candidat Ollama incoherent."},
        {"/candidate/model_ref", "a..b", "Candidat Ollama incoherent."},
        {"/candidate/model_ref", "hermes 3", "Candidat Ollama incoherent."},
        {"/candidate/runtime", "cloud", "Candidat Ollama incoherent."},
        {"/consent/paid_api_allowed", true,
         "Consentement du candidat Ollama absent ou incoherent."},
        {"/budget/max_duration_seconds", 240.0, "Duree du candidat Ollama invalide."},
        {"/generation/duration_ms", 185000, nullptr},
        {"/generation/duration_ms", 185001, "Preuve de generation Ollama invalide."},
        {"/generation/duration_ms", 0, "Preuve de generation Ollama invalide."},
        {"/generation/response_chars", 524288, nullptr},
        {"/generation/response_chars", 524289, "Preuve de generation Ollama invalide."},
        {"/generation/response_chars", 0, "Preuve de generation Ollama invalide."},
        {"/generation/eval_count", removed, "Champs generation Ollama inattendus."},
        {"/submission/bytes_total", 1, nullptr},
        {"/submission/bytes_total", 524289, "Soumission candidate invalide."},
        {"/submission/bytes_total", 0, "Soumission candidate invalide."},
        {"/evaluator/submission_digest", upper_digest, "Evaluation visible candidate invalide."},
        {"/evaluator/visible_checks_passed", 6, "Evaluation visible candidate invalide."},
        {"/browser_evaluator/checks_passed", 38, "Preuve navigateur Tolvenar incoherente."},
        {"/hidden_evaluator/submission_digest", sha256_hex("autre"),
         "Preuve holdout Tolvenar incoherente."},
        {"/security/paths_returned", true, "Perimetre de securite candidat elargi."},
        {"/security/temporary_workspace_removed", false, "Preuve de securite candidate absente."},
        {"/security/extra", false, "Champs securite candidate inattendus."},
        {"/cost/api_cost_eur", 0.0, "Mesure de cout candidate trompeuse."},
        {"/cost/local_energy_wh", 0, "Mesure de cout candidate trompeuse."},
        {"/readiness/blockers", "x", "Blocages candidate absents."},
        {"/readiness/blockers",
         {"same_user_vault_isolation_not_enforced", 7, "peer_candidates_not_run",
          "local_energy_not_measured", "hidden_check_families_public_in_source",
          "peer_candidates_not_run"},
         nullptr},
        {"/readiness/blockers/4", "fifth_code", "Readiness candidate trompeuse."},
        {"/readiness/blockers/0", removed, "Readiness candidate trompeuse."},
        {"/readiness/winner_declared", true, "Readiness candidate trompeuse."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pointer) + " = " +
                     (c.value.is_discarded() ? "-" : c.value.dump()));
        json document = sealed_result();
        const json::json_pointer pointer(c.pointer);
        if (c.value.is_discarded()) {
            json& parent = document[pointer.parent_pointer()];
            if (parent.is_array())
                parent.erase(std::stoul(pointer.back()));
            else
                parent.erase(pointer.back());
        } else {
            document[pointer] = c.value;
        }
        if (c.reseal) {
            ASSERT_TRUE(seal_candidate_result(document));
        }
        const auto result = validate(document);
        EXPECT_EQ(result ? std::string() : result.error(), c.error ? c.error : "");
    }
    EXPECT_EQ(validate(json::array()).error(), "Objet resultat candidat Ollama absent.");
}

} // namespace
} // namespace kelvanor
