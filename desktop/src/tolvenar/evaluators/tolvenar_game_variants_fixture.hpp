#pragma once
// Games made from the visible reference game, each changed in one way, and
// both gameplay evaluators run on them with real bubblewrap and Chromium:
// every refusal must name what the game did and be the game's failure.
#include "tolvenar/evaluators/tolvenar_browser.hpp"
#include "tolvenar/evaluators/tolvenar_holdout.hpp"

#include "core/sha256.hpp"
#include "support/replaced_text.hpp"
#include "tolvenar/tolvenar_assets.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace kelvanor::test {

inline CandidateFiles reference_candidate() {
    return {test::replaced(std::string(kReferenceFiles[0].text), "data-status=\"reference\"",
                           "data-status=\"candidate\""),
            std::string(kReferenceFiles[1].text), std::string(kReferenceFiles[2].text)};
}

inline std::string digest_of(const CandidateFiles& files) {
    return sha256_hex(
        submission_digest_text({sha256_hex(test::kRunContract), sha256_hex(files.game_js),
                                sha256_hex(files.index_html), sha256_hex(files.styles_css)}));
}

// The issue's three contract faults, in plain code: a snapshot member that
// changes from run to run, a rejected path that wipes the drawn ones, and
// an API reset() that does not reset (the button still does).
inline constexpr std::string_view kThreeFaults = R"JS(
(() => {
  const api = window.__VODAVO_DIZU_VISIBLE_API__;
  const drift = (s) => (s && typeof s === "object" ? Object.assign(s, { drift: Math.random() }) : s);
  window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({
    newGame: (seed) => drift(api.newGame(seed)),
    snapshot: () => drift(api.snapshot()),
    applyPath: (color, cells) => {
      const answer = api.applyPath(color, cells);
      if (!answer.accepted) api.newGame(api.snapshot().seed);
      return { ...answer, snapshot: drift(answer.snapshot) };
    },
    reset: () => drift(api.snapshot()),
  });
})();
)JS";

struct Variant {
    const char* name;
    std::string game_suffix;
    std::string css_suffix = "";
    // A word each refusal holds; empty for a game that passes.
    const char* visible = "";
    const char* holdout = "";
    // Any other change to the files (the page's markup).
    std::function<void(CandidateFiles&)> change = nullptr;
};

inline HiddenSuiteRunInputs variant_suite() {
    return {"hs-forgery-test",
            std::string(64, 'c'),
            std::string(64, 'd'),
            {3'999'000'123ULL, 100'007ULL, 2'147'483'655ULL},
            5};
}

inline CandidateFiles variant_files(const Variant& v) {
    CandidateFiles files = reference_candidate();
    files.game_js += v.game_suffix;
    files.styles_css += v.css_suffix;
    if (v.change) {
        v.change(files);
    }
    return files;
}

// Both evaluators on one variant, each in its own run folder: a pass where
// the variant expects none, else a refusal holding its word that is the
// game's failure.
inline void expect_verdicts(const Variant& v) {
    const CandidateFiles files = variant_files(v);
    const std::string digest = digest_of(files);
    {
        CandidateRunFolder folder(files);
        const auto evidence = run_tolvenar_visible_browser_evaluator(folder.run, digest);
        if (*v.visible == '\0') {
            EXPECT_TRUE(evidence.has_value()) << v.name << ": " << evidence.error();
        } else {
            // Both evaluators are looked at whatever the first said.
            EXPECT_FALSE(evidence.has_value()) << v.name;
            const std::string said = evidence ? std::string() : evidence.error().text;
            EXPECT_NE(said.find(v.visible), std::string::npos) << v.name << ": " << said;
            EXPECT_TRUE(!evidence && evidence.error().culprit == Culprit::game) << v.name;
        }
    }
    {
        CandidateRunFolder folder(files);
        const auto proof = run_hidden_holdout_evaluator(folder.run, digest, variant_suite());
        if (*v.holdout == '\0') {
            EXPECT_TRUE(proof.has_value()) << v.name << ": " << proof.error();
        } else {
            EXPECT_FALSE(proof.has_value()) << v.name;
            const std::string said = proof ? std::string() : proof.error().text;
            EXPECT_NE(said.find(v.holdout), std::string::npos) << v.name << ": " << said;
            EXPECT_TRUE(!proof && proof.error().culprit == Culprit::game) << v.name;
        }
    }
}

} // namespace kelvanor::test
