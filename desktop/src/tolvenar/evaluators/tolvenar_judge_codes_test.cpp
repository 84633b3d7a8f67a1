/*
 * Pins the judge's codes from both sides: a hand-written list of stored words is looked up in the
 * table, and the table itself is walked entry by entry. The two remaining tests follow a code
 * outward, first into the JSON member a document carries, then into the French refusal a user
 * reads. Expected refusals are built from the table's own sentences, so a rewording there passes
 * while a changed word, frame or document form fails.
 */
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"

#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kelvanor {
namespace {

// The words stored receipts, the page's word tables and their tests read,
// as the checks, the driver and the evaluators have always given them.
const std::vector<std::string_view>& stored_words() {
    // Built once, on the first call, and then shared by reference. The views point at string
    // literals, which live as long as the program, so neither the vector nor its callers own any
    // text.
    static const std::vector<std::string_view> codes = [] {
        std::vector<std::string_view> all = {
            "value_accessor", "value_function",  "value_symbol_key", "value_prototype",
            "value_proxy",    "value_not_plain", "value_too_large"};
        // Written out by hand rather than read from the table, so that renaming a word in the
        // table fails here instead of changing both sides at once. It is not the whole enum:
        // sandbox_not_isolated, for one, is covered only by the walk over the table.
        const std::initializer_list<std::string_view> spelled = {
            // The visible gameplay checks and the snapshot check.
            "api_contract", "api_threw", "api_reset", "dom_cells", "seed_nondeterministic",
            "seed_signatures", "invalid_seed_accepted", "rejection_mutated",
            "visible_path_rejected", "win_state", "snapshot_attached", "button_reset",
            "mouse_input", "keyboard_input", "touch_input", "horizontal_overflow", "board_clipped",
            "landscape_clipped", "page_error", "snapshot_absent", "snapshot_fields",
            "snapshot_contract", "snapshot_identity", "snapshot_topology", "snapshot_signature",
            "cell_fields", "cell_order", "initial_cell",
            // The driver's game and layout.
            "cell_missing", "new_game_button_missing", "reset_button_missing",
            "control_not_rendered", "control_outside_viewport", "control_covered",
            // The drawn board, the late look and the return visit.
            "board_not_visible", "drawing_does_not_follow", "late_board_missing",
            "late_api_missing", "late_hidden_board_missing", "late_hidden_api_missing",
            "page_clock_stalled", "return_visit_broken", "cells_too_small", "board_low_contrast",
            "signal_colours_alike",
            // The holdout's checks.
            "check_count", "seed_boundary_signature", "hidden_seed_collision", "collision_setup",
            "reset_setup", "reset_state", "reset_not_detached", "mobile_setup",
            "color_roles_collapsed", "viewport_state_changed", "mobile_board_clipped",
            "mobile_horizontal_overflow", "mobile_landscape_clipped", "reason_path_collision",
            "mutation_path_collision", "reason_invalid_cell", "mutation_invalid_cell",
            // What the page did and what the browser did.
            "page_navigated", "page_output_too_large", "browser_timeout", "browser_closed",
            "browser_exit_failed", "page_crashed", "page_load_missing", "page_navigation_failed",
            "devtools_command_failed", "devtools_message_unreadable", "evaluator_script_failed",
            "screenshot_refused", "screenshot_unreadable",
            // The evaluators' own.
            "bubblewrap_missing", "chromium_runtime_missing", "browser_start_failed",
            "sandbox_refused", "sandbox_markers_missing", "submission_writable",
            "evaluation_write_failed", "evaluator_step_failed", "holdout_material_invalid",
            "holdout_folder_not_fresh"};
        // Copies the views out while the list is still in scope; the list's backing array ends
        // with this lambda, the vector does not.
        all.insert(all.end(), spelled.begin(), spelled.end());
        return all;
    }();
    return codes;
}

TEST(JudgeCodes, EveryStoredWordStillNamesItsCode) {
    for (const std::string_view word : stored_words()) {
        const auto code = judge_code_named(word);
        // Stops the test on an unknown word, because the next line dereferences the optional.
        ASSERT_TRUE(code.has_value()) << word;
        EXPECT_EQ(judge_code_word(*code), word);
    }
    // A word the table does not know is still told, generally.
    for (const std::string_view word : {"keyboard_trap", "reason_", "", "mutation"}) {
        // The lookup has to match whole words: "reason_" and "mutation" each begin real codes such
        // as reason_path_collision and mutation_path_collision, and must still name nothing, as
        // must the empty word.
        EXPECT_FALSE(judge_code_named(word).has_value()) << word;
        EXPECT_EQ(failed_check(word).sentence, kUnknownCheckSentence) << word;
    }
    // Only the opening of the sentence is fixed, so what follows the colon can be reworded without
    // touching this test.
    EXPECT_TRUE(judge_code_sentence(JudgeCode::keyboard_input)
                    .starts_with("Le plateau ne se joue pas au "
                                 "clavier : "));
    // The holdout's rule checks share their family's sentence.
    EXPECT_EQ(judge_code_sentence(JudgeCode::reason_obstacle_collision),
              judge_code_sentence(JudgeCode::reason_path_too_short));
    // The mutation family borrows the sentence of the general code rejection_mutated, so rewording
    // one without the other fails here.
    EXPECT_EQ(judge_code_sentence(JudgeCode::mutation_path_collision),
              judge_code_sentence(JudgeCode::rejection_mutated));
}

TEST(JudgeCodes, TheTableHoldsEachCodeOnceInWordsAPageCanShow) {
    std::set<std::string_view> seen;
    for (const JudgeCodeEntry& entry : judge_code_table()) {
        // insert() gives false in second when the word is already in the set, which is how two
        // entries sharing one word are caught.
        EXPECT_TRUE(seen.insert(entry.word).second) << entry.word;
        // Compares an optional with a plain code: an empty optional is unequal to any code, so a
        // word that is not found fails just as one that leads to another entry does.
        EXPECT_EQ(judge_code_named(entry.word), entry.code) << entry.word;
        // What the documents' validators accept, so no receipt is refused
        // for a sentence of the table.
        EXPECT_TRUE(failed_check_holds(json(failed_check(entry.code)))) << entry.word;
        // The refusal text puts " (code ...)" or the evaluator's own words straight after the
        // sentence, so the sentence must bring its own full stop.
        EXPECT_TRUE(entry.sentence.ends_with(".")) << entry.word;
        EXPECT_EQ(entry.sentence.find("_error="), std::string_view::npos) << entry.word;
        // Only an import's stage carries a triple, and a conclusive one
        // blames the game.
        if (entry.triple) {
            // Conclusive must go with game and inconclusive with evaluator; an entry with a triple
            // and the culprit unproven fails in both cases.
            EXPECT_EQ(entry.culprit, entry.triple->verdict == StageVerdict::conclusive
                                         ? Culprit::game
                                         : Culprit::evaluator)
                << entry.word;
        }
    }
}

TEST(JudgeCodes, AFailedCheckIsACodeAndASentence) {
    // Whole objects are compared, so a member added to the JSON form fails here as well as a
    // changed value.
    EXPECT_EQ(json(failed_check(JudgeCode::board_clipped)),
              json({{"code", "board_clipped"},
                    {"sentence", judge_code_sentence(JudgeCode::board_clipped)}}));
    EXPECT_EQ(json(failed_check(std::string_view("board_clipped"))),
              json(failed_check(JudgeCode::board_clipped)));
    // Something no check gives is not copied into a document.
    EXPECT_EQ(failed_check(std::string_view("browser_error=x\n")).code, "unknown_check");
    // Sixty-five lower-case letters are all permitted characters, so length alone can turn this
    // word down. The temporary string lasts until the end of the statement, and the returned code
    // is a string of its own.
    EXPECT_EQ(failed_check(std::string_view(std::string(65, 'a'))).code, "unknown_check");

    // The base of the variants below: each copies it and alters a single member, so a failing case
    // points at one rule.
    const json good = {{"code", "keyboard_input"}, {"sentence", "Une phrase."}};
    struct Case {
        const char* name;
        json value;
        bool holds;
    };
    json extra = good;
    extra["raw"] = "x";
    json upper = good;
    upper["code"] = "Keyboard";
    json multiline = good;
    multiline["sentence"] = "Une\nphrase.";
    json long_sentence = good;
    // Plain letters on one line, so 401 characters can only be refused for their length.
    long_sentence["sentence"] = std::string(401, 'a');
    json empty_sentence = good;
    empty_sentence["sentence"] = "";
    json reworded = good;
    // Also holds an accented letter, so the check of the sentence has to let text beyond ASCII
    // through.
    reworded["sentence"] = "Une phrase d'hier, tournée autrement.";
    const std::vector<Case> cases = {
        {"as made", good, true},
        {"a sentence worded otherwise than today", reworded, true},
        {"a member more", extra, false},
        {"a code not of the table's form", upper, false},
        {"two lines", multiline, false},
        {"too long", long_sentence, false},
        {"empty", empty_sentence, false},
        {"not an object", "keyboard_input", false},
        {"a code only", {{"code", "keyboard_input"}}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failed_check_holds(c.value), c.holds) << c.name;
    }
}

TEST(JudgeCodes, ARefusalNamesItsCheckAndNeverTheEvaluatorsLines) {
    // Pairs a failure, given as code, culprit and the evaluator's raw line, with the full text a
    // user should read.
    struct Case {
        const char* name;
        JudgeFailure failure;
        std::string text;
    };
    // The culprit in the failure picks the wording: game gives "refuse le jeu", evaluator gives
    // "n'a pas pu juger le jeu". The raw line is dropped, except for evaluator_step_failed, where
    // it follows the sentence.
    const std::vector<Case> cases = {
        {"a check the game failed",
         {JudgeCode::keyboard_input, Culprit::game,
          "L'evaluateur navigateur Tolvenar a refuse le navigateur isole: "
          "browser_error=gameplay_checks_failed browser_error=keyboard_input"},
         std::string(kVisibleEvaluatorName) +
             " refuse le jeu : " + std::string(judge_code_sentence(JudgeCode::keyboard_input)) +
             " (code keyboard_input)"},
        {"a browser the evaluator could not keep",
         {JudgeCode::browser_closed, Culprit::evaluator, "hidden_error=browser_closed_desktop"},
         std::string(kHoldoutEvaluatorName) + " n'a pas pu juger le jeu : " +
             std::string(judge_code_sentence(JudgeCode::browser_closed)) +
             " (code browser_closed)"},
        {"a step of the evaluator's own keeps its words",
         {JudgeCode::evaluator_step_failed, Culprit::evaluator,
          "Ecriture de la preuve navigateur impossible: Permission denied"},
         std::string(kVisibleEvaluatorName) + " n'a pas pu juger le jeu : " +
             std::string(judge_code_sentence(JudgeCode::evaluator_step_failed)) +
             " Ecriture de la preuve navigateur impossible: Permission denied (code "
             "evaluator_step_failed)"},
        {"an unproven failure a control run gave to the game",
         {JudgeCode::page_crashed, Culprit::game, "browser_error=page_crashed"},
         std::string(kVisibleEvaluatorName) + " refuse le jeu : " +
             std::string(judge_code_sentence(JudgeCode::page_crashed)) + " (code page_crashed)"},
    };
    for (const Case& c : cases) {
        // The evaluator's name is chosen by code, not stored in the case: browser_closed stands
        // for the holdout and all other codes for the visible evaluator. A new holdout case with
        // another code needs this condition extended.
        const std::string_view evaluator = c.failure.code == JudgeCode::browser_closed
                                               ? kHoldoutEvaluatorName
                                               : kVisibleEvaluatorName;
        const std::string text = judged_refusal_text(evaluator, c.failure);
        EXPECT_EQ(text, c.text) << c.name;
        // Three of the raw lines above contain "_error=", so this fails if one of them leaks into
        // the text.
        EXPECT_EQ(text.find("_error="), std::string::npos) << c.name;
    }
    // told() carries a judged outcome over to a Result: a failure becomes its refusal text as the
    // error, and a value passes through unchanged.
    const Result<int> refused =
        told(kVisibleEvaluatorName, Judged<int>(std::unexpected(JudgeFailure{
                                        JudgeCode::page_error, Culprit::game, "browser_error="})));
    // Ends the test if the result holds a value, since error() is read next.
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().ends_with("(code page_error)")) << refused.error();
    // The fallback 0 differs from 7, so a success wrongly turned into an error would show.
    EXPECT_EQ(told(kVisibleEvaluatorName, Judged<int>(7)).value_or(0), 7);
}

} // namespace
} // namespace kelvanor
