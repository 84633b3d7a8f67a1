/*
 * Checks the sealing and validation of the pilot receipt from both sides: receipts that must pass,
 * and changed ones that must fail with an exact text. Most cases take a fresh sealed_receipt(),
 * alter its JSON in place and hand it to the validator. Whether the altered receipt is sealed
 * again decides what is tested. Without a new seal, a refusal with another text than the digest
 * mismatch shows a rule that is applied before the digests are compared; with a new seal the
 * digest fits and the content alone is judged. One test can also rewrite a stored fixture file.
 */
#include "workstack_arena/workstack_arena_receipt.hpp"

#include "evidence/workstack_routing_claims.hpp"
#include "support/fixture_path.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "workstack_arena/workstack_arena_receipt_test_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace kelvanor {
namespace {

using test::budget_of;
using test::consent_for;
using test::kSubmission;
using test::sealed_receipt;

TEST(WorkstackArenaReceipt, ASealedReceiptPassesAndCopiesWhatItRefersTo) {
    const json receipt = sealed_receipt();
    // Result<void>{} is the success value, so if the check fails the test prints the refusal as
    // well.
    EXPECT_EQ(validate_workstack_arena_run_result(receipt), Result<void>{});
    EXPECT_EQ(receipt["host_environment"], "linux");
    EXPECT_EQ(receipt["workstack_ref"]["workstack_id"], "ws-072824da909c98d8e8c30cdd");
    // The run takes this digest from the pilot JSON of the fixture; the workstack, routing and
    // pilot carry '1', '2' and '3' digits, so a reference copied from the wrong document would
    // show.
    EXPECT_EQ(receipt["reference_pilot_ref"]["integrity_digest"], std::string(64, '3'));
    // The seed 0 is hashed as the one-character text "0".
    EXPECT_EQ(receipt["batch_ref"]["public_seed_sha256"],
              "5feceb66ffc86f38d952786c6d696c79c2dbc239dd4e91b46729d73a27fb57e9");
    // An unmeasured cost is null and not 0: the "amount zero" case below shows that 0 is refused.
    EXPECT_TRUE(receipt["cost"]["amount_eur"].is_null());
    // A receipt round-tripped through the page's parser keeps its digest.
    EXPECT_EQ(validate_workstack_arena_run_result(json::parse(receipt.dump())), Result<void>{});
}

// Builds the newer form of the block, which has counts and bounds. The memory bound, 4294967296,
// is one more than an unsigned 32-bit integer can hold, so it also needs 64-bit handling on its
// way through the seal.
json sandbox_of(const char* credentials) {
    return {{"backend", "bubblewrap"},
            {"network", "vendor_only"},
            {"egress", {{"allowed", 3}, {"refused", 1}}},
            {"bounds",
             {{"workspace_bytes", 268435456},
              {"config_bytes", 16777216},
              {"memory_bytes_per_process", 4294967296},
              {"processes", 512}}},
            {"credentials", credentials}};
}

// A sandboxed run's receipt states its network, what its proxy let through
// and refused, the bounds that held, and what became of the credentials
// file, in one of three words, under the seal. A receipt made before the
// proxy (its network named in words, no counts or bounds) is still read; a
// network, counts or bounds of another form are not.
TEST(WorkstackArenaReceipt, ASandboxedReceiptSaysItsNetworkAndWhatBecameOfTheCredentials) {
    for (const char* word : {"unchanged", "same_account_refresh_kept", "refused_user_file_kept"}) {
        SCOPED_TRACE(word);
        json receipt = sealed_receipt();
        receipt["agent_sandbox"] = sandbox_of(word);
        // The new member is not covered by the digest that sealed_receipt() stored, so without
        // this second seal the check would end in a digest mismatch.
        const auto sealed = seal_workstack_arena_result(receipt);
        ASSERT_TRUE(sealed.has_value());
        const auto valid = validate_workstack_arena_run_result(*sealed);
        EXPECT_TRUE(valid.has_value()) << valid.error();
    }
    // Each variant below departs from a valid block in one respect, so a wrong verdict points at
    // one rule. This one is the older form: words for the network, and neither counts nor bounds.
    json earlier = sandbox_of("unchanged");
    earlier.erase("egress");
    earlier.erase("bounds");
    earlier["network"] = "réseau propre via pasta";
    // Mixes the two forms: the network in words with the newer counts. The block must match one
    // form as a whole.
    json counted_earlier = earlier;
    counted_earlier["egress"] = sandbox_of("unchanged")["egress"];
    json uncounted = sandbox_of("unchanged");
    uncounted.erase("egress");
    json negative = sandbox_of("unchanged");
    negative["egress"]["refused"] = -1;
    json open_network = sandbox_of("unchanged");
    open_network["network"] = "host";
    // The process bound may be null, yet the key must still be there; the memory bound below gets
    // no such freedom to be something other than a number.
    json as_root = sandbox_of("unchanged");
    as_root["bounds"]["processes"] = nullptr;
    json unbounded = sandbox_of("unchanged");
    unbounded.erase("bounds");
    json no_memory = sandbox_of("unchanged");
    no_memory["bounds"]["memory_bytes_per_process"] = "4 Gio";
    const struct {
        const char* name;
        json sandbox;
        bool valid;
    } cases[] = {
        {"made before the proxy", earlier, true},
        {"earlier words with counts", counted_earlier, false},
        {"no counts", uncounted, false},
        {"a negative count", negative, false},
        {"another network", open_network, false},
        {"processes unbounded as root", as_root, true},
        {"no bounds", unbounded, false},
        {"a bound in words", no_memory, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json receipt = sealed_receipt();
        receipt["agent_sandbox"] = c.sandbox;
        const auto sealed = seal_workstack_arena_result(receipt);
        ASSERT_TRUE(sealed.has_value());
        // Compares acceptance alone, not the text, because the table holds both valid and refused
        // blocks. The seal succeeds for the refused ones too: sealing does not judge the block.
        EXPECT_EQ(validate_workstack_arena_run_result(*sealed).has_value(), c.valid);
    }
}

// Table of single changes made after the seal, each with the text it must give. They all break the
// digest as well, so a case that expects another text also fixes the order: that rule has to be
// applied before the digest comparison, which gives its text when nothing earlier refuses.
TEST(WorkstackArenaReceipt, EachStepRefusesWithItsOwnText) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* expected;
    };
    // The cases keep c_str() pointers into these three strings, so they must outlive the table and
    // stay unmodified.
    const std::string fixed = "Resultat Workstack Arena non conforme.";
    const std::string digest_missing = "Empreinte Workstack Arena absente.";
    const std::string mismatch = "Empreinte Workstack Arena incoherente.";
    const Case cases[] = {
        {"schema", [](json& r) { r["schema"] = "x"; }, fixed.c_str()},
        {"run id without prefix", [](json& r) { r["run_id"] = "wsb-1"; }, fixed.c_str()},
        {"candidate id with a slash", [](json& r) { r["candidate"]["id"] = "codex-cli:a/b"; },
         fixed.c_str()},
        {"attempts as a float", [](json& r) { r["execution"]["attempts"] = 1.0; }, fixed.c_str()},
        {"output over budget",
         [](json& r) {
             // Each count fits the budget of 524288 alone, but together they make 600000. The
             // limit applies to the sum of both streams, and the unchanged fixture sits exactly on
             // it.
             r["execution"]["stdout_bytes"] = 300000;
             r["execution"]["stderr_bytes"] = 300000;
         },
         fixed.c_str()},
        {"missing stderr count", [](json& r) { r["execution"].erase("stderr_bytes"); },
         fixed.c_str()},
        {"amount zero", [](json& r) { r["cost"]["amount_eur"] = 0; }, fixed.c_str()},
        {"board written", [](json& r) { r["security"]["board_written"] = true; }, fixed.c_str()},
        {"winner declared", [](json& r) { r["readiness"]["winner_declared"] = true; },
         fixed.c_str()},
        {"no consent", [](json& r) { r.erase("consent"); },
         "Objet consentement Workstack Arena absent."},
        {"consent with a thirteenth member", [](json& r) { r["consent"]["extra"] = true; },
         "Champs consentement Workstack Arena inattendus."},
        {"hidden suite allowed", [](json& r) { r["consent"]["hidden_suite_allowed"] = true; },
         "Consentement Workstack Arena absent ou trop large."},
        {"consent names another tool",
         [](json& r) { r["consent"]["candidate_id"] = "codex-cli:other"; },
         "Consentement Workstack Arena absent ou trop large."},
        {"duration 300.0", [](json& r) { r["budget"]["max_duration_seconds"] = 300.0; },
         "Duree Workstack Arena invalide."},
        {"two attempts", [](json& r) { r["budget"]["max_attempts"] = 2; },
         "Budget Workstack Arena trop large."},
        {"gate digest differs",
         [](json& r) { r["evaluator"]["submission_digest"] = std::string(64, 'd'); },
         "Evaluation statique Workstack Arena incoherente."},
        {"gate checks", [](json& r) { r["evaluator"]["visible_checks_passed"] = 6; },
         "Evaluation statique Workstack Arena incoherente."},
        {"prompt digest short", [](json& r) { r["execution"]["prompt_sha256"] = "abc"; },
         digest_missing.c_str()},
        {"blocker missing", [](json& r) { r["readiness"]["blockers"].erase(0); },
         "Limites Workstack Arena trompeuses."},
        {"run value changed after the seal", [](json& r) { r["execution"]["duration_ms"] = 1; },
         mismatch.c_str()},
        {"agent sandbox with a member more",
         [](json& r) {
             // A complete, valid block comes first, so that the extra member is the sole reason
             // for the refusal.
             r["agent_sandbox"] = sandbox_of("unchanged");
             r["agent_sandbox"]["x"] = 1;
         },
         fixed.c_str()},
        {"agent sandbox without its credentials",
         [](json& r) {
             r["agent_sandbox"] = sandbox_of("unchanged");
             r["agent_sandbox"].erase("credentials");
         },
         fixed.c_str()},
        {"credentials of no known kind", [](json& r) { r["agent_sandbox"] = sandbox_of("kept"); },
         fixed.c_str()},
        {"agent sandbox as a word", [](json& r) { r["agent_sandbox"] = "bubblewrap"; },
         fixed.c_str()},
        // The receipt says the user's file was kept when another account came back.
        {"credentials changed after the seal",
         [](json& r) { r["agent_sandbox"] = sandbox_of("same_account_refresh_kept"); },
         mismatch.c_str()},
        {"extra member after the seal", [](json& r) { r["note"] = "x"; }, mismatch.c_str()},
        {"upper-case stored digest",
         [](json& r) {
             // The digest is compared as text with regard to case: the same hexadecimal value in
             // capitals does not match.
             std::string d = r["integrity"]["digest"];
             for (char& ch : d) {
                 // std::toupper is undefined for negative values other than EOF, hence the cast to
                 // unsigned char first.
                 ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             }
             r["integrity"]["digest"] = d;
         },
         mismatch.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json receipt = sealed_receipt();
        c.change(receipt);
        // The receipt is deliberately not sealed again here; doing so would make the cases that
        // expect the mismatch text pass validation or fail elsewhere.
        EXPECT_EQ(validate_workstack_arena_run_result(receipt), fail(c.expected));
    }
    // A browser evidence block that does not hold gives that check's own text.
    json receipt = sealed_receipt();
    receipt["browser_evaluator"]["checks_passed"] = 38;
    const auto browser = validate_workstack_arena_run_result(receipt);
    // Needed before the comparison below: if both checks wrongly succeeded, their results would be
    // equal and the test would pass.
    ASSERT_FALSE(browser.has_value());
    // The expected text is obtained by calling the browser check directly with the same submission
    // digest, so a rewording there does not break this test.
    EXPECT_EQ(browser,
              validate_tolvenar_browser_evidence(receipt["browser_evaluator"], kSubmission));
}

// Changes that the content rules tolerate. Each receipt is sealed again before the check; left
// with the old seal, it would be refused for its digest.
TEST(WorkstackArenaReceipt, WhatOnlyTheDigestHoldsOrWhatNeverMatters) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
    };
    const Case cases[] = {
        {"blocker repeated",
         [](json& r) { r["readiness"]["blockers"].push_back("peer_candidates_not_run"); }},
        {"blockers reordered and a number among them",
         [](json& r) {
             // The list is replaced, not extended: the four required blockers are all present in
             // another order, and the 7 is ignored. Together with the "blocker missing" case this
             // shows that presence counts, not order, number or type of the other entries.
             r["readiness"]["blockers"] = {7, "human_winner_decision_required",
                                           "vendor_cost_not_measured", "peer_candidates_not_run",
                                           "hidden_suite_not_evaluated"};
         }},
        {"a dot in the run id", [](json& r) { r["run_id"] = "wsa-a.b"; }},
        {"the prefix alone as candidate id",
         [](json& r) {
             // Both ids change together because the consent must name the receipt's candidate byte
             // for byte; changing one would be refused as a consent that is too wide.
             r["candidate"]["id"] = "codex-cli:";
             r["consent"]["candidate_id"] = "codex-cli:";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json receipt = sealed_receipt();
        c.change(receipt);
        auto sealed = seal_workstack_arena_result(receipt);
        ASSERT_TRUE(sealed.has_value());
        EXPECT_EQ(validate_workstack_arena_run_result(*sealed), Result<void>{});
    }
    // Extra members inside the integrity block do not disturb the check.
    json receipt = sealed_receipt();
    // Added after the seal without harm, whereas the same note at the top level gives a mismatch
    // in the table above: the digest does not cover the contents of its own block.
    receipt["integrity"]["note"] = "x";
    EXPECT_EQ(validate_workstack_arena_run_result(receipt), Result<void>{});
    // A value that is not an object has nowhere to take the integrity block, and gives a failure
    // instead of an exception.
    EXPECT_EQ(seal_workstack_arena_result(json::array()),
              fail("Resultat Workstack Arena invalide."));
}

TEST(WorkstackArenaReceipt, TheLedgerClaimsASealedReceiptThroughThisValidator) {
    const json receipt = sealed_receipt();
    // The validator is handed over as a function, so the claims code gets its verdict from the
    // caller's choice of check.
    auto claims = workstack_arena_pilot_claims(validate_workstack_arena_run_result, receipt);
    ASSERT_TRUE(claims.has_value()) << claims.error();
    EXPECT_EQ(claims->at("claims").at("candidate_id"), "codex-cli:0.42");
    EXPECT_EQ(claims->at("claims").at("environment"), "linux_native");
    // Changes 1200 to 5 under the old seal. The validator's own text must come back unchanged
    // through the claims function.
    json changed = receipt;
    changed["execution"]["duration_ms"] = 5;
    EXPECT_EQ(workstack_arena_pilot_claims(validate_workstack_arena_run_result, changed),
              fail("Empreinte Workstack Arena incoherente."));
}

// The page's tests read this receipt as the backend seals it.
TEST(WorkstackArenaReceipt, PageFixtureIsTheBuiltDocument) {
    // The whole serialized text is compared, final newline included, so a change to the builder,
    // the seal or the fixture values fails here until the stored file is written anew.
    const std::string text = sealed_receipt().dump() + "\n";
    const auto path = test::fixture_path("workstack_arena", "receipt.json");
    // Just the first character is looked at: "1" and "10" both turn the rewrite on, an empty value
    // does not. With it on, the comparison below reads back what was just written, so it cannot
    // reveal a difference from the earlier file.
    if (const char* update = std::getenv("KELVANOR_UPDATE_FIXTURES"); update && *update == '1') {
        test::write_text_file(path, text);
    }
    EXPECT_EQ(test::read_text_file(path), text);
}

TEST(WorkstackArenaReceipt, CandidateIdsConsentAndBudget) {
    // The prefix is 10 bytes long and is the shortest id. With 150 letters it reaches the limit of
    // 160, and with 151 it is one byte over.
    EXPECT_TRUE(is_codex_candidate_id("codex-cli:"));
    EXPECT_TRUE(is_codex_candidate_id("codex-cli:" + std::string(150, 'a')));
    EXPECT_FALSE(is_codex_candidate_id("codex-cli:" + std::string(151, 'a')));
    EXPECT_FALSE(is_codex_candidate_id("codex-cli:é"));
    EXPECT_FALSE(is_codex_candidate_id(" codex-cli:a"));
    EXPECT_FALSE(is_codex_candidate_id("claude-cli:a"));

    // nullptr becomes a JSON null, which is treated like a missing consent object.
    EXPECT_EQ(check_workstack_arena_consent(nullptr, "codex-cli:"),
              fail("Objet consentement Workstack Arena absent."));
    // The members need real booleans; the number 1 does not pass for true.
    json confirmed_as_one = consent_for("codex-cli:");
    confirmed_as_one["confirmed"] = 1;
    EXPECT_EQ(check_workstack_arena_consent(confirmed_as_one, "codex-cli:"),
              fail("Consentement Workstack Arena absent ou trop large."));

    // The accepted durations are separate values, not a range: 240 lies between 180 and 300 and is
    // refused below.
    for (int seconds : {180, 300, 600}) {
        EXPECT_EQ(check_workstack_arena_budget(budget_of(seconds)), Result<std::uint64_t>(seconds));
    }
    // Type matters as well as value: 300.0 and "300" are refused although the integer 300 is
    // accepted.
    for (const json& duration : {json(300.0), json("300"), json(-300), json(240)}) {
        EXPECT_EQ(check_workstack_arena_budget(budget_of(duration)),
                  fail("Duree Workstack Arena invalide."));
    }
    json bytes = budget_of(300);
    // One byte above the required value of 524288.
    bytes["max_output_bytes"] = 524289;
    EXPECT_EQ(check_workstack_arena_budget(bytes), fail("Budget Workstack Arena trop large."));
    EXPECT_EQ(check_workstack_arena_budget(json::array()),
              fail("Objet budget Workstack Arena absent."));
}

} // namespace
} // namespace kelvanor
