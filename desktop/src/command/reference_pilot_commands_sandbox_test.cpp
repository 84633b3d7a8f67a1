// The reference pilot command through the dispatcher, on the real isolation
// probe's document: the good pilot on a batch the sandbox command prepared
// from a compiled experiment, appended to the ledger; both request forms are
// read, and without an active sandbox batch the checkout's refusal comes
// back with no run folder left.
#include "command/ledger_append_road_test.hpp"
#include "command/tolvenar_commands.hpp"
#include "command/tolvenar_experiment_test_request.hpp"
#include "core/sha256.hpp"
#include "tolvenar/reference_pilot_result.hpp"
#include "tolvenar/tolvenar_runner.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

class ReferencePilotCommand : public ::testing::Test {
  protected:
    // The commands are added to the road's own table, so the pilot and the ledger append that
    // follows work on the same fixture state and app directory.
    ReferencePilotCommand() { EXPECT_TRUE(register_tolvenar_commands(road_.table).has_value()); }
    Result<json> call(const std::string& name, json args) {
        return road_.call(name, std::move(args));
    }

    test::LedgerAppendRoad road_{"tolvenar_reference_pilot_verified"};
};

// Shared by both tests. The confirmation is given while network access, paid calls and the
// candidate CLI stay refused, and the pilot is expected to run on those terms.
const json kConsent = {{"confirmed", true},
                       {"scope", "reference_worker_pilot_v1"},
                       {"network_access", false},
                       {"paid_api_allowed", false},
                       {"candidate_cli_allowed", false}};

TEST_F(ReferencePilotCommand, TheGoodPilotRunsOnThePreparedBatchAndIsAppended) {
    ASSERT_TRUE(call("seal_tolvenar_hidden_suite",
                     {{"request",
                       {{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v1"},
                        {"benchmark_id", "vodavo-dizu-v1"}}}})
                    .has_value());
    // Results are chained from here: the compiled experiment feeds the sandbox preparation, and
    // the isolation document feeds the pilot. The ASSERT_ after each step stops the test before a
    // failed result is dereferenced by the next one.
    const auto compiled =
        call("compile_tolvenar_experiment", {{"request", test::tolvenar_compile_request(true)}});
    ASSERT_TRUE(compiled.has_value()) << compiled.error();
    const auto prepared =
        call("prepare_tolvenar_worker_sandbox",
             {{"request", test::tolvenar_sandbox_prepare_request(*compiled, false)}});
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    // A reference into prepared, which stays unchanged to the end of the test, so the receipt can
    // be compared again after the pilot has run.
    const json& receipt = (*prepared)["receipt"];
    const auto isolation =
        call("probe_tolvenar_isolation",
             {{"request", {{"schema", "kelvanor.tolvenar_isolation_probe_request.v1"}}}});
    ASSERT_TRUE(isolation.has_value()) << isolation.error();

    // The request names no batch. The pilot has to find the prepared one itself, which the
    // batch_ref comparisons below confirm.
    const auto pilot = call("run_tolvenar_reference_pilot",
                            {{"request",
                              {{"schema", "kelvanor.tolvenar_reference_pilot_request.v1"},
                               {"isolation_result", *isolation},
                               {"consent", kConsent}}}});
    ASSERT_TRUE(pilot.has_value()) << pilot.error();
    EXPECT_TRUE(validate_tolvenar_reference_pilot_result(*pilot).has_value());
    EXPECT_EQ((*pilot)["host_environment"], "linux");
    // Ties the test to a Linux host where the bwrap backend is the one selected.
    EXPECT_EQ((*pilot)["selected_backend"], "linux-bwrap-native");
    // The pilot ran the first workspace of the batch the page prepared.
    const json& batch = (*pilot)["batch_ref"];
    EXPECT_EQ(batch["batch_id"], receipt["batch_id"]);
    EXPECT_EQ(batch["experiment_digest"], receipt["experiment_digest"]);
    EXPECT_EQ(batch["protocol_digest"], receipt["protocol_digest"]);
    const json seed = (*compiled)["experiment"]["protocol"]["seeds"][0];
    // The digest covers the seed's JSON text as dump() writes it, so a string seed would be hashed
    // with its quotes.
    EXPECT_EQ(batch["public_seed_sha256"], sha256_hex(seed.dump()));
    // is_empty throws when the path does not exist, so this needs the run root to be there and to
    // hold nothing.
    EXPECT_TRUE(fs::is_empty(road_.temp.app_data() / kReferencePilotRun.root_name));
    // The batch is still there for the next run.
    EXPECT_EQ((*call("get_tolvenar_worker_sandbox_status", json::object()))["receipt"], receipt);

    const auto entry = road_.append(*pilot);
    ASSERT_TRUE(entry.has_value()) << entry.error();
    // A copy of the document just accepted with one flag turned, so the refusal can only come from
    // that claim and not from another difference.
    json forged = *pilot;
    forged["worker"]["candidate_stack_executed"] = true;
    EXPECT_EQ(road_.append(forged).error(), "Resultat du pilote Tolvenar trompeur.");
}

TEST_F(ReferencePilotCommand, ReadsBothFormsAndRefusesWithoutABatchLeavingNoRunFolder) {
    // The fixture is new for each test, so no batch from the test above is present. The isolation
    // result is real, which leaves the missing batch as the reason for the refusal.
    const auto isolation =
        call("probe_tolvenar_isolation",
             {{"request", {{"schema", "kelvanor.tolvenar_isolation_probe_request.v1"}}}});
    ASSERT_TRUE(isolation.has_value()) << isolation.error();
    const json& consent = kConsent;
    // The extra "ignored" member must not cause an error: the expected refusal is about the batch,
    // not about an unknown field.
    const json by_name = {{"schema", "kelvanor.tolvenar_reference_pilot_request.v1"},
                          {"isolation_result", *isolation},
                          {"consent", consent},
                          {"ignored", 1}};
    // The same three values without names, in the order schema, isolation result, consent.
    const json by_position =
        json::array({"kelvanor.tolvenar_reference_pilot_request.v1", *isolation, consent});
    for (const json& request : {by_name, by_position}) {
        const auto refused = call("run_tolvenar_reference_pilot", {{"request", request}});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), "Aucun batch Tolvenar verifie n'est disponible.");
        EXPECT_TRUE(fs::is_empty(road_.temp.app_data() / kReferencePilotRun.root_name));
    }

    // Two elements where three are needed. The error reports the length although "x" is no valid
    // schema either, so the shape is decoded before the contract is checked.
    const auto short_array =
        call("run_tolvenar_reference_pilot", {{"request", json::array({"x", nullptr})}});
    ASSERT_FALSE(short_array.has_value());
    EXPECT_NE(short_array.error().find("invalid length 2, expected struct "
                                       "RunTolvenarReferencePilotRequest with 3 elements"),
              std::string::npos)
        << short_array.error();
    // The schema differs by one trailing space, so the match is exact and nothing is trimmed. No
    // batch exists here either, which shows that the contract is checked before the batch is
    // looked up.
    const auto wrong_schema = call("run_tolvenar_reference_pilot",
                                   {{"request",
                                     {{"schema", "kelvanor.tolvenar_reference_pilot_request.v1 "},
                                      {"isolation_result", *isolation},
                                      {"consent", consent}}}});
    EXPECT_EQ(wrong_schema.error(), "Contrat du pilote Tolvenar invalide.");
}

} // namespace
} // namespace kelvanor
