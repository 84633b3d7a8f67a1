/*
 * Follows a receipt through the check, the claims, the append and the recorder, with the exact
 * error text expected where a step refuses. The first tests work on documents in memory, altering
 * a valid receipt before or after it is sealed to choose which rule it meets. The recorder tests
 * add a temporary directory, a lock and a stepping clock, and compare the ledger file before and
 * after a call. Error texts are part of what is tested, so rewording a message breaks these cases.
 */
#include "evidence/local_action_receipt.hpp"

#include "evidence/evidence_append.hpp"
#include "evidence/evidence_claims.hpp"
#include "evidence/evidence_verification.hpp"
#include "evidence/local_action_claims.hpp"
#include "evidence/local_action_fixtures_test.hpp"

#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::execution_receipt;
using test::rejection_receipt;
using test::sealed;
using test::unsealed_local_action_receipt;

// Folds the result into one string so that a table can hold both outcomes: empty means accepted,
// anything else is the error.
std::string verdict(const json& receipt) {
    const auto checked = validate_local_action_receipt(receipt);
    return checked ? std::string() : checked.error();
}

// Each case starts from a receipt that suits its started value and changes as little as possible,
// so the message tells which check answered.
TEST(LocalActionReceipt, ChecksRunInOrderWithIntegrityLast) {
    const std::string nonconforming = "Recu Local Action Lane non conforme.";
    const std::string no_state = "Etat execution Local Action Lane absent.";
    const std::string execution = "Execution Local Action Lane non prouvee.";
    const std::string decision = "Decision Local Action Lane non prouvee.";
    struct Case {
        const char* name;
        bool started;
        const char* state;
        std::function<void(json&)> change; // applied before sealing
        std::string expected;
    };
    // The returned lambda outlives this call, so it captures the two pointers by value; captured
    // by reference they would dangle. The string literals they point to last for the whole
    // program.
    const auto erase = [](const char* parent, const char* key) {
        return [=](json& r) { r[parent].erase(key); };
    };
    // The cases run from accepted receipts through decision and execution faults to contract
    // faults. The last one plants two faults, a wrong schema and a started value of the wrong
    // type, and expects the contract message because that check runs first.
    const Case cases[] = {
        {"rejection", false, "rejected", [](json&) {}, ""},
        {"completed execution", true, "completed", [](json&) {}, ""},
        {"failed execution", true, "failed", [](json&) {}, ""},
        {"rejection without consumption time", false, "rejected",
         [](json& r) { r["capability"]["consumed_at_ms"] = nullptr; }, ""},
        {"upper-case plan digest", true, "completed",
         [](json& r) { r["plan_sha256"] = std::string(64, 'D'); }, ""},
        {"not started but completed", false, "completed", [](json&) {}, decision},
        {"rejection approved", false, "rejected",
         [](json& r) { r["human_decision"]["status"] = "explicitly_approved_in_native_ui"; },
         decision},
        {"started but rejected", true, "rejected", [](json&) {}, execution},
        {"failed without consumption time", true, "failed", erase("capability", "consumed_at_ms"),
         execution},
        {"consumption time as a float", true, "completed",
         [](json& r) { r["capability"]["consumed_at_ms"] = 1.5e12; }, execution},
        {"execution rejected in the dialog", true, "completed",
         [](json& r) { r["human_decision"]["status"] = "explicitly_rejected_in_native_ui"; },
         execution},
        {"started as a string", true, "completed",
         [](json& r) { r["execution"]["started"] = "true"; }, no_state},
        {"started missing", true, "completed", erase("execution", "started"), no_state},
        {"secret exposed", true, "completed",
         [](json& r) { r["capability"]["secret_exposed"] = true; }, nonconforming},
        {"secret exposure flag missing", true, "completed", erase("capability", "secret_exposed"),
         nonconforming},
        {"export content stored", false, "rejected",
         [](json& r) { r["privacy"]["export_content_stored"] = true; }, nonconforming},
        {"contract one byte off", false, "rejected",
         [](json& r) { r["contract_version"] = "2026-07-28-native-consent-v2"; }, nonconforming},
        {"unknown action", false, "rejected", [](json& r) { r["action"] = "delete_model"; },
         nonconforming},
        {"short session digest", false, "rejected",
         [](json& r) { r["session_id_sha256"] = std::string(63, 'c'); }, nonconforming},
        {"contract fault before started fault", true, "completed",
         [](json& r) {
             r["schema"] = "kelvanor.local_action_receipt.v1";
             r["execution"]["started"] = "true";
         },
         nonconforming},
    };
    for (const auto& c : cases) {
        json receipt = unsealed_local_action_receipt(c.started, c.state);
        c.change(receipt);
        // Sealing after the change gives the altered receipt a matching digest, so an expected
        // error comes from the contents and not from the integrity check.
        EXPECT_EQ(verdict(sealed(std::move(receipt))), c.expected) << c.name;
    }

    json changed = execution_receipt();
    // Changed after sealing. The check has no rule on the target's contents, so the receipt passes
    // every earlier step and is stopped by its stale digest.
    changed["target"]["model"] = "qwen3:8b";
    EXPECT_EQ(verdict(changed), "Empreinte du recu Local Action Lane incoherente.");
    // A missing integrity block has its own message, distinct from a digest that does not match.
    json unsealed = execution_receipt();
    unsealed.erase("integrity");
    EXPECT_EQ(verdict(unsealed), "Empreinte du recu Local Action Lane absente ou invalide.");
    // An array has none of the named members, so they read as absent and the contract check
    // refuses it without an exception.
    EXPECT_EQ(verdict(json::array()), nonconforming);
}

// The rejection is compared as a whole document, so an added or lost member shows up too. The
// failed run is then checked on the members that depend on started or on the outcome.
TEST(LocalActionClaims, BlocksFollowTheReceiptsOwnStartedValue) {
    const json rejected = rejection_receipt();
    // The receipt holds no success, elapsed time or consumption time, so false, 0 and false below
    // come from the reader's defaults.
    const json expected_rejection = {
        {"actor", {{"kind", "human_operator"}, {"id", "local_owner"}}},
        {"workstack_id", nullptr},
        {"proof_level", "signed_local_action_human_decision"},
        {"source_integrity_sha256", rejected["integrity"]["digest"]},
        {"claims",
         {{"request_id", "larq-0f1e2d3c4b5a6978"},
          {"session_id_sha256", std::string(64, 'c')},
          {"client_id", "codex-cli"},
          {"action", "benchmark_model"},
          {"state", "rejected"},
          {"plan_sha256", std::string(64, 'd')},
          {"target", {{"model", "qwen3:4b"}, {"runtime", "native"}}},
          {"success", false},
          {"capability_issued", false},
          {"capability_consumed", false},
          {"capability_secret_stored", false},
          {"raw_prompt_stored", false},
          {"raw_model_output_stored", false},
          {"export_content_stored", false}}},
        {"execution",
         {{"started", false},
          {"latency_ms", 0},
          {"api_cost_eur", 0},
          {"cost_status", "not_incurred"}}},
        {"validation", {{"source_contract_valid", true}, {"independent_run_verification", false}}},
        {"human_decision", {{"status", "explicitly_rejected_in_native_ui"}, {"native_ui", true}}},
    };
    const auto rejection = local_action_claims(rejected);
    ASSERT_TRUE(rejection.has_value()) << rejection.error();
    // Json equality treats 0 and 0.0 as equal, so this comparison would let a float through; the
    // type checks that follow are what catch one.
    EXPECT_EQ(*rejection, expected_rejection);
    // Counts and costs are integers, never 0.0.
    EXPECT_TRUE((*rejection)["execution"]["latency_ms"].is_number_integer());
    EXPECT_TRUE((*rejection)["execution"]["api_cost_eur"].is_number_integer());

    // A failed run keeps the execution proof level and the component actor: both depend on having
    // started, not on having succeeded.
    const auto failed = local_action_claims(execution_receipt("failed"));
    ASSERT_TRUE(failed.has_value()) << failed.error();
    EXPECT_EQ((*failed)["actor"],
              (json{{"kind", "kelvanor_component"}, {"id", "local_action_lane"}}));
    EXPECT_EQ((*failed)["proof_level"], "signed_local_action_execution_receipt");
    EXPECT_EQ((*failed)["claims"]["state"], "failed");
    EXPECT_EQ((*failed)["claims"]["success"], false);
    // The fixture gives every started receipt a consumption time, so a capability counts as
    // consumed even when the run failed.
    EXPECT_EQ((*failed)["claims"]["capability_consumed"], true);
    EXPECT_EQ((*failed)["execution"], (json{{"started", true},
                                            {"latency_ms", 1234},
                                            {"api_cost_eur", 0},
                                            {"cost_status", "local_action_no_api_cost"}}));
    EXPECT_EQ((*failed)["validation"]["independent_run_verification"], true);
    EXPECT_EQ((*failed)["human_decision"]["status"], "explicitly_approved_in_native_ui");
}

// These receipts pass the check, since it has no rule on the altered members, and the claims must
// still give each one a defined value.
TEST(LocalActionClaims, AbsentAndOddMembersTakeTheRulesDefaults) {
    struct Case {
        const char* name;
        bool started;
        std::function<void(json&)> change;
        const char* pointer;
        json expected;
    };
    // The "soon" case works only on a rejection: presence is enough for the claim, while on a
    // started receipt the check would refuse a consumption time that is not a whole count.
    const Case cases[] = {
        {"no request id", false, [](json& r) { r.erase("request_id"); }, "/claims/request_id",
         nullptr},
        {"no client id", false, [](json& r) { r.erase("client_id"); }, "/claims/client_id",
         nullptr},
        {"no target", false, [](json& r) { r.erase("target"); }, "/claims/target", nullptr},
        {"no success flag", true, [](json& r) { r["execution"].erase("success"); },
         "/claims/success", false},
        {"no issued flag", true, [](json& r) { r["capability"].erase("issued"); },
         "/claims/capability_issued", false},
        {"consumption time on a rejection", false,
         [](json& r) { r["capability"]["consumed_at_ms"] = "soon"; }, "/claims/capability_consumed",
         true},
        {"no elapsed time", true, [](json& r) { r["execution"].erase("elapsed_ms"); },
         "/execution/latency_ms", 0},
        {"elapsed time of another type", true,
         [](json& r) { r["execution"]["elapsed_ms"] = "1,2 s"; }, "/execution/latency_ms", "1,2 s"},
    };
    for (const auto& c : cases) {
        // The state is paired with the started value so that the check passes and the altered
        // member is the one thing under test.
        json receipt =
            unsealed_local_action_receipt(c.started, c.started ? "completed" : "rejected");
        c.change(receipt);
        const auto claims = local_action_claims(sealed(std::move(receipt)));
        ASSERT_TRUE(claims.has_value()) << c.name << ": " << claims.error();
        // Lookup with at() throws when the path is missing, so a case expecting null proves that
        // the member is written as null and not left out.
        EXPECT_EQ(claims->at(json::json_pointer(c.pointer)), c.expected) << c.name;
    }
}

// Goes straight to the append core, which takes the event type as an argument. The recorder
// derives the type from the receipt, so it could not produce this mismatch.
TEST(LocalActionClaims, TheOtherTypesPolicyRefusesAMisfiledReceipt) {
    const json empty = new_evidence_ledger(1000).value();
    // The local action arms are the ledger's own: no installed arm is needed.
    const EvidenceClaimsArms none;
    // The receipt is valid in itself; it is refused because an execution's claims do not fit the
    // decision type. The next call tries the reverse.
    EXPECT_EQ(append_evidence_core(empty, "local_action_decision_recorded", execution_receipt(),
                                   1001, none)
                  .error(),
              "Entree Evidence Ledger non conforme a la politique locale.");
    EXPECT_EQ(append_evidence_core(empty, "local_action_execution_recorded", rejection_receipt(),
                                   1001, none)
                  .error(),
              "Entree Evidence Ledger non conforme a la politique locale.");
    // The counterpart that must succeed: a failed run filed under the execution type is accepted,
    // so the refusals above come from the mismatch and not from the setup.
    EXPECT_EQ(append_evidence_core(empty, "local_action_execution_recorded",
                                   execution_receipt("failed"), 1001, none)
                  ->ledger["entries"][0]["evidence"]["proof_level"],
              "signed_local_action_execution_receipt");

    // The ledger's own arm cannot be replaced by an installed one.
    EvidenceClaimsArms arms;
    EXPECT_FALSE(arms.install("local_action_execution_recorded",
                              [](const json&) -> Result<json> { return json::object(); }));
    EXPECT_FALSE(
        arms.install("board_observed", [](const json&) -> Result<json> { return json::object(); }));
}

// Each test gets a new instance, hence its own directory, an unbroken lock and a restarted clock.
// Member order matters: temp_ precedes app_, which is built from its path, and lock_ and arms_
// precede env_, which keeps their addresses.
class LocalActionRecorder : public ::testing::Test {
  protected:
    LocalActionRecorder() {
        // The clock lambda steps before it returns, so the first reading is 1785000000001 and each
        // later one is higher by 1. It captures this, so env_ must not be used after the fixture
        // is gone.
        env_ = {&lock_, &arms_, [this] { return ++clock_; }};
    }
    fs::path main_file() const { return temp_.app_data() / "evidence-ledger-v1.json"; }

    test::TempAppDir temp_;
    AppHandle app_{temp_.app_data(), nullptr, nullptr};
    PoisoningLock<VerifiedEvidenceTip> lock_;
    EvidenceClaimsArms arms_;
    std::uint64_t clock_ = 1'785'000'000'000;
    EvidenceLedgerEnv env_;
};

// Runs four records through one ledger: a rejection, the same rejection again, a completed run and
// a failed run. Three entries must result.
TEST_F(LocalActionRecorder, RecordsEachReceiptOnceUnderItsOwnType) {
    const auto first = record_local_action_evidence(app_, rejection_receipt(), env_);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ((*first)["schema"], "kelvanor.evidence_append_result.v1");
    EXPECT_EQ((*first)["appended"], true);
    EXPECT_EQ((*first)["duplicate"], false);
    EXPECT_EQ((*first)["ledger"]["entries"][0]["event_type"], "local_action_decision_recorded");

    const std::string text = test::read_text_file(main_file());
    const auto written_at = fs::last_write_time(main_file());
    // The receipt is built afresh from the same fixed values, so it is recognised by its content
    // and not by being the same object.
    const auto again = record_local_action_evidence(app_, rejection_receipt(), env_);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ((*again)["appended"], false);
    EXPECT_EQ((*again)["duplicate"], true);
    EXPECT_EQ((*again)["ledger"], (*first)["ledger"]);
    EXPECT_EQ(test::read_text_file(main_file()), text);
    // Rewriting identical bytes would pass the text comparison, so the write time is compared as
    // well.
    EXPECT_EQ(fs::last_write_time(main_file()), written_at);

    // A completed and a failed run of one request are two receipts.
    for (const char* state : {"completed", "failed"}) {
        // The two receipts differ in state and success, which is enough to keep the second from
        // counting as a duplicate although the request id is shared.
        const auto recorded = record_local_action_evidence(app_, execution_receipt(state), env_);
        ASSERT_TRUE(recorded.has_value()) << recorded.error();
        EXPECT_EQ((*recorded)["appended"], true) << state;
    }
    const json ledger = json::parse(test::read_text_file(main_file()));
    // One rejection and two runs; the repeated rejection added nothing.
    ASSERT_EQ(ledger["entries"].size(), 3u);
    for (const std::size_t i : {1u, 2u})
        EXPECT_EQ(ledger["entries"][i]["event_type"], "local_action_execution_recorded");
    // Checks the ledger as parsed back from disk, so the contract is shown to hold for what was
    // written and not just for the returned result.
    EXPECT_TRUE(check_evidence_ledger_contract(ledger).has_value());
}

// One accepted receipt is recorded first, so that there is a file whose text can be compared after
// three refusals, each of a different kind.
TEST_F(LocalActionRecorder, RefusalsLeaveTheFileAsItWas) {
    ASSERT_TRUE(record_local_action_evidence(app_, rejection_receipt(), env_).has_value());
    const std::string text = test::read_text_file(main_file());

    json changed = execution_receipt();
    // "failed" is a legal state for a started and approved run, so the stale digest is what
    // refuses this receipt.
    changed["state"] = "failed";
    EXPECT_EQ(record_local_action_evidence(app_, changed, env_).error(),
              "Empreinte du recu Local Action Lane incoherente.");

    // Copied members are bounded by the entry's claims cap, whatever their type.
    json oversized = test::unsealed_local_action_receipt(true, "completed");
    // The text is 70 * 1024 = 71680 characters. The check sets no type or size for the target, and
    // the receipt is sealed after the change, so it gets as far as the size cap on the claims.
    oversized["target"] = std::string(70 * 1024, 'x');
    EXPECT_EQ(record_local_action_evidence(app_, sealed(std::move(oversized)), env_).error(),
              "Preuves copiees trop volumineuses pour Evidence Ledger.");

    // Bytes that are not UTF-8 cannot be written: refused, never thrown.
    json not_utf8 = test::unsealed_local_action_receipt(true, "completed");
    // The check has no rule on the client id, so these bytes are met later, when the source has to
    // be serialised. Only the start of that message is compared.
    not_utf8["client_id"] = "\xff\xfe";
    const auto refused = record_local_action_evidence(app_, sealed(std::move(not_utf8)), env_);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("Source Evidence Ledger non serialisable"))
        << refused.error();
    // A broken lock would make later records fail as unavailable, so a refusal must leave it
    // usable.
    EXPECT_FALSE(lock_.broken());
    EXPECT_EQ(test::read_text_file(main_file()), text);
}

// Breaks the lock by hand to show which faults are reported before it is taken.
TEST_F(LocalActionRecorder, APoisonedLockStillNamesAMalformedReceipt) {
    lock_.mark_broken();
    json malformed = execution_receipt();
    // The receipt is not sealed again, so both its flag and its digest are wrong; the flag is
    // named because integrity comes last.
    malformed["capability"]["secret_exposed"] = true;
    EXPECT_EQ(record_local_action_evidence(app_, malformed, env_).error(),
              "Recu Local Action Lane non conforme.");
    // A valid receipt passes the check, reaches the lock and gets the lock's error instead.
    EXPECT_EQ(record_local_action_evidence(app_, execution_receipt(), env_).error(),
              "Verrou Evidence Ledger indisponible.");
    // Neither call created the ledger file.
    EXPECT_FALSE(fs::exists(main_file()));
}

} // namespace
} // namespace kelvanor
