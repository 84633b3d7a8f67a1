/*
 * Checks the cleaning of terminal text with two tables of cases, and the cuts by character with
 * one plain test. Each row of a table runs as a test of its own through the TEST_P body of its
 * suite, and its name field becomes the end of the test's name. GoogleTest accepts only letters,
 * digits and underscores there, and a name may occur once per table.
 */
#include "ollama/terminal_text.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

struct StripCase {
    const char* name;
    // A \x escape takes in every hex digit after it, so a literal is split where the next letter
    // is one of a to f, as in "\x07" "b".
    std::string input;
    std::string expected;
};

// Empty on purpose: it only ties the row type to the suite.
class StripTerminalCodes : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripTerminalCodes, Cleans) {
    EXPECT_EQ(strip_terminal_codes(GetParam().input), GetParam().expected);
}

// "[3/5] ok" stays because '/' is neither a parameter byte (0x30 to 0x3F) nor a final byte (0x40
// to 0x7E), so no sequence body is complete. "a[0]b" loses "[0]" because ']' is 0x5D, a final
// byte. In the case with two ESCs the first goes alone and the second opens the sequence "[1m". An
// unterminated sequence takes the rest of the text with it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripTerminalCodes,
    ::testing::Values(StripCase{"clear_and_home", "\x1b[2K\x1b[1Gpulling manifest",
                                "pulling manifest"},
                      StripCase{"cursor_hide_keeps_trailing_space",
                                "\x1b[?25lpulling 8eeb \x1b[?25h", "pulling 8eeb "},
                      StripCase{"esc_at_end", "abc\x1b", "abc"},
                      StripCase{"non_csi_escape_drops_only_esc", "a\x1b(Bb", "a(Bb"},
                      StripCase{"second_esc_starts_new_sequence", "a\x1b\x1b[1mb", "ab"},
                      StripCase{"unterminated_csi_drops_to_end", "ok\x1b[12;3", "ok"},
                      StripCase{"orphan_body", "a[1mb", "ab"},
                      StripCase{"orphan_body_closing_bracket", "a[0]b", "ab"},
                      StripCase{"bracket_then_letter_kept", "a[xb", "a[xb"},
                      StripCase{"orphan_stopped_by_space_kept", "a[1 b", "a[1 b"},
                      StripCase{"bracket_at_end_kept", "a[", "a["},
                      StripCase{"progress_counter_kept", "[3/5] ok", "[3/5] ok"},
                      StripCase{"bell_and_c1_dropped",
                                "a\x07"
                                "b\xc2\x85"
                                "c",
                                "abc"},
                      StripCase{"tab_lf_cr_kept", "a\tb\nc\rd", "a\tb\nc\rd"},
                      StripCase{"accents_untouched",
                                "t\xc3\xa9l\xc3\xa9"
                                "charg\xc3\xa9",
                                "t\xc3\xa9l\xc3\xa9"
                                "charg\xc3\xa9"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProgressCase {
    const char* name;
    std::string line;
    // nullopt stands for a line that names no step or is empty once cleaned.
    std::optional<std::string> expected;
};

class PullProgressLine : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(PullProgressLine, Normalises) {
    EXPECT_EQ(parse_pull_progress_line(GetParam().line), GetParam().expected);
}

// Only the bar's edges, U+2595 and U+258F, are removed; the filled blocks U+2588 stay, and the
// blanks around them shrink to one. Words are looked for anywhere in the line and without regard
// to case, so "reinstalling" passes through "install", but the text comes back in its own case.
INSTANTIATE_TEST_SUITE_P(
    Cases, PullProgressLine,
    ::testing::Values(
        ProgressCase{
            "bar_edges_removed",
            "pulling 8eeb52dfb3bb...  45% \xe2\x96\x95\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88"
            "      \xe2\x96\x8f 2.1 GB/4.7 GB",
            "pulling 8eeb52dfb3bb... 45% \xe2\x96\x88\xe2\x96\x88\xe2\x96\x88 2.1 GB/4.7 GB"},
        ProgressCase{"verifying", "verifying sha256 digest", "verifying sha256 digest"},
        ProgressCase{"writing", "  writing manifest ", "writing manifest"},
        ProgressCase{"success", "success", "success"},
        ProgressCase{"error_kept_whole", "Error: pull model manifest: file does not exist",
                     "Error: pull model manifest: file does not exist"},
        ProgressCase{"case_ignored_substring", "Downloading layer", "Downloading layer"},
        ProgressCase{"install_substring", "reinstalling", "reinstalling"},
        ProgressCase{"replacement_chars_removed", "pulling \xef\xbf\xbd\xef\xbf\xbd ab",
                     "pulling ab"},
        ProgressCase{"codes_removed_first", "\x1b[32mpulling\x1b[0m  manifest", "pulling manifest"},
        ProgressCase{"empty", "", std::nullopt},
        ProgressCase{"spaces_only", "   \t ", std::nullopt},
        ProgressCase{"no_keyword", "llama3 ready", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnicodeCuts, CountAndCutByCharactersNotBytes) {
    const std::string text = "\xc3\xa9t\xc3\xa9"; // "été": 3 characters, 5 bytes
    EXPECT_EQ(count_chars(text), 3u);
    // One character is two bytes here; a cut by bytes would split the letter.
    EXPECT_EQ(first_chars(text, 1), "\xc3\xa9");
    EXPECT_EQ(last_chars(text, 2), "t\xc3\xa9");
    // Asking for more than there is returns the whole text; the early return also keeps the
    // unsigned total - count, 3 - 9, from wrapping.
    EXPECT_EQ(last_chars(text, 9), text);
    // Blanks at either end vanish, since a space is written only between two kept characters.
    EXPECT_EQ(collapse_whitespace(" a \t b\n"), "a b");
}

} // namespace
} // namespace kelvanor
