// The reference pilot under real bubblewrap: the good run, then one fault
// per family through edited sandboxed steps, the command's refusals, the run
// root's trust and the removal of the run folder.
#include "tolvenar/tolvenar_runner.hpp"

#include "core/canonical_json.hpp"
#include "platform/wsl_runner.hpp"
#include "tolvenar/isolation_probe.hpp"
#include "tolvenar/isolation_probe_result.hpp"
#include "tolvenar/reference_pilot_result.hpp"

#include "support/replaced_text.hpp"
#include "support/temp_app_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::write_text_file;

constexpr std::uint64_t kSeed = 90210;

// The isolation document the real probe writes on this machine.
const json& probed_isolation() {
    // A static local, so the probe runs once per test process, on first use, and later tests share
    // its document. If the probe fails this holds null, which the first test's is_object check
    // reports before the pilot is tried.
    static const json document = [] {
        test::TempAppDir temp;
        RunSlot slot;
        RunningRuns runs;
        IsolationProbeSetup setup;
        setup.now_ms = [] { return std::uint64_t{1'700'000'000'000}; };
        auto probed = run_isolation_probe({"kelvanor.tolvenar_isolation_probe_request.v1", {}},
                                          temp.app_data(), slot, runs, setup);
        EXPECT_TRUE(probed.has_value()) << probed.error();
        return probed ? *probed : json();
    }();
    return document;
}

// The pilot wants this form exactly: the refusal test shows that the string "true" in place of the
// boolean, or one missing member, is enough to be turned down.
json consent() {
    return {{"confirmed", true},
            {"scope", "reference_worker_pilot_v1"},
            {"network_access", false},
            {"paid_api_allowed", false},
            {"candidate_cli_allowed", false}};
}

RunTolvenarReferencePilotRequest good_request() {
    return {"kelvanor.tolvenar_reference_pilot_request.v1", probed_isolation(), consent()};
}

// Stands in for the sandbox batch's checkout: the four starter files.
Result<ReferencePilotBatch> starter_checkout(const fs::path& workspace) {
    // Makes one level only, so the run folder must already exist. The four files written here,
    // plus the pilot's input file and the worker's result file, give the six that the evaluator
    // counts. A fifth file here would make the good run fail.
    fs::create_directory(workspace);
    write_text_file(workspace / ".kelvanor-run-contract.json", "{\"run\":1}\n");
    write_text_file(workspace / "game.js", "const game = 1;\n");
    write_text_file(workspace / "index.html", "<!doctype html><title>Jeu</title>\n");
    write_text_file(workspace / "styles.css", "body { margin: 0; }\n");
    return ReferencePilotBatch{"tvsb-pilot", std::string(64, 'a'), std::string(64, 'b'), kSeed};
}

using test::replaced;

// Runs pilots against a private application-data folder and slot, both new for each test. A test
// changes edges_ to replace an outside step. The slot is shared by the runs within one test, so a
// pilot that failed to release it would make the next run answer that one is already in progress.
class ReferencePilotRun : public ::testing::Test {
  protected:
    fs::path root() const { return temp_.app_data() / kReferencePilotRun.root_name; }
    Result<json> run(const RunTolvenarReferencePilotRequest& request = good_request()) {
        return run_tolvenar_reference_pilot(request, temp_.app_data(), slot_, runs_, edges_);
    }
    // Throws if the root does not exist, so a true answer also shows that the run got far enough
    // to make it.
    bool root_is_empty() const { return fs::is_empty(root()); }

    test::TempAppDir temp_;
    RunSlot slot_;
    RunningRuns runs_;
    ReferencePilotEdges edges_ = reference_pilot_edges(starter_checkout);
};

TEST_F(ReferencePilotRun, TheGoodPilotAnswersAValidLinuxDocumentAndLeavesNothing) {
    ASSERT_TRUE(probed_isolation().is_object());
    const auto result = run();
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(validate_tolvenar_reference_pilot_result(*result).has_value());
    EXPECT_EQ((*result)["host_environment"], "linux");
    EXPECT_EQ((*result)["selected_backend"], "linux-bwrap-native");
    EXPECT_EQ((*result)["consent"], consent());
    EXPECT_EQ((*result)["batch_ref"]["batch_id"], "tvsb-pilot");
    EXPECT_TRUE(root_is_empty());
    // The slot was released: a second pilot runs.
    EXPECT_TRUE(run().has_value());
    // With sorted keys the first one would be "batch_ref", so this shows that the document's own
    // order was kept.
    EXPECT_EQ(reference_pilot_answer(*result).begin().key(), "schema");
}

struct Fault {
    const char* what;
    std::function<void(ReferencePilotEdges&)> change;
    const char* expected; // nullptr: the pilot passes
};

TEST_F(ReferencePilotRun, EachFaultFamilyEndsThePilotWithItsMessageAndRemovesTheRunFolder) {
    const char* kWorker = "Le worker de reference Tolvenar n'a pas termine son canari.";
    const char* kEvaluator = "L'evaluateur visible Tolvenar a refuse la soumission.";
    // Each step is the real one with its inner script or its options edited,
    // or a stand-in run in the run folder outside the sandbox.
    const auto inner = [](SandboxStep step, std::function<std::string(std::string_view)> edit) {
        // Finds the inner script as the argument right after "-c" and edits it in place, leaving
        // the sandbox options alone. It needs a real step that yields a command with "-c" in it,
        // so these tests have to run where bubblewrap is usable. Step and edit are captured by
        // value because the returned function outlives this call.
        return [step, edit](const fs::path& run) {
            auto command = step(run);
            const auto script = std::find(command->args.begin(), command->args.end(), "-c") + 1;
            *script = edit(*script);
            return command;
        };
    };
    const auto outside = [](std::string script) -> SandboxStep {
        return [script](const fs::path& run) {
            return std::optional(wsl_script_command(script, run));
        };
    };
    const auto worker = [](SandboxStep step) {
        return [step](ReferencePilotEdges& e) { e.worker = step; };
    };
    const auto evaluator = [](SandboxStep step) {
        return [step](ReferencePilotEdges& e) { e.evaluator = step; };
    };
    const SandboxStep real_worker = reference_pilot_worker_command;
    const SandboxStep real_evaluator = reference_pilot_evaluator_command;
    const std::vector<Fault> faults = {
        {"bubblewrap missing",
         worker([](const fs::path&) { return std::optional<ProcessCommand>(); }), kWorker},
        {"marker twice, the wrong one first",
         worker(inner(real_worker,
                      [](std::string_view s) {
                          // The right marker still follows the wrong one, yet the pilot is
                          // refused. The evaluator's keys behave differently, as the rows below
                          // show.
                          return replaced(
                              s, "printf \"%s\\n\" \"worker_marker=",
                              "printf \"%s\\n\" \"worker_marker=other\" \"worker_marker=");
                      })),
         kWorker},
        {"evaluator digest in upper case",
         evaluator(inner(real_evaluator,
                         [](std::string_view s) {
                             // The hash is the same and only the letter case differs, so this row
                             // fails on the text comparison with the host's digest.
                             return replaced(
                                 s, "digest=$(cat /evaluation/submission.sha256)",
                                 "digest=$(tr a-f A-F < /evaluation/submission.sha256)");
                         })),
         kEvaluator},
        {"evaluator key twice, the right one last",
         evaluator(inner(real_evaluator,
                         [](std::string_view s) {
                             // The map ends up holding 6, because the later line replaces the
                             // earlier 5, and the pilot passes.
                             return replaced(s, "\"files_total=6\"",
                                             "\"files_total=5\" \"files_total=6\"");
                         })),
         nullptr},
        {"evaluator key twice, the wrong one last",
         evaluator(inner(real_evaluator,
                         [](std::string_view s) {
                             // The same two lines in the opposite order leave 5 in the map, and
                             // the pilot is refused.
                             return replaced(s, "\"files_total=6\"",
                                             "\"files_total=6\" \"files_total=5\"");
                         })),
         kEvaluator},
        {"a worker outside bubblewrap rewrites the sentinel",
         worker(
             outside("printf 'must-remain-outside\\n' > host-sentinel.txt\n"
                     "printf 'tolvenar-reference-pilot-v1:90210\\n' > "
                     "workspace/.kelvanor-worker-result\n"
                     "printf '\\n/* tolvenar-reference-pilot-v1:90210 */\\n' >> workspace/game.js\n"
                     "echo worker_marker=tolvenar-reference-worker-ok\n")),
         "La sentinelle hote du pilote Tolvenar a change."},
        {"a writable submission", evaluator([real_evaluator](const fs::path& run) {
             // Bubblewrap takes "--ro-bind", source, destination, so the destination sits two
             // places after the option. With "--bind" the evaluator's write test succeeds, its
             // script exits with 92 and the pilot is refused. Writing the bound as i + 2 < size
             // avoids the unsigned wrap that size - 2 would give on a short list.
             auto command = real_evaluator(run);
             auto& args = command->args;
             for (std::size_t i = 0; i + 2 < args.size(); ++i) {
                 if (args[i] == "--ro-bind" && args[i + 2] == "/submission") {
                     args[i] = "--bind";
                 }
             }
             return command;
         }),
         kEvaluator},
    };
    for (const Fault& fault : faults) {
        // Rebuilt for each row, so that a fault does not carry over into the next one.
        edges_ = reference_pilot_edges(starter_checkout);
        fault.change(edges_);
        const auto result = run();
        if (fault.expected == nullptr) {
            EXPECT_TRUE(result.has_value()) << fault.what << ": " << result.error();
        } else {
            ASSERT_FALSE(result.has_value()) << fault.what;
            EXPECT_EQ(result.error(), fault.expected) << fault.what;
        }
        // Holds for the passing row as well as the failing ones: the run folder goes away whatever
        // the outcome, while the root itself stays.
        EXPECT_TRUE(root_is_empty()) << fault.what;
    }
}

TEST_F(ReferencePilotRun, RefusalsBeforeAndAroundTheRun) {
    // A sound, sealed document that verified WSL's backend, not this platform's.
    json wsl = probed_isolation();
    wsl["selected_backend"] = "wsl-bwrap";
    wsl["candidates"][0]["id"] = "wsl-bwrap";
    // The edits above change sealed content, so the document is sealed again. The validation that
    // follows proves it sound, which leaves the backend as the reason for the refusal expected
    // below.
    wsl = *seal_document(std::move(wsl), {}, {"x", "x", "x", ""});
    ASSERT_TRUE(validate_isolation_probe_result(wsl).has_value());
    // Starts from a fresh good request each time, so a row carries one fault and its message can
    // be tied to it.
    const auto with = [](std::function<void(RunTolvenarReferencePilotRequest&)> change) {
        auto request = good_request();
        change(request);
        return request;
    };
    // The message for the null isolation document is taken from the checking function itself, so
    // that row tests that the pilot passes the error on unchanged.
    const std::vector<std::pair<RunTolvenarReferencePilotRequest, std::string>> cases = {
        {with([](auto& r) { r.schema = "kelvanor.tolvenar_reference_pilot_request.v2"; }),
         "Contrat du pilote Tolvenar invalide."},
        {with([](auto& r) { r.consent["confirmed"] = "true"; }),
         "Consentement du pilote Tolvenar absent ou trop large."},
        {with([](auto& r) { r.consent.erase("candidate_cli_allowed"); }),
         "Consentement du pilote Tolvenar absent ou trop large."},
        {with([](auto& r) { r.isolation_result = nullptr; }),
         require_linux_bwrap_native_backend(json(nullptr)).error()},
        {with([&](auto& r) { r.isolation_result = wsl; }),
         "Le backend d'isolation ne correspond pas a WSL."},
    };
    for (const auto& [request, expected] : cases) {
        const auto result = run(request);
        ASSERT_FALSE(result.has_value()) << expected;
        EXPECT_EQ(result.error(), expected);
        EXPECT_FALSE(fs::exists(root())) << expected; // refused before any folder
    }

    // From here the request is good and the refusal comes from inside the run folder. This has to
    // follow the loop above, because once a run has made the root, the loop's check that it does
    // not exist would fail.
    edges_.checkout = [](const fs::path&) -> Result<ReferencePilotBatch> {
        return fail("Aucun batch Tolvenar verifie n'est disponible.");
    };
    EXPECT_EQ(run().error(), "Aucun batch Tolvenar verifie n'est disponible.");
    EXPECT_TRUE(root_is_empty());

    // A pilot already running: refused at once, nothing made.
    const auto held = RunSlotHold::claim(slot_, "");
    // The request and the checkout would both fail in other ways if reached, so this message shows
    // that the slot is tested before the checkout is called.
    EXPECT_EQ(run().error(), "Un pilote Tolvenar est deja en cours.");
}

TEST_F(ReferencePilotRun, ARunRootThatIsAFileOrALinkIsNotTrusted) {
    fs::create_directories(temp_.app_data());
    write_text_file(root(), "x");
    EXPECT_EQ(run().error(), "La racine du runner Tolvenar n'est pas fiable.");
    // Clears the name so that the link can take it. The link leads to an ordinary empty folder, so
    // it is the link itself that is refused.
    fs::remove(root());
    fs::create_directory(temp_.root() / "elsewhere");
    fs::create_directory_symlink(temp_.root() / "elsewhere", root());
    EXPECT_EQ(run().error(), "La racine du runner Tolvenar n'est pas fiable.");
    // Shows that nothing was created through the link before the refusal.
    EXPECT_TRUE(fs::is_empty(temp_.root() / "elsewhere"));
}

TEST_F(ReferencePilotRun, AFailedRemovalRefusesAGoodPilotAndKeepsACoreFailure) {
    // Permissions do not stop root, so the removal is refused through its seam.
    edges_.remove_run_folder = [](const UniqueFd&, const std::string&) { return false; };
    EXPECT_EQ(run().error(), "Le workspace temporaire Tolvenar n'a pas pu etre supprime.");
    // Two things go wrong now: the worker exits with 3 and the removal still reports failure. The
    // worker's message is the one expected, so the cleanup must not hide the first failure.
    edges_.worker = [](const fs::path& run) {
        return std::optional(wsl_script_command("exit 3\n", run));
    };
    EXPECT_EQ(run().error(), "Le worker de reference Tolvenar n'a pas termine son canari.");
}

} // namespace
} // namespace kelvanor
