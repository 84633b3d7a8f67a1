/*
 * Drives the vault through its public functions against a temporary folder and looks at the files
 * it leaves there. The fixture swaps in a counting byte source and a fixed clock, and records
 * answer and error texts so that a test can search them for the stored nonce, seeds, check ids and
 * paths. The tests cover the normal life of a suite, damaged or leftover files, a clear cut short,
 * and refusals that must come before a file is made. Within a test the order of calls matters,
 * since a step starts from the files and the byte counter the previous one left.
 */
#include "tolvenar/hidden_suite_vault.hpp"

#include "support/temp_app_dir.hpp"
#include "tolvenar/hidden_suite.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// The members are public because the case table's lambdas reach them through a plain reference to
// this class; protected members could not be used that way from the derived test classes.
class HiddenSuiteVaultFiles : public ::testing::Test {
  public:
    HiddenSuiteVaultFiles() {
        // The counter runs on across draws, so two seals get different bytes, yet a rerun gets the
        // same ones. The first draw starts with 1 * 31 + 0 = 31, then 2 * 31 + 1 = 63; after 72
        // bytes the next draw starts at 73 * 31 = 2263, which the cast cuts to 215.
        edges_.fill_random = [this](std::span<std::uint8_t> out) {
            drawn_bytes_.push_back(out.size());
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] = static_cast<std::uint8_t>(next_byte_++ * 31 + i);
        };
        edges_.now_ms = [] { return std::uint64_t{1'760'000'000'000}; };
    }
    fs::path dir() const { return temp_.app_data(); }
    fs::path main() const { return dir() / std::string(kHiddenSuiteFileName); }
    fs::path sibling(const char* suffix) const { return fs::path(main().string() + suffix); }

    // A null count asks for the default number of seeds, which the first test finds to be 5.
    Result<json> seal(bool replace, json count = nullptr) {
        json request = {{"schema", kHiddenSuiteSealRequestSchema},
                        {"benchmark_id", "vodavo-dizu-v1"},
                        {"hidden_seed_count", count},
                        {"replace_existing", replace}};
        const auto decoded = TRY(SealHiddenSuiteRequest::from_value(request));
        return remember(seal_hidden_suite(vault_, dir(), decoded, edges_));
    }
    Result<json> status() { return remember(hidden_suite_vault_status(vault_, dir())); }
    Result<json> clear(const PathRemover& remove = {}) {
        return remember(clear_hidden_suite(vault_, dir(), remove));
    }
    json stored() const { return json::parse(test::read_text_file(main())); }

    // Every answer and error text, to check later that none leaks the suite.
    Result<json> remember(Result<json> answer) {
        seen_.push_back(answer ? answer->dump() : answer.error());
        return answer;
    }
    // Needs a valid suite in the main file, so it has to run before a clear. It searches the texts
    // recorded so far for the nonce and seeds of the suite stored now, not of one replaced
    // earlier.
    void expect_nothing_private_seen() {
        const json suite = stored();
        for (const auto& text : seen_) {
            EXPECT_EQ(text.find(suite["seal_nonce_hex"].get<std::string>()), std::string::npos);
            for (const auto& seed : suite["hidden_seeds"])
                EXPECT_EQ(text.find(seed.dump()), std::string::npos) << text;
            for (const auto id : kPrivateCheckIds)
                EXPECT_EQ(text.find(id), std::string::npos);
            EXPECT_EQ(text.find(temp_.root().string()), std::string::npos);
        }
    }

    test::TempAppDir temp_;
    HiddenSuiteVault vault_;
    HiddenSuiteVaultEdges edges_;
    std::vector<std::size_t> drawn_bytes_;
    int next_byte_ = 1;
    std::vector<std::string> seen_;
};

TEST_F(HiddenSuiteVaultFiles, SealKeepsReplacesAndClearsWithPrivateModesAndNoLeak) {
    EXPECT_EQ(status()->value("exists", true), false);
    auto first = seal(false);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ((*first)["created"], true);
    EXPECT_EQ((*first)["replaced"], false);
    EXPECT_EQ((*first)["receipt"]["hidden_seeds_total"], 5);
    // One draw of 72 bytes for 5 seeds; the 16 seeds further down draw 160. Both fit 32 bytes plus
    // 8 per seed: 32 + 5 * 8 = 72 and 32 + 16 * 8 = 160.
    EXPECT_EQ(drawn_bytes_, std::vector<std::size_t>{72});
    EXPECT_TRUE(validate_hidden_suite_receipt((*first)["receipt"]).has_value());

    struct stat st {};
    ASSERT_EQ(::stat(main().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string text = test::read_text_file(main());
    EXPECT_EQ(text, stored().dump(2)); // pretty, sorted, no final line end

    // Kept byte for byte without replace_existing.
    auto kept = seal(false);
    EXPECT_EQ((*kept)["created"], false);
    EXPECT_EQ((*kept)["replaced"], false);
    EXPECT_EQ((*kept)["receipt"], (*status())["receipt"]);
    EXPECT_EQ(test::read_text_file(main()), text);

    auto replaced = seal(true, 16);
    EXPECT_EQ((*replaced)["created"], true);
    EXPECT_EQ((*replaced)["replaced"], true);
    EXPECT_NE((*replaced)["receipt"]["suite_id"], (*first)["receipt"]["suite_id"]);
    EXPECT_EQ((*replaced)["receipt"]["hidden_seeds_total"], 16);
    EXPECT_EQ(drawn_bytes_.back(), 160u);
    // A leftover backup would matter: the vault restores a backup that has no main file beside it,
    // so the replaced suite could come back later.
    EXPECT_FALSE(fs::exists(sibling(".bak")));
    EXPECT_FALSE(fs::exists(sibling(".tmp")));

    // Called without remember, because this answer holds the seeds by design.
    auto inputs = load_hidden_suite_for_run(vault_, dir());
    ASSERT_TRUE(inputs.has_value() && inputs->has_value());
    EXPECT_EQ((*inputs)->hidden_seeds, collect_unsigned_integers(stored()["hidden_seeds"]));
    EXPECT_EQ((*inputs)->receipt_digest, (*replaced)["receipt"]["integrity"]["digest"]);
    EXPECT_EQ((*inputs)->suite_id, (*replaced)["receipt"]["suite_id"]);
    EXPECT_EQ((*inputs)->private_checks_total, 5u);
    auto receipt = current_hidden_suite_receipt(vault_, dir());
    EXPECT_EQ(**receipt, (*replaced)["receipt"]);

    expect_nothing_private_seen();
    auto cleared = clear();
    EXPECT_EQ((*cleared)["exists"], false);
    EXPECT_TRUE((*cleared)["receipt"].is_null());
    EXPECT_FALSE(fs::exists(main()));
    EXPECT_FALSE(load_hidden_suite_for_run(vault_, dir())->has_value());
    EXPECT_FALSE(current_hidden_suite_receipt(vault_, dir())->has_value());
}

TEST_F(HiddenSuiteVaultFiles, EachFileStateAnswersAsStoredAndAClearAlwaysWins) {
    struct Case {
        const char* name;
        std::function<void(HiddenSuiteVaultFiles&)> prepare;
        const char* error; // nullptr: the status answers exists true
    };
    // The cases start from a newly sealed suite and differ in what prepare does to the files. In
    // the duplicate field case the error points at column 10, the closing quote of the second "a"
    // in {"a":1,"a":2}.
    const Case cases[] = {
        {"backup only is restored",
         [](HiddenSuiteVaultFiles& t) { fs::rename(t.main(), t.sibling(".bak")); }, nullptr},
        {"stale temporary changes nothing",
         [](HiddenSuiteVaultFiles& t) { test::write_text_file(t.sibling(".tmp"), "{"); }, nullptr},
        {"exactly 65536 bytes is read",
         [](HiddenSuiteVaultFiles& t) {
             std::string text = test::read_text_file(t.main());
             // Trailing spaces are legal JSON, so the padding changes the size and nothing else.
             // 65536 bytes is the largest size read; the next case adds one byte and is refused.
             text.append(65536 - text.size(), ' ');
             test::write_text_file(t.main(), text);
         },
         nullptr},
        {"65537 bytes",
         [](HiddenSuiteVaultFiles& t) {
             std::string text = test::read_text_file(t.main());
             text.append(65537 - text.size(), ' ');
             test::write_text_file(t.main(), text);
         },
         "Hidden Suite locale trop volumineuse."},
        {"edited seed",
         [](HiddenSuiteVaultFiles& t) {
             json suite = t.stored();
             suite["hidden_seeds"][0] = 3999999999u; // no other seed of this fixture
             test::write_text_file(t.main(), suite.dump(2));
         },
         "Identite Hidden Suite incoherente."},
        {"not JSON",
         [](HiddenSuiteVaultFiles& t) { test::write_text_file(t.main(), "{\"a\":1,\"a\":2}"); },
         "Hidden Suite locale corrompue: le contenu n'est pas du JSON valide. Détail : duplicate "
         "field `a` at line 1 column 10"},
        {"damaged main file is never replaced by a valid backup",
         [](HiddenSuiteVaultFiles& t) {
             // The copy is taken before the damage, so the backup is valid. The vault must still
             // report the main file's fault, as a quiet fallback would hide it.
             fs::copy_file(t.main(), t.sibling(".bak"));
             test::write_text_file(t.main(), "[]");
         },
         "Contrat Hidden Suite non conforme."},
        {"damaged backup alone stays where it is",
         [](HiddenSuiteVaultFiles& t) {
             fs::remove(t.main());
             test::write_text_file(t.sibling(".bak"), "[]");
         },
         "Contrat Hidden Suite non conforme."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(clear().has_value());
        ASSERT_TRUE(seal(false).has_value());
        c.prepare(*this);
        // Reading the status is also what puts a lone backup back in place, hence the check for
        // the main file below.
        auto answer = status();
        if (!c.error) {
            ASSERT_TRUE(answer.has_value()) << answer.error();
            EXPECT_EQ((*answer)["exists"], true);
            EXPECT_TRUE(fs::exists(main()));
            expect_nothing_private_seen();
        } else {
            ASSERT_FALSE(answer.has_value());
            EXPECT_TRUE(answer.error().starts_with(c.error)) << answer.error();
            // A damaged suite blocks sealing, replacement included, and runs.
            EXPECT_EQ(seal(true).error(), answer.error());
            EXPECT_EQ(load_hidden_suite_for_run(vault_, dir()).error(), answer.error());
        }
        // A clear must work whatever the files hold, or a damaged suite would block both sealing
        // and its own removal.
        auto cleared = clear();
        ASSERT_TRUE(cleared.has_value()) << cleared.error();
        for (const char* suffix : {"", ".bak", ".tmp"})
            EXPECT_FALSE(fs::exists(sibling(suffix))) << suffix;
        // With replace false, created is true when no suite was found, so this shows that the
        // clear left nothing to restore.
        EXPECT_EQ((*seal(false))["created"], true);
    }
}

TEST_F(HiddenSuiteVaultFiles, AClearStoppedAfterItsFirstRemovalNeverBringsAnOlderSuiteBack) {
    ASSERT_TRUE(seal(false).has_value());
    const std::string older = test::read_text_file(main());
    ASSERT_TRUE(seal(true).has_value());
    const std::string newer = test::read_text_file(main());
    // A newer main file with an older backup beside it. Were the main file removed first and the
    // clear then stopped, the next access would restore the backup and the older suite would be
    // back. The backup must therefore go first.
    test::write_text_file(sibling(".bak"), older);

    int calls = 0;
    // Lets the first removal through and refuses later ones with EACCES, whose system text ends
    // the error expected below.
    const PathRemover stop_after_first = [&](const fs::path& path) -> IoResult<void> {
        if (++calls > 1)
            return fail_errno(EACCES);
        fs::remove(path);
        return {};
    };
    auto stopped = clear(stop_after_first);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), "Suppression Hidden Suite impossible: Permission denied");
    EXPECT_FALSE(fs::exists(sibling(".bak")));
    EXPECT_EQ(test::read_text_file(main()), newer);
    ASSERT_TRUE(clear().has_value());
    EXPECT_EQ((*status())["exists"], false);
}

TEST_F(HiddenSuiteVaultFiles, RequestAndLockRefusalsTouchNoFile) {
    struct Case {
        json request;
        const char* message;
    };
    const Case cases[] = {
        {{{"schema", "kelvanor.tolvenar_hidden_suite_seal_request.v2"},
          {"benchmark_id", "vodavo-dizu-v1"}},
         "Contrat de scellement Hidden Suite invalide."},
        {{{"schema", kHiddenSuiteSealRequestSchema}, {"benchmark_id", "autre"}},
         "Contrat de scellement Hidden Suite invalide."},
        {{{"schema", kHiddenSuiteSealRequestSchema},
          {"benchmark_id", "vodavo-dizu-v1"},
          {"hidden_seed_count", 2}},
         "Nombre de seeds prives invalide."},
        {{{"schema", kHiddenSuiteSealRequestSchema},
          {"benchmark_id", "vodavo-dizu-v1"},
          {"hidden_seed_count", 17}},
         "Nombre de seeds prives invalide."},
    };
    for (const auto& c : cases) {
        // Calls the vault directly because seal() would fill in a valid schema and id.
        // Dereferencing the decoded request relies on from_value accepting these values;
        // seal_hidden_suite is what refuses them.
        auto answer = seal_hidden_suite(vault_, dir(),
                                        *SealHiddenSuiteRequest::from_value(c.request), edges_);
        EXPECT_EQ(answer.error(), c.message);
    }
    // Nothing made the folder before this point, so its absence shows that the refusals came
    // before the vault created it.
    EXPECT_FALSE(fs::exists(dir()));
    EXPECT_TRUE(drawn_bytes_.empty());
    EXPECT_EQ(SealHiddenSuiteRequest::from_value(json::array()).error(),
              "invalid type: sequence, expected struct SealHiddenSuiteRequest");

    vault_.lock.mark_broken();
    EXPECT_EQ(seal(false).error(), "Verrou Hidden Suite indisponible.");
    EXPECT_EQ(status().error(), "Verrou Hidden Suite indisponible.");
    EXPECT_EQ(clear().error(), "Verrou Hidden Suite indisponible.");
    EXPECT_EQ(load_hidden_suite_for_run(vault_, dir()).error(),
              "Verrou Hidden Suite indisponible.");
    // Both the lock and the folder are bad here, and the lock's message shows that it is checked
    // first. Reaching the folder error then takes a fresh vault, as a broken lock stays broken.
    EXPECT_EQ(hidden_suite_vault_status(vault_, {}).error(), "Verrou Hidden Suite indisponible.");
    HiddenSuiteVault fresh;
    EXPECT_EQ(hidden_suite_vault_status(fresh, {}).error(),
              "Dossier app data indisponible: No such file or directory");
}

} // namespace
} // namespace kelvanor
