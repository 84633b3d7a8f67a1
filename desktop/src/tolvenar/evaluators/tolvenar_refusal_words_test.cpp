/*
 * Checks the wording of a refused run from end to end, comparing whole sentences for all three
 * evaluators. Some quotes are read from sandbox output and others are built directly as values,
 * since both kinds reach the same wording function. The table covers the order of precedence, the
 * word limit and the cases with nothing to quote.
 */
#include "tolvenar/evaluators/tolvenar_refusal_words.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// Each evaluator words a refused run in the same order: the time limit,
// then a tool the sandbox lacks, then at most 24 words of what it quotes.
TEST(RefusalWords, TheTimeLimitThenAMissingToolThenTwentyFourWords) {
    std::string thirty;
    std::string first24;
    for (int i = 0; i < 30; ++i) {
        // Mixes the separators: w0 is followed by CRLF, w1 by a tab, w2 by a blank. The expected
        // text joins the same words with single blanks, so the original spacing must not survive
        // into the sentence.
        thirty += "w" + std::to_string(i) + (i % 5 == 0 ? "\r\n" : i % 2 ? "\t" : " ");
        if (i < 24) {
            first24 += (i ? " w" : "w") + std::to_string(i);
        }
    }
    const RefusalQuote bubblewrap{JudgeCode::bubblewrap_missing, {}};
    struct Case {
        const char* name;
        // A reference is enough, as the sentences are namespace constants that outlive the table.
        const RefusalSentences& sentences;
        RefusalQuote quote;
        TimeLimit limit;
        std::string text;
    };
    // The first case carries a missing tool as well as the time limit, so it fails if the tool is
    // looked at first. The second prints bubblewrap before Chromium, so it fails if the first name
    // in the output wins.
    const std::vector<Case> cases = {
        {"the time limit wins", kHoldoutRefusal,
         quoted_output("hidden_error=chromium_runtime_missing"), TimeLimit::reached,
         "L'evaluateur holdout Tolvenar a depasse son timeout."},
        {"Chromium wins over bubblewrap", kHoldoutRefusal,
         quoted_output("hidden_error=bubblewrap_missing\nhidden_error=chromium_runtime_missing"),
         TimeLimit::kept, "Chromium headless manque dans Linux/WSL pour le holdout Tolvenar."},
        {"a sandbox that could not start", kVisibleRefusal, bubblewrap, TimeLimit::kept,
         "Bubblewrap manque dans Linux/WSL. Le code candidat ne sera pas execute sans isolation "
         "validee."},
        {"the preflight's own start", kPreflightRefusal, quoted_output(""), TimeLimit::reached,
         "Le preflight Tolvenar interrompu par le timeout."},
        {"30 words give 24", kHoldoutRefusal, quoted_output(thirty), TimeLimit::kept,
         "L'evaluateur holdout Tolvenar a refuse la soumission: " + first24},
        {"a failure found, as a value",
         kVisibleRefusal,
         {std::nullopt, {"browser_error=gameplay_checks_failed", "browser_error=keyboard_input"}},
         TimeLimit::kept,
         "L'evaluateur navigateur Tolvenar a refuse le navigateur isole: "
         "browser_error=gameplay_checks_failed browser_error=keyboard_input"},
        {"nothing to quote", kVisibleRefusal, quoted_output(""), TimeLimit::kept,
         "L'evaluateur navigateur Tolvenar a refuse le navigateur isole."},
        {"undecodable output (odd length, not UTF-8)", kVisibleRefusal,
         quoted_output("\xff\xfe\xfd"), TimeLimit::kept,
         "L'evaluateur navigateur Tolvenar a refuse le navigateur isole."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worded_refusal(c.sentences, c.quote, c.limit), c.text) << c.name;
    }
}

} // namespace
} // namespace kelvanor
