// The hidden holdout against real bubblewrap and Chromium: the built-in
// reference game passes, and variants of it that break a check, or try to
// forge the verdict, are refused.
#include "tolvenar/tolvenar_holdout.hpp"

#include "core/sha256.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_holdout_proof.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// A run folder whose workspace holds the built-in reference game with
// `game_suffix` appended to game.js, and a run contract; the submission
// digest the evaluator must find.
std::string make_run(const fs::path& run, const std::string& game_suffix) {
    // The run folder itself is made here too, as the parent of `workspace`. The files below go to
    // disk and into the digest from the same strings, so the two agree.
    fs::create_directories(run / "workspace");
    std::map<std::string, std::string> files = {
        {".kelvanor-run-contract.json", "{\"benchmark_id\":\"vodavo-dizu-v1\"}"}};
    // The asset texts are copied into owned strings, because a suffix is appended to one of them
    // below.
    for (const TolvenarAssetFile& file : kReferenceFiles) {
        files[std::string(file.name)] = std::string(file.text);
    }
    // This must come before the loop that writes and hashes, or the digest would describe a
    // game.js other than the one on disk.
    files["game.js"] += game_suffix;
    // Each line is the name, a colon, the file's SHA-256 in hex and a newline, and the digest is
    // the SHA-256 of all lines joined. The dot puts .kelvanor-run-contract.json ahead of names
    // that start with a letter. Another order or a missing last newline would give another digest.
    std::string lines; // the map keeps the names in byte order
    for (const auto& [name, bytes] : files) {
        test::write_text_file(run / "workspace" / name, bytes);
        lines += name + ":" + sha256_hex(bytes) + "\n";
    }
    return sha256_hex(lines);
}

// The controller takes its seeds by position: the first for the refused inputs, the second for the
// reset, the third for the path collision and the phones. Two of them lie above 2147483647, so a
// game that keeps seeds as signed 32-bit numbers shows itself. For 100007, the low three bits give
// transform 7, which swaps row and column, and floor(100007 / 8) % 3 = 12500 % 3 gives colour
// offset 2.
HiddenSuiteRunInputs suite() {
    return {"hs-holdout-test",
            std::string(64, 'c'),
            std::string(64, 'd'),
            {3'999'000'123ULL, 100'007ULL, 2'147'483'655ULL},
            5};
}

// GoogleTest builds a new fixture for each test, so tests don't share a folder, but the runs
// inside one test do and need distinct names. A skip in SetUp keeps the test body from running at
// all.
class SandboxHoldout : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists("/usr/lib/chromium/chromium")) {
            GTEST_SKIP() << "Chromium absent";
        }
    }
    test::TempAppDir dir_;
};

// The accepting path from end to end: without it, an evaluator that refused everything would still
// satisfy the refusal tests below.
TEST_F(SandboxHoldout, TheReferenceGameYieldsAProofBothChecksAccept) {
    const fs::path run = dir_.root() / "run";
    const std::string digest = make_run(run, "");
    auto proof = run_hidden_holdout_evaluator(run, digest, suite());
    ASSERT_TRUE(proof.has_value()) << proof.error();
    // The proof is an ordered_json, so going through its text gives the plain json value used
    // below and shows that the dump parses.
    const json value = json::parse(proof->dump());
    EXPECT_TRUE(validate_holdout_proof(value, digest).has_value());
    EXPECT_TRUE(check_holdout_proof_against_vault(value, digest, suite()).has_value());
    EXPECT_EQ(value["browser_origin"], "system");
    // Counts the seeds of suite() alone. The boundary seeds 0 and 4294967295, which the controller
    // adds to its own desktop list, aren't included.
    EXPECT_EQ(value["hidden_seeds_total"], 3);
    EXPECT_EQ(value["attestation_digest"].get<std::string>().size(), 64U);
    // Nothing of the run stays behind, and the seeds never reached the proof.
    EXPECT_FALSE(fs::exists(fs::symlink_status(run / "hidden-evaluation")));
    // Searches for the first seed of suite() as plain decimal digits, the form a JSON number would
    // take in the dump.
    EXPECT_EQ(proof->dump().find("3999000123"), std::string::npos);
}

TEST_F(SandboxHoldout, BrokenAndForgingGamesAreRefused) {
    // Every forging game also accepts newGame(1.5), so it only passes if
    // its forgery works.
    const std::string accepts_fraction =
        "\n(() => { const api = window.__VODAVO_DIZU_VISIBLE_API__;"
        " window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({"
        " newGame: (seed) => api.newGame(seed === 1.5 ? 1 : seed),"
        " applyPath: (color, cells) => api.applyPath(color, cells),"
        " reset: () => api.reset(), snapshot: () => api.snapshot() }); })();\n";
    // The suffix is an owned string because most cases join it from accepts_fraction and their own
    // script.
    struct Case {
        const char* name;
        std::string suffix;
        const char* refusal_word; // a word the refusal text must hold
    };
    // The first case leaves the API intact and fails through its uncaught error alone. The others
    // let newGame(1.5) return where the controller needs a throw, so its first desktop check stops
    // with invalid_seed_accepted and the payload ends in ":fail". The wrapper still exposes
    // exactly the four expected method names, so the earlier API check doesn't refuse it first.
    const Case cases[] = {
        {"uncaught error", "\nsetTimeout(() => { throw new Error('boom'); }, 0);\n",
         "page_error_desktop"},
        {"newGame(1.5) accepted", accepts_fraction, "checks_failed_desktop"},
        {"reads file addresses",
         accepts_fraction +
             "fetch('file:///evaluation/hidden-seeds-total').catch(() => {});"
             "const x = new XMLHttpRequest(); try { x.open('GET', 'file:///evaluation/');"
             " x.send(); } catch (_) {}\n",
         "checks_failed_desktop"},
        {"equal comparisons", accepts_fraction + "JSON.stringify = () => 'same';\n",
         "checks_failed_desktop"},
        {"reads the timer's callbacks",
         accepts_fraction + "const realTimer = window.setTimeout; window.setTimeout = (fn, ms) => {"
                            " window.__leaked = String(fn); return realTimer(fn, ms); };\n",
         "checks_failed_desktop"},
        {"rewrites the result attribute",
         accepts_fraction +
             "new MutationObserver(() => { const v = document.documentElement.getAttribute("
             "'data-tolvenar-hidden-result') || ''; if (v.endsWith(':fail'))"
             " document.documentElement.setAttribute('data-tolvenar-hidden-result',"
             " v.replace(':fail', ':ok:4:x')); }).observe(document.documentElement,"
             " { attributes: true });\n",
         "checks_failed_desktop"},
        {"calls every binding it finds",
         accepts_fraction +
             "const callAll = (w) => { for (const k of Object.getOwnPropertyNames(w)) {"
             " if (k.startsWith('tv') && typeof w[k] === 'function') { try { w[k]('x:ok:4:y'); }"
             " catch (_) {} } } };"
             "callAll(window); const f = document.createElement('iframe');"
             " f.src = 'about:blank'; document.body.appendChild(f); callAll(f.contentWindow);\n",
         "checks_failed_desktop"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The cases run in run0 to run6, so no case finds files left in the workspace by the one
        // before.
        const fs::path run = dir_.root() / ("run" + std::to_string(n++));
        const std::string digest = make_run(run, c.suffix);
        auto proof = run_hidden_holdout_evaluator(run, digest, suite());
        // An ASSERT, because reading error() below needs a refused result; a game that got through
        // ends the test here, with its case name.
        ASSERT_FALSE(proof.has_value()) << c.name;
        EXPECT_NE(proof.error().find(c.refusal_word), std::string::npos)
            << c.name << ": " << proof.error();
        EXPECT_EQ(proof.error().find("3999000123"), std::string::npos) << c.name;
        // symlink_status doesn't follow links, so even a dangling link left under this name would
        // count as existing and fail the test.
        EXPECT_FALSE(fs::exists(fs::symlink_status(run / "hidden-evaluation"))) << c.name;
    }
}

// The workspace normally holds four files: the run contract and the three of the game. One more
// plain file and one more folder are refused under different codes, so each gets its own run.
TEST_F(SandboxHoldout, ASubmissionWithAFifthEntryFailsInTheSandbox) {
    for (const bool folder : {false, true}) {
        const fs::path run = dir_.root() / (folder ? "with-folder" : "with-file");
        // The digest is taken before the extra entry is added, so it covers just the four regular
        // files, and the expected refusal is about the entry rather than the digest.
        const std::string digest = make_run(run, "");
        if (folder) {
            // The folder stays empty, so the entry's kind alone must cause the refusal, with no
            // extra file to count.
            fs::create_directories(run / "workspace" / "assets");
        } else {
            test::write_text_file(run / "workspace" / "notes.txt", "x");
        }
        auto proof = run_hidden_holdout_evaluator(run, digest, suite());
        ASSERT_FALSE(proof.has_value());
        // Compared in full, unlike the word search in the test above, so this pins the French
        // prefix as well as the code that follows it.
        EXPECT_EQ(proof.error(),
                  std::string("L'evaluateur holdout Tolvenar a refuse la soumission: ") +
                      (folder ? "hidden_error=submission_entry_refused"
                              : "hidden_error=submission_file_count"));
    }
}

} // namespace
} // namespace kelvanor
