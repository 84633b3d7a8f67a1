/*
 * Pins down the accept and refuse rules of a local-model candidate run, down to the exact French
 * message of each refusal tested. The fixtures build an accepted document anew on each call, a
 * table row changes one spot of it, and the check's error text is compared, with an empty text
 * standing for acceptance. Because of this, rewording a message in the checks means changing these
 * tables too. Only the folder test touches the disk, inside a temporary directory.
 */
#include "tolvenar/tolvenar_candidate_checks.hpp"

#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Accepted as it stands. The checks answer a wrong set of members and a wrong value with two
// different messages, so a case that adds or drops a member must not expect the message of a bad
// value.
json consent() {
    return json::parse(R"({"confirmed":true,"scope":"ollama_local_hidden_holdout_candidate_v3",
        "candidate_model_allowed":true,"external_network_access":false,
        "loopback_ollama_allowed":true,"paid_api_allowed":false,"hidden_suite_allowed":true,
        "generated_code_execution_allowed":true})");
}

// 300 lies inside the accepted 30 to 600 seconds, and 524288 repeats kCandidateOutputBudgetBytes
// as a literal, so changing that constant means changing this text as well.
json budget() {
    return json::parse(R"({"max_duration_seconds":300,"max_attempts":1,"max_api_cost_eur":0,
        "max_output_bytes":524288})");
}

// The parts of a compile result the candidate run reads.
json compile_result() {
    // The wanted stack stands at index 1, and its worker at index 1 of the bindings, behind
    // entries that must be skipped: a lookup that just took the first element would fail. The
    // pointers in the tests below spell out these indexes, so reordering the entries breaks them.
    // The suite digest starts in upper case to make a case-blind comparison show up.
    return json::parse(R"({"experiment":{
        "candidate_stacks":[
          {"key":"codex-solo","available":true,"execution_started":false,"scores_computed":false,
           "bindings":[]},
          {"key":"ollama-local","available":true,"execution_started":false,"scores_computed":false,
           "bindings":[{"role":"planner","candidate":{"candidate_id":"x","environment":"y"}},
                       {"role":"worker","candidate":{
                          "candidate_id":"local-model:ollama_native:qwen3:8b",
                          "environment":"ollama_native"}}]}],
        "protocol":{"hidden_suite":{"status":"locally_sealed","suite_id":"hs-0123abcd",
          "digest":"ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789",
          "receipt_digest":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
          "hidden_seeds_total":5,"checks_total":5,"contents_embedded":false,
          "encrypted_at_rest":false,"worker_access_blocked":false,"evaluator_isolated":false}}}})");
}

TEST(TolvenarCandidateChecks, ConsentAndBudgetAcceptOneFormOnly) {
    struct Case {
        const char* name;
        bool is_consent;
        // An empty pointer leaves the fixture as it is, and the row's value is then ignored.
        const char* pointer;
        json value;        // written at `pointer`; discarded value: member removed
        const char* error; // nullptr: accepted
    };
    // Removal needs a marker of its own because JSON null is an ordinary value that a row could
    // want to write.
    const json removed = json::value_t::discarded;
    // The duration rows sit on both edges: 30 and 600 pass, 29 and 601 fail. 300.0 and 0.0 are
    // refused although the JSON library's == finds them equal to 300 and 0, so the check has to
    // look at the number's type and not just its value.
    const Case cases[] = {
        {"consent as sent", true, "", nullptr, nullptr},
        {"ninth member", true, "/note", "x", "Champs consentement candidat inattendus."},
        {"member missing", true, "/confirmed", removed, "Champs consentement candidat inattendus."},
        {"confirmed as text", true, "/confirmed", "true",
         "Consentement du candidat Ollama absent ou incoherent."},
        {"network asked", true, "/external_network_access", true,
         "Consentement du candidat Ollama absent ou incoherent."},
        {"other scope", true, "/scope", "reference_worker_pilot_v1",
         "Consentement du candidat Ollama absent ou incoherent."},
        {"budget as sent", false, "", nullptr, nullptr},
        {"30 s", false, "/max_duration_seconds", 30, nullptr},
        {"600 s", false, "/max_duration_seconds", 600, nullptr},
        {"29 s", false, "/max_duration_seconds", 29, "Duree du candidat Ollama invalide."},
        {"601 s", false, "/max_duration_seconds", 601, "Duree du candidat Ollama invalide."},
        {"300.0 s", false, "/max_duration_seconds", 300.0, "Duree du candidat Ollama invalide."},
        {"cost 0.0", false, "/max_api_cost_eur", 0.0, "Budget du candidat Ollama trop large."},
        {"two attempts", false, "/max_attempts", 2, "Budget du candidat Ollama trop large."},
        {"bigger output", false, "/max_output_bytes", 524289,
         "Budget du candidat Ollama trop large."},
        {"fifth member", false, "/extra", 1, "Champs budget candidat inattendus."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = c.is_consent ? consent() : budget();
        if (*c.pointer != '\0') {
            // erase takes a plain key, not a pointer, so the leading slash is skipped:
            // "/confirmed" becomes "confirmed". This works for top-level members only.
            if (c.value.is_discarded())
                document.erase(std::string(c.pointer + 1));
            else
                document[json::json_pointer(c.pointer)] = c.value;
        }
        // The two checks answer different Result types, so only the error text is carried out of
        // the branches; it stays empty on success.
        std::string error;
        if (c.is_consent) {
            if (auto result = validate_candidate_consent(document); !result)
                error = result.error();
        } else if (auto result = validate_candidate_budget(document); !result) {
            error = result.error();
        }
        EXPECT_EQ(error, c.error ? c.error : "");
    }
    EXPECT_EQ(validate_candidate_consent(json::array()).error(),
              "Objet consentement candidat absent.");
    // The four right numbers in an array are still refused: the budget has to be an object with
    // named members.
    EXPECT_EQ(validate_candidate_budget(json::array({300, 1, 0, 524288})).error(),
              "Objet budget candidat absent.");
    EXPECT_EQ(*validate_candidate_budget(budget()), std::chrono::seconds(300));
}

// The model is what remains of the id after the environment's prefix:
// "local-model:ollama_native:qwen3:8b" loses "local-model:ollama_native:" and leaves "qwen3:8b",
// whose own colon must survive.
TEST(TolvenarCandidateChecks, StackBindingFindsTheFirstOllamaWorker) {
    const auto bound = find_candidate_stack_binding(compile_result());
    ASSERT_TRUE(bound) << bound.error();
    EXPECT_EQ(bound->candidate_id, "local-model:ollama_native:qwen3:8b");
    EXPECT_EQ(bound->model, "qwen3:8b");
    EXPECT_EQ(bound->runtime, "native");
    EXPECT_EQ(bound->environment, "ollama_native");

    const std::string worker = "/experiment/candidate_stacks/1/bindings/1/candidate";
    struct Case {
        const char* name;
        std::string pointer;
        json value;
        const char* error;
    };
    // The prefix has to agree with the environment member, so an ollama_wsl id beside the
    // fixture's ollama_native is refused. An id that ends right after its prefix leaves an empty
    // model, which fails the same way. "available" has to be a real boolean: the number 1 counts
    // as not ready.
    const Case cases[] = {
        {"wsl road",
         worker,
         {{"candidate_id", "local-model:ollama_wsl:hermes3"}, {"environment", "ollama_wsl"}},
         nullptr},
        {"prefix only", worker + "/candidate_id",
         "local-model:ollama_native:", "Reference du worker Ollama invalide."},
        {"wrong prefix", worker + "/candidate_id", "local-model:ollama_wsl:qwen3",
         "Reference du worker Ollama invalide."},
        {"double slash", worker + "/candidate_id", "local-model:ollama_native:a//b",
         "Reference du worker Ollama invalide."},
        {"dot dot", worker + "/candidate_id", "local-model:ollama_native:a..b",
         "Reference du worker Ollama invalide."},
        {"id a number", worker + "/candidate_id", 7, "Identifiant du worker Ollama absent."},
        {"environment absent", worker + "/environment", nullptr, "Environnement Ollama absent."},
        {"environment other", worker + "/environment", "ollama_cloud",
         "Environnement du worker Ollama invalide."},
        {"no worker", "/experiment/candidate_stacks/1/bindings/1/role", "builder",
         "Worker Ollama absent de l'experience."},
        {"bindings not array", "/experiment/candidate_stacks/1/bindings", "x",
         "Worker Ollama absent de l'experience."},
        {"started", "/experiment/candidate_stacks/1/execution_started", true,
         "La stack Ollama locale n'est pas prete."},
        {"available as 1", "/experiment/candidate_stacks/1/available", 1,
         "La stack Ollama locale n'est pas prete."},
        {"no stack", "/experiment/candidate_stacks/1/key", "claude-solo",
         "La stack Ollama locale n'est pas dans l'experience."},
        {"stacks empty", "/experiment/candidate_stacks", json::array(),
         "La stack Ollama locale n'est pas dans l'experience."},
        // A second, ready "ollama-local" stack is never looked at.
        {"second stack",
         "/experiment/candidate_stacks/0",
         {{"key", "ollama-local"}, {"available", false}},
         "La stack Ollama locale n'est pas prete."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = compile_result();
        // Here a null value on an environment pointer means removal, unlike the discarded marker
        // of the consent table; a null on another pointer would be written as it is.
        if (c.value.is_null() && c.pointer.ends_with("/environment"))
            document[json::json_pointer(worker)].erase("environment");
        else
            document[json::json_pointer(c.pointer)] = c.value;
        const auto result = find_candidate_stack_binding(document);
        EXPECT_EQ(result ? std::string() : result.error(), c.error ? c.error : "");
    }
}

TEST(TolvenarCandidateChecks, HiddenSuiteReferenceChecksEachMember) {
    EXPECT_TRUE(check_hidden_suite_reference(compile_result()));
    const std::string suite = "/experiment/protocol/hidden_suite";
    struct Case {
        const char* member;
        json value;
    };
    // Each row spoils one member and the rest stays valid, so a refusal can only come from that
    // member. The seed rows stand just outside the accepted range of 3 to 16, and 5.0 fails for
    // being a floating-point number.
    const Case refused[] = {
        {"status", "sealed"},        {"suite_id", "hs-a.b"},          {"suite_id", "xs-1"},
        {"digest", "abc"},           {"receipt_digest", nullptr},     {"hidden_seeds_total", 2},
        {"hidden_seeds_total", 17},  {"hidden_seeds_total", 5.0},     {"checks_total", 6},
        {"contents_embedded", true}, {"evaluator_isolated", "false"},
    };
    for (const auto& c : refused) {
        // Some members appear in several rows and every row expects the same message, so the trace
        // needs the value as well to tell which one failed.
        SCOPED_TRACE(std::string(c.member) + " " + c.value.dump());
        json document = compile_result();
        document[json::json_pointer(suite + "/" + c.member)] = c.value;
        EXPECT_EQ(check_hidden_suite_reference(document).error(),
                  "Reference Hidden Suite locale invalide.");
    }
    // Both ends of the range pass while checks_total stays 5, so the number of checks must not be
    // tied to the number of seeds.
    for (const int seeds : {3, 16}) {
        json document = compile_result();
        document[json::json_pointer(suite + "/hidden_seeds_total")] = seeds;
        EXPECT_TRUE(check_hidden_suite_reference(document));
    }
    // A missing reference has its own message, distinct from that of a malformed one.
    json without = compile_result();
    without["experiment"]["protocol"].erase("hidden_suite");
    EXPECT_EQ(check_hidden_suite_reference(without).error(),
              "Reference Hidden Suite absente de l'experience.");
}

TEST(TolvenarCandidateChecks, SuiteOfTheRunMustBeTheCompiledOne) {
    // The values are given by position and mirror the reference in compile_result(): same id, same
    // two digests, five seeds for hidden_seeds_total and 5 for checks_total. Change one side and
    // the other must follow.
    const HiddenSuiteRunInputs suite{
        "hs-0123abcd",
        "ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789",
        "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        {1, 2, 3, 4, 5},
        5};
    EXPECT_TRUE(check_hidden_suite_unchanged(compile_result(), suite));
    struct Case {
        const char* name;
        std::function<void(HiddenSuiteRunInputs&)> change;
    };
    // Lowering the first letter keeps the same hexadecimal value and is still refused, since the
    // bytes differ. The receipt changes only in its last character, index 63 of 64, which a
    // comparison of a shortened digest would miss. The sixth seed leaves both digests alone, so
    // the count itself has to be compared.
    const Case changed[] = {
        {"digest in lower case", [](auto& s) { s.suite_digest[0] = 'a'; }},
        {"another id", [](auto& s) { s.suite_id = "hs-other"; }},
        {"another receipt", [](auto& s) { s.receipt_digest[63] = '0'; }},
        {"sealed again with six seeds", [](auto& s) { s.hidden_seeds.push_back(6); }},
        {"four checks", [](auto& s) { s.private_checks_total = 4; }},
    };
    for (const auto& c : changed) {
        SCOPED_TRACE(c.name);
        auto other = suite;
        c.change(other);
        EXPECT_EQ(check_hidden_suite_unchanged(compile_result(), other).error(),
                  "La Hidden Suite locale a change depuis la compilation.");
    }
    // With the reference gone there is nothing to compare against, and the error must say that
    // rather than claim that the suite changed.
    json without = compile_result();
    without["experiment"]["protocol"].erase("hidden_suite");
    EXPECT_EQ(check_hidden_suite_unchanged(without, suite).error(),
              "Reference Hidden Suite absente de l'experience.");
    EXPECT_EQ(require_suite_for_run(std::nullopt).error(),
              "La Hidden Suite locale requise a ete effacee.");
    EXPECT_EQ(require_suite_for_run(suite)->suite_id, "hs-0123abcd");
}

TEST(TolvenarCandidateChecks, ModelReferenceRule) {
    for (const char* good : {"qwen3:8b", "library/qwen3:8b", "a", "hermes3_x-1.0"})
        EXPECT_TRUE(valid_candidate_model_ref(good)) << good;
    // The rows cover the empty text, a leading slash, the two forbidden pairs, characters outside
    // the set and a length of 181, one byte over the limit that the last line of this test
    // accepts.
    for (const std::string& bad :
         {std::string(), std::string("/qwen"), std::string("a..b"), std::string("a//b"),
          std::string("qwen 3"), std::string(181, 'a'), std::string("qwen@3")})
        EXPECT_FALSE(valid_candidate_model_ref(bad)) << bad;
    EXPECT_TRUE(valid_candidate_model_ref(std::string(180, 'a')));
}

TEST(TolvenarCandidateChecks, FoldersInsideTheRunFolderMustBeFresh) {
    test::TempAppDir dir;
    const fs::path run = dir.root() / "tvo-0123";
    // The check also creates the folder, so this first call sets up the rest of the test: the mode
    // is read from the folder it made, and the same call repeated below must fail because the name
    // is now taken.
    ASSERT_TRUE(check_candidate_run_dir_fresh(run));
    struct stat info {};
    ASSERT_EQ(::lstat(run.c_str(), &info), 0);
    // The mask keeps just the permission bits, as st_mode also holds the file type.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(check_candidate_run_dir_fresh(run).error(),
              "Le dossier du run Ollama doit etre neuf.");
    // The link points at nothing, and a test that follows links, as fs::exists does, would report
    // the name as free. The check has to see the link itself.
    fs::create_symlink(dir.root() / "nowhere", run / "evaluation");
    EXPECT_EQ(check_candidate_run_dir_fresh(run / "evaluation").error(),
              "Le dossier du run Ollama doit etre neuf.");
    // The refused call must not have created a folder at the far end of the link.
    EXPECT_FALSE(fs::exists(dir.root() / "nowhere"));
}

TEST(TolvenarCandidateChecks, ReferencePilotDigestMustBeText) {
    EXPECT_EQ(*require_reference_pilot_digest(json{{"integrity", {{"digest", "ab"}}}}), "ab");
    // The digest can be missing, be a number, or the whole result can be a bare text; each ends in
    // the same error instead of an exception.
    for (const json& pilot : {json::object(), json{{"integrity", {{"digest", 5}}}}, json("x")})
        EXPECT_EQ(require_reference_pilot_digest(pilot).error(),
                  "Empreinte du pilote de reference absente.");
}

} // namespace
} // namespace kelvanor
