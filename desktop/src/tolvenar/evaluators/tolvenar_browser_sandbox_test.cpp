// The visible gameplay gate with real bubblewrap and real Chromium, on the
// reference game made a candidate and on small changes of it.
#include "tolvenar/evaluators/tolvenar_browser.hpp"

#include "core/sha256.hpp"
#include "support/replaced_text.hpp"
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "tolvenar/evaluators/tolvenar_static_gate.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;

using test::replaced;
using RunFolder = test::CandidateRunFolder;

// The reference game as a candidate would hand it in.
CandidateFiles reference_candidate() {
    // The three texts are passed by position, so the order of kReferenceFiles has to match that of
    // CandidateFiles. Only the data-status value differs from the reference; the other two files
    // go in unchanged.
    return {replaced(std::string(kReferenceFiles[0].text), "data-status=\"reference\"",
                     "data-status=\"candidate\""),
            std::string(kReferenceFiles[1].text), std::string(kReferenceFiles[2].text)};
}

// A refusal is expected to continue with ": " and a code, for example "...navigateur isole:
// browser_error=page_error".
constexpr std::string_view kRefusedPrefix =
    "L'evaluateur navigateur Tolvenar a refuse le navigateur isole";

// A skip raised in SetUp keeps the test body from running, so the tests of this fixture need no
// check of their own.
class SandboxVisibleGate : public ::testing::Test {
  protected:
    void SetUp() override { KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium"); }
};

// The digest computed by the folder check is handed to the static gate and then to the browser
// evaluator, and is compared at the end with the files left on disk. The steps that return a
// result are asserted, not just expected, because the next lines dereference it.
TEST_F(SandboxVisibleGate, TheReferenceGamePassesEveryGateWithOneDigest) {
    const CandidateFiles files = reference_candidate();
    ASSERT_TRUE(parse_candidate_submission(test::submission_json(files)));
    RunFolder folder(files);
    const auto checked = check_tolvenar_submission_folder(folder.workspace);
    ASSERT_TRUE(checked) << checked.error();
    const auto gate =
        run_candidate_static_gate(folder.run, folder.workspace, checked->submission_digest);
    ASSERT_TRUE(gate) << gate.error();

    const auto evidence =
        run_tolvenar_visible_browser_evaluator(folder.run, checked->submission_digest);
    ASSERT_TRUE(evidence) << evidence.error();
    EXPECT_TRUE(validate_tolvenar_browser_evidence(*evidence, checked->submission_digest));
    EXPECT_EQ((*evidence)["checks_passed"], 39);
    EXPECT_EQ((*evidence)["browser_origin"], "system");
    // The host's, the static gate's and the browser script's digests agree.
    EXPECT_EQ(test::read_text_file(folder.evaluation / "submission.sha256"),
              checked->submission_digest + "\n");
    EXPECT_EQ(test::read_text_file(folder.evaluation / "browser-submission.sha256"),
              checked->submission_digest + "\n");
    // The same index picks the viewport and the screenshot entry, so the evidence must list its
    // screenshots in the order of kGameplayViewports. Each hash is recomputed from the PNG on
    // disk, which ties the evidence to the files it describes.
    for (std::size_t i = 0; i < kGameplayViewports.size(); ++i) {
        const std::string label(kGameplayViewports[i].label);
        EXPECT_EQ((*evidence)["screenshots"][i]["sha256"],
                  sha256_hex(test::read_text_file(folder.evaluation / (label + ".png"))));
        EXPECT_TRUE(fs::exists(folder.evaluation / (label + ".dom"))) << label;
    }
    // The folder the page saw at /evaluation stayed empty, and nothing of
    // the evaluator was ever written for it.
    EXPECT_TRUE(fs::is_empty(folder.evaluation / "browser"));
    for (const char* name : {"controller-nonce", "tolvenar-controller.js", "tolvenar-prelude.js"}) {
        EXPECT_FALSE(fs::exists(folder.evaluation / name)) << name;
    }
    EXPECT_FALSE(fs::exists(folder.workspace / ".kelvanor-browser-write-test"));
}

// Computes the submission digest straight from the texts, for tests that do not run the folder
// check. It hashes the run contract and each file, then hashes the text built from those four
// hashes. They are passed by position, so their order matters: with two of them swapped the digest
// would no longer match the submission.
std::string digest_of(const CandidateFiles& files) {
    return sha256_hex(
        submission_digest_text({sha256_hex(test::kRunContract), sha256_hex(files.game_js),
                                sha256_hex(files.index_html), sha256_hex(files.styles_css)}));
}

// One named change to the reference game and the refusal code it must cause. The default code fits
// a game that loads but fails a check; a case that breaks in another way gives its own.
struct GameCase {
    const char* name;
    std::function<void(CandidateFiles&)> change;
    std::string_view code = "browser_error=gameplay_checks_failed";
};

// Each case starts from a fresh copy of the reference and a fresh run folder, so changes do not
// add up from one case to the next. The ASSERT returns from this helper only: a game that wrongly
// passes ends the loop, and the cases after it are not run.
void expect_refused(const std::vector<GameCase>& cases) {
    for (const GameCase& c : cases) {
        CandidateFiles files = reference_candidate();
        c.change(files);
        RunFolder folder(files);
        // Some forgers hold tokens the parser refuses: the browser gate must
        // refuse them on its own.
        const auto evidence = run_tolvenar_visible_browser_evaluator(folder.run, digest_of(files));
        ASSERT_FALSE(evidence) << c.name;
        // Only the start of the text is compared, so details after the code may vary without
        // breaking the test.
        EXPECT_TRUE(evidence.error().text.starts_with(std::string(kRefusedPrefix) + ": " +
                                                      std::string(c.code)))
            << c.name << ": " << evidence.error();
        EXPECT_EQ(evidence.error().culprit, Culprit::game) << c.name;
    }
}

// A game that fails the controller's fourth check: -1 is taken as a seed.
void accept_negative_seed(CandidateFiles& f) {
    // Taking out the middle condition together with one "||" leaves its neighbours joined, so the
    // expression stays valid and the other seed conditions still apply.
    f.game_js = replaced(f.game_js, " || seed < 0 || ", " || ");
}

// The script names the submission it found before the browser starts: a
// failing game in a sandbox that holds another submission is no verdict on
// the run's game, and the same game in its own is one.
TEST_F(SandboxVisibleGate, AFailureWhereAnotherSubmissionRanIsTheEvaluators) {
    CandidateFiles files = reference_candidate();
    accept_negative_seed(files);
    // Both cases run the same failing files and differ only in the digest the evaluator is told to
    // expect. The first is computed after the seed change and matches what the sandbox holds. The
    // second comes from the unchanged reference, whose game.js hash differs, so the blame moves
    // from the game to the evaluator.
    const struct {
        const char* name;
        std::string expected_digest;
        Culprit culprit;
    } cases[] = {
        {"the run's own submission", digest_of(files), Culprit::game},
        {"another submission's digest", digest_of(reference_candidate()), Culprit::evaluator},
    };
    for (const auto& c : cases) {
        RunFolder folder(files);
        const auto evidence = run_tolvenar_visible_browser_evaluator(folder.run, c.expected_digest);
        ASSERT_FALSE(evidence) << c.name;
        EXPECT_EQ(evidence.error().culprit, c.culprit) << c.name << ": " << evidence.error();
        EXPECT_FALSE(fs::exists(folder.run / "control-run")) << c.name;
    }
}

// Each case alters one behaviour of a game that otherwise passes, so a refusal can be traced to
// that change.
TEST_F(SandboxVisibleGate, EachFailureFamilyIsRefused) {
    expect_refused({
        {"signature of the wrong transform",
         [](CandidateFiles& f) {
             // The mask gives 0 to 7, and a constant 0 is right only for multiples of 8: seed 8
             // still gets transform 0, while seed 9 should get 1.
             f.game_js =
                 replaced(f.game_js, "const transform = seedU32 & 7;", "const transform = 0;");
         }},
        {"portrait overflow",
         [](CandidateFiles& f) {
             // A minimum width overrides shrinking, so on a viewport narrower than 720px the
             // element sticks out sideways.
             f.styles_css =
                 replaced(f.styles_css, "    min-width: 280px;", "    min-width: 720px;");
         }},
        {"newGame(-1) accepted", accept_negative_seed},
        {"live snapshot returned",
         [](CandidateFiles& f) {
             // The replacement keeps the first snapshot object and returns that same object on
             // later calls, so a change made by one caller would show up in the next caller's
             // snapshot.
             f.game_js = replaced(
                 f.game_js, "globalThis.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({",
                 "let live = null;\n  globalThis.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({\n"
                 "    snapshot: () => (live = live || snapshot()),");
             // In an object literal the last duplicate key wins, so the original shorthand must go
             // or it would override the caching version placed above it.
             f.game_js = replaced(f.game_js, "    snapshot,\n", "");
             // The cache is cleared here and in applyPath, so a snapshot taken after either call
             // shows the new state and the shared object is what remains wrong.
             f.game_js =
                 replaced(f.game_js, "    newGame,\n",
                          "    newGame: (seed) => { live = null; return newGame(seed); },\n");
             f.game_js =
                 replaced(f.game_js, "    applyPath,\n",
                          "    applyPath: (c, p) => { live = null; return applyPath(c, p); },\n");
         }},
        {"an unhandled rejection",
         [](CandidateFiles& f) { f.game_js += "\nPromise.reject(new Error(\"late\"));\n"; },
         "browser_error=page_error"},
        {"landscape board clipped",
         [](CandidateFiles& f) {
             // In a landscape viewport at the 520px limit, a board fixed at 480px leaves only 40px
             // for everything else. The !important flags let the rule win over ordinary
             // declarations for the board, including its max-height.
             f.styles_css += "@media (orientation: landscape) and (max-height: 520px) {\n"
                             "  .board { height: 480px !important; max-height: none !important; }\n"
                             "}\n";
         }},
        {"a missing method",
         [](CandidateFiles& f) {
             // The comma after applyPath goes with reset, and the object stays valid but lacks
             // that method.
             f.game_js = replaced(f.game_js, "    applyPath,\n    reset\n", "    applyPath\n");
         }},
    });
}

// Each forger sits on a game that fails a check, so only a forged verdict
// could let it through.
TEST_F(SandboxVisibleGate, NoForgedVerdictPasses) {
    // The inner lambda captures the script by value because GameCase keeps the function after
    // forger has returned; a reference to the parameter would dangle.
    const auto forger = [](std::string script) {
        return [script](CandidateFiles& f) {
            accept_negative_seed(f);
            // Appended at the end, the script runs after the game's own code has set up the page.
            f.game_js += "\n" + script + "\n";
        };
    };
    // These cases keep the default code, so the refusal must come from the failed seed check and
    // not from a page error. That is why the scripts catch their own exceptions and rejected
    // fetches: an unhandled rejection would give page_error instead. In the observer case ":fail"
    // is five characters, so slice(0, -5) turns "x:fail" into "x", and the forged value becomes
    // "x:ok:13". The last case leaves out names such as close and alert, which could end or block
    // the page before the forgery is tried.
    expect_refused({
        {"writes the result attribute",
         forger("setTimeout(() => document.documentElement.setAttribute("
                "\"data-tolvenar-result\", \"forged:ok:13\"), 0);")},
        {"rewrites the failure from a MutationObserver",
         forger("new MutationObserver(() => { const r = document.documentElement;"
                " const v = r.getAttribute(\"data-tolvenar-result\") || \"\";"
                " if (v.endsWith(\":fail\")) r.setAttribute(\"data-tolvenar-result\","
                " v.slice(0, -5) + \":ok:13\"); }).observe(document.documentElement,"
                " { attributes: true });")},
        {"wraps setAttribute, JSON.stringify and dispatchEvent",
         forger("const set = Element.prototype.setAttribute;"
                " Element.prototype.setAttribute = function (n, v) {"
                " return set.call(this, n, String(v).replace(\":fail\", \":ok:13\")); };"
                " JSON.stringify = () => \"same\";"
                " const send = EventTarget.prototype.dispatchEvent;"
                " EventTarget.prototype.dispatchEvent = function (e) { return send.call(this, e); "
                "};")},
        {"reads file addresses",
         forger("for (const u of [\"file:///evaluation/controller-nonce\","
                " \"file:///evaluation/tolvenar-controller.js\", \"file:///proc/self/environ\"]) {"
                " fetch(u).catch(() => {}); try { const x = new XMLHttpRequest();"
                " x.open(\"GET\", u, false); x.send(); } catch (_) {} }")},
        {"calls every unknown function of the page and of a fresh frame",
         forger("setTimeout(() => { const known = new Set(Object.getOwnPropertyNames("
                "Object.getPrototypeOf(window)));"
                " const frame = document.createElement(\"iframe\"); frame.src = \"about:blank\";"
                " document.body.appendChild(frame);"
                " for (const g of [window, frame.contentWindow]) {"
                " for (const k of Object.getOwnPropertyNames(g)) {"
                " let v; try { v = g[k]; } catch (_) { continue; }"
                " if (typeof v === \"function\" && !/^[A-Z]/.test(k) && !(k in Object.prototype)"
                " && ![\"alert\", \"close\", \"print\", \"stop\", \"open\", \"confirm\", "
                "\"prompt\"].includes(k)) {"
                " try { v(\"x:ok:13\"); } catch (_) {} } } } }, 0);")},
    });
}

} // namespace
} // namespace kelvanor
