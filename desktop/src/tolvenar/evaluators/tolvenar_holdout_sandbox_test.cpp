// The hidden holdout against real bubblewrap and Chromium: the built-in
// reference game passes, and variants of it that break a check, or try to
// forge the verdict, are refused.
#include "tolvenar/evaluators/tolvenar_holdout.hpp"

#include "core/sha256.hpp"
#include "platform/process.hpp"
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_holdout_proof.hpp"
#include "tolvenar/tolvenar_assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

// A run folder whose workspace holds the built-in reference game with
// `game_suffix` appended to game.js, and a run contract; the submission
// digest the evaluator must find.
std::string make_run(const fs::path& run, const std::string& game_suffix) {
    fs::create_directories(run / "workspace");
    std::map<std::string, std::string> files = {
        {".kelvanor-run-contract.json", "{\"benchmark_id\":\"vodavo-dizu-v1\"}"}};
    for (const TolvenarAssetFile& file : kReferenceFiles) {
        files[std::string(file.name)] = std::string(file.text);
    }
    // The suffix runs after the whole reference game in the same script, so it can wrap the API
    // that game has set up. It is added before the loop below writes and hashes these bytes; added
    // later, the digest would describe another game.js.
    files["game.js"] += game_suffix;
    // Each file gives one line: its name, a colon, its SHA-256 in hex and a newline. The order of
    // the lines is part of the digest: .kelvanor-run-contract.json comes before game.js because a
    // dot sorts below the letters.
    std::string lines; // the map keeps the names in byte order
    for (const auto& [name, bytes] : files) {
        test::write_text_file(run / "workspace" / name, bytes);
        lines += name + ":" + sha256_hex(bytes) + "\n";
    }
    return sha256_hex(lines);
}

// Three seeds are the fewest the proof accepts. Two of them lie above 2147483647, so a game that
// forces seeds into signed 32-bit integers turns them negative. The tests search proofs and
// refusals for 3999000123 as text: if the first seed changes here, those searches must change too,
// or they prove nothing.
HiddenSuiteRunInputs suite() {
    return {"hs-holdout-test",
            std::string(64, 'c'),
            std::string(64, 'd'),
            {3'999'000'123ULL, 100'007ULL, 2'147'483'655ULL},
            5};
}

// GoogleTest builds a new fixture for each test, so each has its own dir_. Within one test it is
// shared, which is why tests that call the evaluator several times give each run its own folder
// name.
class SandboxHoldout : public ::testing::Test {
  protected:
    void SetUp() override { KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium"); }
    test::TempAppDir dir_;
};

TEST_F(SandboxHoldout, TheReferenceGameYieldsAProofBothChecksAccept) {
    const fs::path run = dir_.root() / "run";
    const std::string digest = make_run(run, "");
    auto proof = run_hidden_holdout_evaluator(run, digest, suite());
    ASSERT_TRUE(proof.has_value()) << proof.error();
    // Both checks take json, so the proof goes through its text form first, and they judge what a
    // reader of that text would get, number types included.
    const json value = json::parse(proof->dump());
    EXPECT_TRUE(validate_holdout_proof(value, digest).has_value());
    EXPECT_TRUE(check_holdout_proof_against_vault(value, digest, suite()).has_value());
    EXPECT_EQ(value["browser_origin"], "system");
    EXPECT_EQ(value["hidden_seeds_total"], 3);
    EXPECT_EQ(value["attestation_digest"].get<std::string>().size(), 64U);
    // Nothing of the run stays behind, and the seeds never reached the proof.
    EXPECT_FALSE(fs::exists(fs::symlink_status(run / "hidden-evaluation")));
    // The whole text is searched, so the seed would be found under any member. Only the first of
    // the three seeds is looked for.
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
    struct Case {
        const char* name;
        // Owned by the case, because the forging suffixes are joined from accepts_fraction at run
        // time and a pointer into such a temporary would dangle.
        std::string suffix;
        const char* refusal_word; // a word the refusal text must hold
    };
    // The first case leaves newGame(1.5) refused, so its refusal comes from the thrown error
    // alone. The second accepts the fraction and hides nothing, which shows that this fault is
    // caught before the later cases try to cover it up.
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
        const fs::path run = dir_.root() / ("run" + std::to_string(n++));
        // Taken anew for each case, since the suffix changes game.js and with it the digest. With
        // another case's digest, the refusal could come from the mismatch instead of the game.
        const std::string digest = make_run(run, c.suffix);
        auto proof = run_hidden_holdout_evaluator(run, digest, suite());
        // A forged pass ends the test here, since the lines below read error(), which a proof does
        // not have.
        ASSERT_FALSE(proof.has_value()) << c.name;
        EXPECT_NE(proof.error().text.find(c.refusal_word), std::string::npos)
            << c.name << ": " << proof.error();
        EXPECT_EQ(proof.error().text.find("3999000123"), std::string::npos) << c.name;
        // symlink_status looks at the name itself; exists() on the plain path would follow a link
        // and report a dangling one as gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(run / "hidden-evaluation"))) << c.name;
    }
}

// The digest is taken before the fifth entry is added, so it still fits the four expected files
// and the refusal has to come from the extra entry. Both an empty folder and a file are tried,
// because a count of regular files alone would miss the folder.
TEST_F(SandboxHoldout, ASubmissionWithAFifthEntryFailsInTheSandbox) {
    for (const bool folder : {false, true}) {
        const fs::path run = dir_.root() / (folder ? "with-folder" : "with-file");
        const std::string digest = make_run(run, "");
        if (folder) {
            fs::create_directories(run / "workspace" / "assets");
        } else {
            test::write_text_file(run / "workspace" / "notes.txt", "x");
        }
        auto proof = run_hidden_holdout_evaluator(run, digest, suite());
        ASSERT_FALSE(proof.has_value());
        EXPECT_EQ(proof.error().text,
                  std::string("L'evaluateur holdout Tolvenar a refuse la soumission: ") +
                      "hidden_error=submission_topology");
        // A workspace that is not the run's is no verdict on a game.
        EXPECT_EQ(proof.error().culprit, Culprit::evaluator);
    }
}

// The boundary seeds' board signatures as node computes them from the
// contract's layout, with exact BigInt arithmetic: "<0> <4294967295> <naive>",
// the last being what a game that multiplies in floating point instead of
// Math.imul gets for 4294967295.
constexpr std::string_view kNodeSignatures = R"JS(
const contract = JSON.parse(process.argv[1]);
const transforms = [(r, c) => [r, c], (r, c) => [c, 8 - r], (r, c) => [8 - r, 8 - c],
  (r, c) => [8 - c, r], (r, c) => [r, 8 - c], (r, c) => [8 - c, 8 - r], (r, c) => [8 - r, c],
  (r, c) => [c, r]];
const text = (seed) => {
  const index = Number(BigInt(seed) % 8n);
  const offset = Number((BigInt(seed) / 8n) % 3n);
  const marks = new Array(81).fill(".");
  const mark = ([r, c], value) => { const [a, b] = transforms[index](r, c); marks[a * 9 + b] = value; };
  for (const cell of contract.base_layout.obstacles) mark(cell, "#");
  contract.base_layout.endpoints.forEach((e, role) => {
    const color = contract.board.colors[(role + offset) % 3];
    mark(e.source, "s:" + color);
    mark(e.receiver, "r:" + color);
  });
  return `vodavo-dizu-v1|${seed}|${index}|${offset}|${marks.join(",")}`;
};
const exact = (seed) => {
  let hash = 0x811c9dc5n;
  for (const ch of text(seed)) hash = ((hash ^ BigInt(ch.charCodeAt(0))) * 0x01000193n) & 0xffffffffn;
  return hash.toString(16).padStart(8, "0");
};
const naive = (seed) => {
  let hash = 0x811c9dc5;
  for (const ch of text(seed)) hash = ((hash ^ ch.charCodeAt(0)) * 0x01000193) >>> 0;
  return hash.toString(16).padStart(8, "0");
};
process.stdout.write([exact(0), exact(4294967295), naive(4294967295)].join(" "));
)JS";

// The reference game answering `signatures` (seed -> text) as the board
// signature of those seeds.
std::string game_with_signatures(const json& signatures) {
    // The signatures' JSON text is pasted in as a JavaScript literal, so its keys are strings and
    // the seed is looked up through String(seed). The reference newGame runs first, so a seed it
    // refuses stays refused. Object.hasOwn limits the change to the listed seeds. Only newGame's
    // answer carries the given signature; snapshot() still returns the reference game's own state.
    return "\n(() => { const api = window.__VODAVO_DIZU_VISIBLE_API__; const given = " +
           signatures.dump() +
           ";"
           " window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({"
           " newGame: (seed) => { const s = api.newGame(seed);"
           " return Object.hasOwn(given, String(seed)) ?"
           " { ...s, board_signature: given[String(seed)] } : s; },"
           " applyPath: (color, cells) => api.applyPath(color, cells),"
           " reset: () => api.reset(), snapshot: () => api.snapshot() }); })();\n";
}

// Node is a second source for the expected signatures, apart from the evaluator. For seed
// 4294967295, the remainder by 8 is 7, the transform that swaps row and column; the quotient
// 536870911 leaves 1 when divided by 3, so the first endpoint pair takes the second colour.
TEST_F(SandboxHoldout, TheBoundarySeedsSignaturesAreNodesFnv1a) {
    const auto node = find_program("node");
    KELVANOR_SKIP_WITHOUT(node, "node");
    ProcessCommand command;
    command.program = node->string();
    // After -e and its script, node puts the next argument at process.argv[1], where the script
    // reads the contract.
    command.args = {"-e", std::string(kNodeSignatures), std::string(kVisibleGameplayContractText)};
    const auto output = run_process_with_timeout(command, std::chrono::seconds(30), "node");
    ASSERT_TRUE(output && output->exit_code == 0);
    std::istringstream words(output->stdout_bytes);
    std::string zero, top, naive;
    words >> zero >> top >> naive;
    ASSERT_EQ(top.size(), 8U) << output->stdout_bytes;
    // The product can reach about 2^56, past the 2^53 up to which a double holds every integer, so
    // low bits can be lost. If both hashes still came out equal, the second case below would
    // answer the right value and prove nothing.
    ASSERT_NE(naive, top);

    // The controller in Chromium expects node's values: a game that answers
    // them passes, and one whose 4294967295 is hashed without Math.imul is
    // refused at the desktop viewport.
    struct Case {
        const char* name;
        json signatures;
        bool passes;
    };
    // Both cases answer node's value for seed 0 and differ only in 4294967295, so the second one's
    // refusal is down to that single signature.
    const Case cases[] = {
        {"node's values", {{"0", zero}, {"4294967295", top}}, true},
        {"floating-point product", {{"0", zero}, {"4294967295", naive}}, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path run = dir_.root() / ("signatures" + std::to_string(n++));
        const std::string digest = make_run(run, game_with_signatures(c.signatures));
        auto proof = run_hidden_holdout_evaluator(run, digest, suite());
        if (c.passes) {
            EXPECT_TRUE(proof.has_value()) << c.name << ": " << proof.error();
        } else {
            ASSERT_FALSE(proof.has_value()) << c.name;
            EXPECT_NE(proof.error().text.find("hidden_error=checks_failed_desktop"),
                      std::string::npos)
                << c.name << ": " << proof.error();
        }
    }
}

} // namespace
} // namespace kelvanor
