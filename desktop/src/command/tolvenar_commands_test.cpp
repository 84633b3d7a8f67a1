/*
 * Calls the vault, probe, compile and sandbox commands by name through a command table, and checks
 * the JSON answers, the refusal texts and the folders on disk. Each test gets a new fixture, so a
 * test that needs a sealed suite seals one first. The last test walks the full order: seal,
 * compile, prepare, replace, clear. The fixture's road also appends a compiled experiment to the
 * ledger, which shows that the ledger accepts what the compiler produces.
 */
#include "command/ledger_append_road_test.hpp"
#include "command/tolvenar_commands.hpp"
#include "command/tolvenar_experiment_test_request.hpp"

#include "tolvenar/worker_sandbox_store.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

class TolvenarCommandRoad : public ::testing::Test {
  protected:
    // `road_` is a member, so its table is already built when this body registers the commands
    // into it.
    TolvenarCommandRoad() { EXPECT_TRUE(register_tolvenar_commands(road_.table).has_value()); }
    Result<json> call(const std::string& name, json args = json::object()) {
        return road_.call(name, std::move(args));
    }

    test::LedgerAppendRoad road_{"tolvenar_experiment_compiled"};
};

TEST_F(TolvenarCommandRoad, TheVaultAnswersThePageThroughItsThreeCommands) {
    const json request = {{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v1"},
                          {"benchmark_id", "vodavo-dizu-v1"},
                          {"hidden_seed_count", 5},
                          {"replace_existing", false}};
    auto sealed = call("seal_tolvenar_hidden_suite", {{"request", request}});
    ASSERT_TRUE(sealed.has_value()) << sealed.error();
    EXPECT_EQ((*sealed)["schema"], "kelvanor.tolvenar_hidden_suite_seal_result.v1");
    EXPECT_EQ((*sealed)["contents_returned"], false);
    auto status = call("get_tolvenar_hidden_suite_status");
    // The status must give back the very receipt that the seal returned, not merely report that a
    // suite exists.
    EXPECT_EQ((*status)["receipt"], (*sealed)["receipt"]);
    EXPECT_EQ((*status)["vault_path_returned"], false);
    auto cleared = call("clear_tolvenar_hidden_suite");
    EXPECT_EQ((*cleared)["exists"], false);
    // Asks again after the clear, so the result rests on the vault's state and not only on the
    // clear's own answer.
    EXPECT_EQ((*call("get_tolvenar_hidden_suite_status"))["exists"], false);

    // A string cannot be read as the request struct, so the refusal comes from decoding and names
    // the type it expected.
    auto refused = call("seal_tolvenar_hidden_suite", {{"request", "x"}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("expected struct SealHiddenSuiteRequest"), std::string::npos)
        << refused.error();
}

TEST_F(TolvenarCommandRoad, TheRuntimeProbeRefusesAWrongContractBeforeTouchingAnything) {
    // This request decodes: the schema is a string and a null isolation result is accepted. The
    // refusal therefore comes from the probe's own contract check, with its own message.
    auto refused = call("probe_tolvenar_runtime",
                        {{"request", {{"schema", "autre"}, {"isolation_result", nullptr}}}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Contrat du préflight Chromium invalide.");
    // The probe's folder must not exist, which shows that the contract is checked before anything
    // is created on disk.
    EXPECT_FALSE(std::filesystem::exists(road_.temp.app_data() / "tolvenar-runtime-probe-v1"));

    // An array does not decode as the struct, so this call fails one step earlier than the one
    // above, with the decoder's message.
    auto unreadable = call("probe_tolvenar_runtime", {{"request", json::array({"x"})}});
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_NE(unreadable.error().find("struct ProbeTolvenarRuntimeRequest"), std::string::npos)
        << unreadable.error();
}

TEST_F(TolvenarCommandRoad, ACompiledExperimentCarriesTheSealedSuiteAndIsAppendedToTheLedger) {
    // The seed count and the replace flag are left out here, and the seal still succeeds: both are
    // optional in the request.
    ASSERT_TRUE(call("seal_tolvenar_hidden_suite",
                     {{"request",
                       {{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v1"},
                        {"benchmark_id", "vodavo-dizu-v1"}}}})
                    .has_value());
    const auto status = call("get_tolvenar_hidden_suite_status");
    auto compiled =
        call("compile_tolvenar_experiment", {{"request", test::tolvenar_compile_request()}});
    ASSERT_TRUE(compiled.has_value()) << compiled.error();
    const json& suite = (*compiled)["experiment"]["protocol"]["hidden_suite"];
    EXPECT_EQ(suite["status"], "locally_sealed");
    // Ties the experiment to this exact seal: the digest inside the protocol equals the digest in
    // the receipt that the status reports.
    EXPECT_EQ(suite["receipt_digest"], (*status)["receipt"]["integrity"]["digest"]);

    auto appended = road_.append(*compiled);
    ASSERT_TRUE(appended.has_value()) << appended.error();
    json tampered = *compiled;
    // The copy now claims a winner. The refusal names an executable or misleading experiment, so
    // the ledger turns down the claim even though the rest of the document is as compiled.
    tampered["experiment"]["measurements"]["winner_declared"] = true;
    EXPECT_EQ(road_.append(tampered).error(), "Experience Tolvenar executable ou trompeuse.");
}

// The page hands the compile result back as it received it: the compiler's
// own check runs first, then the sandbox's; status and clear answer without
// a batch.
TEST_F(TolvenarCommandRoad, TheSandboxRowsCheckTheCompiledExperiment) {
    // No suite has been sealed in this test, yet the compile succeeds; what is lacking shows up
    // only when the sandbox is prepared.
    auto compiled =
        call("compile_tolvenar_experiment", {{"request", test::tolvenar_compile_request()}});
    ASSERT_TRUE(compiled.has_value()) << compiled.error();
    const auto prepare = [&](const json& result) {
        return call("prepare_tolvenar_worker_sandbox",
                    {{"request", test::tolvenar_sandbox_prepare_request(result, false)}});
    };
    // Without a planner the routing is partial and the protocol not ready.
    EXPECT_EQ(prepare(*compiled).error(), "Le protocole Tolvenar doit etre pret avant le sandbox.");
    json forged = *compiled;
    forged["experiment"]["measurements"]["winner_declared"] = true;
    const auto refused = prepare(forged);
    ASSERT_FALSE(refused);
    // The experiment is not ready either way, so the readiness message would appear if that check
    // came first. Getting another message shows that the forged claim is caught before readiness
    // is looked at.
    EXPECT_NE(refused.error(), "Le protocole Tolvenar doit etre pret avant le sandbox.");
    EXPECT_EQ((*call("get_tolvenar_worker_sandbox_status"))["exists"], false);
    EXPECT_EQ((*call("clear_tolvenar_worker_sandbox"))["exists"], false);
}

// A compile against the sealed suite, handed back as the page received it:
// one workspace per stack and seed, the same receipt from the status, a
// second batch only with consent, and clear leaves no sandbox folder.
TEST_F(TolvenarCommandRoad, TheSandboxPreparesAVerifiedBatchOfTheCompiledExperiment) {
    ASSERT_TRUE(call("seal_tolvenar_hidden_suite",
                     {{"request",
                       {{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v1"},
                        {"benchmark_id", "vodavo-dizu-v1"}}}})
                    .has_value());
    // With `true` and a sealed suite the protocol comes out ready, so the prepare below gets past
    // the check that stopped the test above.
    auto compiled =
        call("compile_tolvenar_experiment", {{"request", test::tolvenar_compile_request(true)}});
    ASSERT_TRUE(compiled.has_value()) << compiled.error();
    const auto prepare = [&](bool replace) {
        return call("prepare_tolvenar_worker_sandbox",
                    {{"request", test::tolvenar_sandbox_prepare_request(*compiled, replace)}});
    };

    const auto first = prepare(false);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ((*first)["replaced"], false);
    // A reference into `first`, which stays unchanged to the end of the test. The comparisons
    // after the second prepare therefore still see the old batch id.
    const json& receipt = (*first)["receipt"];
    EXPECT_EQ(receipt["experiment_id"], (*compiled)["experiment"]["experiment_id"]);
    EXPECT_EQ(receipt["experiment_digest"], (*compiled)["experiment"]["integrity"]["digest"]);
    EXPECT_EQ(receipt["candidate_stacks_total"], 2);
    EXPECT_EQ(receipt["public_seeds_total"], 3);
    // One workspace for each pair of stack and seed: 2 stacks times 3 public seeds gives 6.
    EXPECT_EQ(receipt["workspaces_total"], 6);
    EXPECT_EQ(receipt["paths_returned"], false);
    const auto status = call("get_tolvenar_worker_sandbox_status");
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ((*status)["exists"], true);
    EXPECT_EQ((*status)["receipt"], receipt);
    const auto batch =
        worker_sandboxes_root(road_.temp.app_data()) / receipt["batch_id"].get<std::string>();
    // Counts the entries on disk, so the receipt's total of 6 is matched against real folders.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(batch / "workspaces"),
                            std::filesystem::directory_iterator()),
              6);

    // The refused call leaves the first batch in place; the consented call after it reports
    // `replaced` as true, which needs a batch to replace.
    EXPECT_EQ(prepare(false).error(), "Un batch sandbox existe deja. Confirmez son remplacement.");
    const auto second = prepare(true);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ((*second)["replaced"], true);
    EXPECT_NE((*second)["receipt"]["batch_id"], receipt["batch_id"]);
    // `batch` is the first batch's path, computed before the replacement, so this shows that the
    // old folder was removed and not kept beside the new one.
    EXPECT_FALSE(std::filesystem::exists(batch));

    EXPECT_EQ((*call("clear_tolvenar_worker_sandbox"))["exists"], false);
    EXPECT_EQ((*call("get_tolvenar_worker_sandbox_status"))["exists"], false);
    // The root folder itself must be gone, not just emptied.
    EXPECT_FALSE(std::filesystem::exists(worker_sandboxes_root(road_.temp.app_data())));
}

} // namespace
} // namespace kelvanor
