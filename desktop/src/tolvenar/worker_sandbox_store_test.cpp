/*
 * Runs the prepare, status, clear and checkout functions against real files in a temporary
 * application folder. A shared fixture holds the lock and the setup, and the helpers build a
 * minimal accepted compile result that individual tests then bend. The tests follow a batch from
 * creation to replacement and removal, alter it on disk to see which check reports it, and send
 * requests that must leave no folder behind. The last test calls the batch creation directly,
 * without the store around it.
 */
#include "tolvenar/pilot_workspace_checkout.hpp"
#include "tolvenar/worker_sandbox_batch.hpp"
#include "tolvenar/worker_sandbox_store.hpp"
#include "tolvenar/worker_sandbox_verify.hpp"

#include "core/canonical_json.hpp"
#include "core/sha256.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_static_rules_fixture.hpp"
#include "tolvenar/tolvenar_assets.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// Holds what the request check requires plus a benchmark version; visible checks, viewports,
// budgets and permissions are left out, so their fallbacks are used. Two seeds and two stacks make
// 2 x 2 = 4 workspaces. The digests of repeated letters are well formed, and the starter digest is
// taken from the built-in set because it has to match.
json compile_result(json seeds = {17011, 17029}) {
    const auto stack = [](const char* key) {
        return json{{"key", key}, {"available", true}, {"execution_started", false}};
    };
    return {{"experiment",
             {{"experiment_id", "tv-essai"},
              {"integrity", {{"digest", std::string(64, 'a')}}},
              {"protocol_digest", std::string(64, 'b')},
              {"readiness", {{"protocol_ready", true}}},
              {"candidate_stacks", {stack("codex-solo"), stack("ollama-local")}},
              {"protocol",
               {{"starter", {{"bundle_sha256", builtin_starter_set().bundle_sha256}}},
                {"seeds", std::move(seeds)},
                {"benchmark_version", "1.0.0"}}}}}};
}

// Without a second argument the request carries no consent to replace, which is different from
// passing true.
PrepareTolvenarWorkerSandboxRequest request(json result = compile_result(),
                                            std::optional<bool> replace = std::nullopt) {
    return {"kelvanor.tolvenar_worker_sandbox_prepare_request.v1", std::move(result), replace};
}

// GoogleTest builds a new fixture for each test, so a batch left on disk or a lock marked as
// broken does not reach the next one. now_ms is left empty, which makes the store use its default
// clock.
class WorkerSandbox : public ::testing::Test {
  protected:
    WorkerSandbox() {
        setup_.app_data = dir_.app_data();
        setup_.starters = builtin_starter_set();
        // Accepts any compile result so that the store's own checks are the ones under test; the
        // test of bad requests swaps in a stricter one.
        setup_.validate_compile_result = [](const json&) -> Result<void> { return {}; };
    }
    fs::path root() const { return worker_sandboxes_root(dir_.app_data()); }
    json prepare(std::optional<bool> replace = std::nullopt) {
        const auto text =
            prepare_tolvenar_worker_sandbox(request(compile_result(), replace), lock_, setup_);
        // The streamed part is evaluated only when the expectation fails, so error() is not asked
        // of a successful result.
        EXPECT_TRUE(text) << text.error();
        return text ? json::parse(*text) : json();
    }
    Result<json> status() {
        return json::parse(TRY(get_tolvenar_worker_sandbox_status(lock_, setup_)));
    }
    // Directory order is unspecified, so this is some workspace of the batch, not necessarily the
    // one for the first seed or stack. An empty path comes back if there is none.
    fs::path first_workspace(const json& receipt) const {
        for (const auto& entry :
             fs::directory_iterator(root() / receipt["batch_id"].get<std::string>() / "workspaces"))
            return entry.path();
        return {};
    }

    test::TempAppDir dir_;
    WorkerSandboxLock lock_;
    WorkerSandboxSetup setup_;
};

TEST_F(WorkerSandbox, PreparesVerifiesHandsOutAndReplaces) {
    const json first = prepare();
    EXPECT_EQ(first["replaced"], false);
    const json& receipt = first["receipt"];
    EXPECT_EQ(receipt["workspaces_total"], 4);
    // Status verifies the batch on disk again, so an equal receipt shows that what was written
    // reads back as what was answered.
    EXPECT_EQ(status()->at("receipt"), receipt);

    // Every workspace holds the four files; its digest text is 318 bytes.
    const fs::path workspace = first_workspace(receipt);
    std::string text;
    std::vector<std::string> lines;
    for (const char* name : {".kelvanor-run-contract.json", "game.js", "index.html", "styles.css"})
        text += std::string(name) + ":" + sha256_hex(test::read_text_file(workspace / name)) + "\n";
    // The four names have 27, 7, 10 and 10 bytes, 54 together. Each entry adds a colon, 64 hex
    // digits and a newline, 66 bytes, so the total is 54 + 4 x 66 = 318. The names are listed in
    // byte order, which the digest depends on.
    EXPECT_EQ(text.size(), 318u);
    EXPECT_EQ(workspace_digest(workspace).value(), sha256_hex(text));

    // Two hand-offs of the first workspace give byte-identical copies.
    const auto one = checkout_pilot_workspace(lock_, setup_, dir_.root() / "pilot-1", std::nullopt);
    // Naming the stack must lead to the same workspace as leaving it open, since codex-solo with
    // seed 17011 is the first of the batch.
    const auto two = checkout_pilot_workspace(lock_, setup_, dir_.root() / "pilot-2", "codex-solo");
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(two) << two.error();
    EXPECT_EQ(one->stack_key, "codex-solo");
    EXPECT_EQ(one->public_seed, 17011u);
    EXPECT_EQ(one->batch_id, receipt["batch_id"]);
    for (const char* name : {".kelvanor-run-contract.json", "game.js", "index.html", "styles.css"})
        EXPECT_EQ(test::read_text_file(dir_.root() / "pilot-1" / name),
                  test::read_text_file(dir_.root() / "pilot-2" / name));
    // pilot-1 was filled by the first hand-off, so using it again must fail rather than overwrite
    // a pilot's work.
    EXPECT_EQ(
        checkout_pilot_workspace(lock_, setup_, dir_.root() / "pilot-1", std::nullopt).error(),
        "Le workspace pilote doit etre neuf.");
    // This key is well formed but absent from the batch; the next one has a capital letter and is
    // refused for its form, hence the two different messages.
    EXPECT_EQ(checkout_pilot_workspace(lock_, setup_, dir_.root() / "p3", "claude-solo").error(),
              "Aucun workspace Tolvenar n'est disponible pour le pilote.");
    EXPECT_EQ(checkout_pilot_workspace(lock_, setup_, dir_.root() / "p3", "Codex-solo").error(),
              "Stack du workspace Tolvenar invalide.");
    // Neither refusal may leave a destination folder behind.
    EXPECT_FALSE(fs::exists(dir_.root() / "p3"));

    // A second batch of the same experiment needs consent, gets new ids and
    // takes the old batch's place.
    EXPECT_EQ(prepare_tolvenar_worker_sandbox(request(), lock_, setup_).error(),
              "Un batch sandbox existe deja. Confirmez son remplacement.");
    const json second = prepare(true);
    EXPECT_EQ(second["replaced"], true);
    EXPECT_NE(second["receipt"]["batch_id"], receipt["batch_id"]);
    EXPECT_NE(first_workspace(second["receipt"]).filename(), workspace.filename());
    // The old folder and the backup that named it must both be gone: a backup left alone would
    // point to a batch that no longer exists.
    EXPECT_FALSE(fs::exists(root() / receipt["batch_id"].get<std::string>()));
    EXPECT_FALSE(fs::exists(root() / "active.json.bak"));

    EXPECT_EQ(json::parse(*clear_tolvenar_worker_sandbox(lock_, setup_))["exists"], false);
    EXPECT_FALSE(fs::exists(root()));
    // Asking for a status after clearing must not bring the root folder back, which the next
    // expectation checks.
    EXPECT_EQ(status()->at("exists"), false);
    EXPECT_FALSE(fs::exists(root()));
    EXPECT_EQ(checkout_pilot_workspace(lock_, setup_, dir_.root() / "p4", std::nullopt).error(),
              "Aucun batch Tolvenar verifie n'est disponible.");
}

// A worker is told only its workspace: each run contract, as written, must
// carry the contract the judge holds the game to, every gate rule with it.
TEST_F(WorkerSandbox, EveryRunContractTellsWhatTheJudgeDemands) {
    const json receipt = prepare()["receipt"];
    const fs::path workspaces = root() / receipt["batch_id"].get<std::string>() / "workspaces";
    // Counted so that an empty workspaces folder cannot let the loop pass without checking
    // anything.
    std::size_t seen = 0;
    for (const auto& entry : fs::directory_iterator(workspaces)) {
        ++seen;
        const auto contract =
            parse_json_strict(test::read_text_file(entry.path() / ".kelvanor-run-contract.json"));
        ASSERT_TRUE(contract) << contract.error();
        // Both sides are parsed values, so spacing and member order do not count, only the
        // content.
        EXPECT_EQ((*contract)["visible_gameplay_contract"],
                  *parse_json_strict(kVisibleGameplayContractText));
        // Comparing with an empty list, rather than testing for emptiness, makes a failure print
        // the rules that were left out.
        EXPECT_EQ(test::gate_rules_not_told(*contract), std::vector<std::string>{});
        EXPECT_NE(contract->dump().find("file:///submission/index.html"), std::string::npos);
    }
    EXPECT_EQ(seen, 4u);
}

// Rewrites the workspace's run contract with `change` applied to its
// visible contract (null drops it), then redoes every digest and seal above
// it, as someone who can write the batch would: only the member's own check
// is left to find it.
void forge_run_contract(const fs::path& root, const fs::path& workspace,
                        const std::function<void(json&)>& change) {
    const fs::path contract_path = workspace / ".kelvanor-run-contract.json";
    json contract = json::parse(test::read_text_file(contract_path));
    change(contract["visible_gameplay_contract"]);
    // Setting the member to null is how a change asks for its removal; it is erased so that the
    // contract lacks it altogether.
    if (contract["visible_gameplay_contract"].is_null())
        contract.erase("visible_gameplay_contract");
    ASSERT_TRUE(seal_sandbox_document(contract));
    test::write_text_file(contract_path, *sandbox_json_text(contract));
    json manifest = json::parse(test::read_text_file(root / "active.json"));
    for (json& run : manifest["runs"]) {
        // A workspace folder bears its sandbox id as its name, which is how the run entry is
        // found.
        if (run["sandbox_id"] == workspace.filename().string()) {
            run["run_contract_digest"] = contract["integrity"]["digest"];
            // This hashes the files on disk, so it has to come after the changed contract has been
            // written.
            run["workspace_digest"] = *workspace_digest(workspace);
        }
    }
    // A reference, not a copy: sealing the receipt changes it inside the manifest, which must
    // therefore be sealed last.
    json& receipt = manifest["receipt"];
    receipt["batch_digest"] =
        canonical_document_digest(batch_digest_input(receipt, manifest["runs"]));
    ASSERT_TRUE(seal_sandbox_document(receipt));
    ASSERT_TRUE(seal_sandbox_document(manifest));
    test::write_text_file(root / "active.json", manifest.dump(2));
}

// Whatever changes a batch on disk is found by the next status; a good
// backup of the active file is taken back, and nothing outside the root is
// touched.
TEST_F(WorkerSandbox, TamperedBatchesAreFound) {
    // Each case changes a freshly prepared batch and states the exact message expected, which
    // shows that the intended check caught it and not some other one.
    struct Case {
        const char* name;
        std::function<void(const fs::path& root, const fs::path& workspace)> tamper;
        const char* error; // nullptr: status still answers the batch
    };
    // The text is not JSON, so the failure arises in parsing, before any digest is compared.
    const auto corrupt = [](const fs::path& root) {
        test::write_text_file(root / "active.json", "{ pas du json");
    };
    const Case cases[] = {
        {"edited index.html",
         [](auto&, auto& w) { test::write_text_file(w / "index.html", "<p>autre</p>\n"); },
         "Starter du workspace modifie: index.html."},
        {"another board size told to the worker, every seal redone",
         [](auto& r, auto& w) {
             forge_run_contract(r, w, [](json& told) { told["board"]["rows"] = 8; });
         },
         "Contrat de gameplay visible du run sandbox altere."},
        {"the visible contract left out, every seal redone",
         [](auto& r, auto& w) { forge_run_contract(r, w, [](json& told) { told = nullptr; }); },
         "Contrat de gameplay visible du run sandbox altere."},
        {"fifth file", [](auto&, auto& w) { test::write_text_file(w / "notes.txt", "x"); },
         "Contenu du workspace Tolvenar inattendu."},
        {"subfolder", [](auto&, auto& w) { fs::create_directory(w / "dossier"); },
         "Le workspace contient une entree non autorisee."},
        {"link in a workspace",
         [](auto&, auto& w) { fs::create_symlink("/etc/hostname", w / "lien"); },
         "Le workspace contient une entree non autorisee."},
        {"missing active file with its backup",
         [](auto& r, auto&) { fs::rename(r / "active.json", r / "active.json.bak"); }, nullptr},
        {"corrupt active file with a backup",
         [corrupt](auto& r, auto&) {
             // The copy is taken while the file is still good; the other order would leave two
             // corrupt files.
             fs::copy_file(r / "active.json", r / "active.json.bak");
             corrupt(r);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first lets the next prepare start from nothing. With the previous case's batch
        // still there, it would ask for consent or fail on the altered files.
        EXPECT_TRUE(clear_tolvenar_worker_sandbox(lock_, setup_));
        const json receipt = prepare()["receipt"];
        c.tamper(root(), first_workspace(receipt));
        const auto answer = status();
        if (c.error) {
            // If a change goes unnoticed, the comparison shows the word accepted instead of asking
            // a successful result for its error.
            EXPECT_EQ(answer ? std::string("accepted") : answer.error(), c.error);
        } else {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ(answer->at("receipt"), receipt);
            // Restoring is a rename, so active.json must be back and the backup name free again.
            EXPECT_TRUE(fs::exists(root() / "active.json"));
            EXPECT_FALSE(fs::exists(root() / "active.json.bak"));
        }
    }
    EXPECT_TRUE(clear_tolvenar_worker_sandbox(lock_, setup_));
    prepare();
    // The successful prepare removed the backup, so nothing can replace the corrupt file and its
    // own failure is reported alone.
    corrupt(root());
    EXPECT_TRUE(status().error().starts_with("Manifeste sandbox invalide: ")) << status().error();
    // Consent to replace does not get past an active file that cannot be parsed.
    EXPECT_TRUE(prepare_tolvenar_worker_sandbox(request(compile_result(), true), lock_, setup_)
                    .error()
                    .starts_with("Manifeste sandbox invalide: "));
}

TEST_F(WorkerSandbox, ALinkedRootIsNeitherUsedNorRemoved) {
    const fs::path elsewhere = dir_.root() / "elsewhere";
    test::write_text_file(elsewhere / "keep.txt", "keep");
    // The application folder must exist before a link can be made inside it.
    fs::create_directories(dir_.app_data());
    fs::create_directory_symlink(elsewhere, root());
    EXPECT_EQ(status().error(), "Le dossier sandbox est un lien ou un fichier non autorise.");
    EXPECT_EQ(prepare_tolvenar_worker_sandbox(request(), lock_, setup_).error(),
              "Le dossier sandbox est un lien ou un fichier non autorise.");
    // Clearing looks at the kind of the entry instead of running the directory check, so its
    // wording differs from the two refusals above.
    EXPECT_EQ(clear_tolvenar_worker_sandbox(lock_, setup_).error(),
              "Le dossier sandbox refuse la suppression de securite.");
    // The file behind the link must survive all three commands.
    EXPECT_EQ(test::read_text_file(elsewhere / "keep.txt"), "keep");
    EXPECT_EQ(fs::directory_iterator(elsewhere)->path().filename(), "keep.txt");
}

// Bad requests are refused before the lock, and nothing is written.
TEST_F(WorkerSandbox, BadRequestsTouchNothing) {
    json upper = compile_result();
    std::string bundle(builtin_starter_set().bundle_sha256);
    // The value of the digest stays the same and only its case changes. The cast to unsigned char
    // is needed because toupper is undefined for negative values.
    for (auto& c : bundle)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    upper["experiment"]["protocol"]["starter"]["bundle_sha256"] = bundle;
    json one_stack = compile_result();
    // Drops the second stack and leaves codex-solo alone, which is too small a selection.
    one_stack["experiment"]["candidate_stacks"].erase(1);
    json unready = compile_result();
    // The text "true" in place of the boolean must not count as available.
    unready["experiment"]["candidate_stacks"][0]["available"] = "true";
    json long_id = compile_result();
    // The prefix has 3 bytes and the filler 78, which gives the 81 of the case name.
    long_id["experiment"]["experiment_id"] = "tv-" + std::string(78, 'x');
    struct Case {
        const char* name;
        PrepareTolvenarWorkerSandboxRequest request;
        const char* error;
    };
    const Case cases[] = {
        {"schema",
         {"kelvanor.tolvenar_worker_sandbox_prepare_request.v2", compile_result(), {}},
         "Contrat de preparation du sandbox Tolvenar invalide."},
        {"compile result refused", request(json{{"refuse", true}}), "Resultat compile refuse."},
        {"starter digest in upper case", request(upper),
         "Starter Tolvenar non reconnu par le sandbox."},
        {"repeated seeds", request(compile_result({17011, 17011})),
         "Seeds publics Tolvenar non bornes."},
        {"fractional seed", request(compile_result({17011, 17029.5})),
         "Seed public Tolvenar invalide."},
        {"one stack", request(one_stack), "Selection de stacks Tolvenar invalide."},
        {"unready stack", request(unready),
         "Une stack Tolvenar n'est pas prete pour un workspace."},
        {"experiment id of 81 bytes", request(long_id),
         "Identifiant d'experience Tolvenar invalide."},
    };
    // Refuses just the result marked for it, so the other cases reach the later checks. That
    // marked result has no experiment either, so its message also shows that this check comes
    // before the search for one.
    setup_.validate_compile_result = [](const json& result) -> Result<void> {
        if (result.contains("refuse"))
            return fail("Resultat compile refuse.");
        return {};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prepare_tolvenar_worker_sandbox(c.request, lock_, setup_).error(), c.error);
        // Checked after each case, so that a folder left by one refusal is not blamed on a later
        // one.
        EXPECT_FALSE(fs::exists(root()));
    }
    // Kept for the end because a broken lock stays broken. No root exists at this point, so
    // without the lock failure the status would answer that there is no batch.
    lock_.mark_broken();
    EXPECT_EQ(get_tolvenar_worker_sandbox_status(lock_, setup_).error(),
              "Verrou des workspaces Tolvenar indisponible.");
    EXPECT_EQ(checkout_pilot_workspace(lock_, setup_, dir_.root() / "p", std::nullopt).error(),
              "Verrou des workspaces Tolvenar indisponible.");
}

TEST(WorkerSandboxBatch, AnAlteredStarterStopsBeforeAnyFolder) {
    test::TempAppDir dir;
    StarterSet altered = builtin_starter_set();
    const std::string changed = std::string(altered.files[1].content) + " ";
    // One added space is enough: the starter set still carries the digest of the unchanged text.
    altered.files[1].content = changed;
    SandboxBatchSpec spec;
    spec.experiment_digest = std::string(64, 'a');
    spec.protocol_digest = std::string(64, 'b');
    // The spec has no seeds and no stacks, yet the message is about the starter, so the starter is
    // checked without needing either.
    EXPECT_EQ(create_sandbox_batch(dir.root(), spec, {}, 0, altered).error(),
              "Starter Tolvenar embarque altere: index.html.");
    EXPECT_TRUE(fs::is_empty(dir.root()));
    // A CR LF pair becomes one newline and so does a lone CR. In the final CR CR LF the first CR
    // stands alone and the other two form a pair, which gives two newlines.
    EXPECT_EQ(normalize_line_endings("a\r\nb\rc\r\r\n"), "a\nb\nc\n\n");
}

} // namespace
} // namespace kelvanor
