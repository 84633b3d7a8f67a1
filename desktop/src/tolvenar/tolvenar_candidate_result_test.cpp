/*
 * Builds one sealed result from constants and holds the assemble, seal and validate steps against
 * it. The first test covers the normal path and the trip through the page's JSON, the second
 * compares the document byte for byte with a stored fixture, and the table changes one member at a
 * time and expects the exact refusal text. Each table row starts from a fresh copy, so no row
 * depends on another. Changing the fixture's values can move several expectations at once, because
 * the rows are tuned to its numbers.
 */
#include "tolvenar/tolvenar_candidate_result.hpp"

#include "core/canonical_json.hpp"
#include "core/sha256.hpp"
#include "support/fixture_path.hpp"
#include "support/page_round_trip.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_candidate_result_test_fixture.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

using test::kCandidateSubmissionDigest;
using test::sealed_candidate_result;

Result<void> validate(const json& document) {
    return validate_tolvenar_ollama_candidate_result(document);
}

TEST(TolvenarCandidateResult, AssembledDocumentSealsAndValidates) {
    const json document = sealed_candidate_result();
    // Stops here on a refusal, since the reads below use operator[] on a const document, which
    // must not be called with an absent key.
    ASSERT_TRUE(validate(document)) << validate(document).error();
    // Twenty content members plus the integrity block, the same number as kCandidateResultMembers
    // lists.
    EXPECT_EQ(document.size(), 21u);
    // The fixture's answer is five accented letters, ten bytes in UTF-8, so a count of 5 shows
    // that characters are counted and not bytes.
    EXPECT_EQ(document["generation"]["response_chars"], 5u);
    // The digest is taken over the seed's decimal text, "17011", not over its binary form.
    EXPECT_EQ(document["batch_ref"]["public_seed_sha256"], sha256_hex("17011"));
    // What the page sends back after JSON.parse and JSON.stringify still holds.
    const auto back = test::through_the_page(document);
    ASSERT_TRUE(back) << back.error();
    EXPECT_TRUE(validate(*back));

    // Sealing has to ignore the digest already present: starting from "x" it must arrive at the
    // very same document, so sealing twice changes nothing.
    json resealed = document;
    resealed["integrity"]["digest"] = "x";
    ASSERT_TRUE(seal_candidate_result(resealed));
    EXPECT_EQ(resealed, document);
    // Sealing takes a mutable reference, hence the named array; a value that is not an object is
    // refused with an error.
    json array = json::array();
    EXPECT_EQ(seal_candidate_result(array).error(), "Resultat candidat Ollama invalide.");
}

// The page's tests read this document as the backend builds it.
TEST(TolvenarCandidateResult, PageFixtureIsTheBuiltDocument) {
    // Compact dump plus one final newline; the comparison below covers every byte, so a change of
    // member order or number format shows up too.
    const std::string text = sealed_candidate_result().dump() + "\n";
    const auto path = test::fixture_path("tolvenar", "candidate-result.json");
    // With the variable's first character equal to '1' the fixture is rewritten before it is read
    // back, so in that mode the comparison only confirms the write. A normal run leaves the file
    // untouched.
    if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1')
        test::write_text_file(path, text);
    EXPECT_EQ(test::read_text_file(path), text);
}

// One mutation per row, applied to a sealed document and resealed unless the
// row is about the seal itself: the first failing rule's text must come out.
TEST(TolvenarCandidateResult, MutationTable) {
    // A discarded value marks removal because null is itself a value under test: the pilot_id row
    // sets the member to null instead of removing it.
    const json removed = json::value_t::discarded;
    struct Case {
        const char* pointer;
        json value; // discarded: the member is removed
        // A null pointer means the changed document must still validate, which pins the accepted
        // side of a limit.
        const char* error;
        // Must be false for changes inside the integrity block, since sealing would replace the
        // block and wipe out the change. The first row also turns it off: 70000 ms lies within the
        // budget, so only the stale digest can cause the refusal.
        bool reseal = true;
    };
    // The same hexadecimal digits in capitals, used to show that digests are compared byte for
    // byte. The cast to unsigned char is needed because toupper is undefined for negative values
    // other than EOF.
    const std::string upper_digest = [] {
        std::string d = sealed_candidate_result()["integrity"]["digest"];
        for (auto& c : d)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return d;
    }();
    // Limits are tested in pairs. With the 180 second budget, 185000 ms passes and 185001 ms
    // fails; a run id of 4 + 77 = 81 bytes is one too long. For the hidden seed total, 2 and 17
    // fail the range rule, while 3 and 6 pass it and then fail against the proof's 5. Rows with
    // 5.0 or 0.0 matter because the JSON library treats 5.0 and 5 as equal, so a plain comparison
    // would let a float through. The accepted blockers row holds a number and a repeated code.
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
        {"/hidden_suite_ref/hidden_seeds_total", 6, "Reference holdout candidate incoherente."},
        {"/hidden_evaluator/hidden_seeds_total", 5.0, "Preuve holdout Tolvenar incoherente."},
        {"/hidden_evaluator/suite_id", removed, "Champs de preuve holdout inattendus."},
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
        // Names the row in any failure message, since all rows share the same assertions.
        SCOPED_TRACE(std::string(c.pointer) + " = " +
                     (c.value.is_discarded() ? "-" : c.value.dump()));
        json document = sealed_candidate_result();
        const json::json_pointer pointer(c.pointer);
        if (c.value.is_discarded()) {
            // An array element is erased by numeric index and an object member by name, so the
            // pointer's last token has to be converted for a path such as "/readiness/blockers/0".
            json& parent = document[pointer.parent_pointer()];
            if (parent.is_array())
                parent.erase(std::stoul(pointer.back()));
            else
                parent.erase(pointer.back());
        } else {
            // Assigning through a pointer also creates a member that does not exist yet, which is
            // how the "extra" rows add theirs.
            document[pointer] = c.value;
        }
        // Without a new seal the old digest would no longer match, and that mismatch could hide
        // the rule the row is about.
        if (c.reseal) {
            ASSERT_TRUE(seal_candidate_result(document));
        }
        const auto result = validate(document);
        // Success becomes an empty string so that both outcomes compare as text; the null check is
        // needed because a string cannot be compared with a null pointer.
        EXPECT_EQ(result ? std::string() : result.error(), c.error ? c.error : "");
    }
    EXPECT_EQ(validate(json::array()).error(), "Objet resultat candidat Ollama absent.");
}

} // namespace
} // namespace kelvanor
