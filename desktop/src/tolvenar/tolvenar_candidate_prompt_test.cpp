/*
 * Checks the prompt from the front to its last byte. Fixed lines of the head are looked up by
 * index, then a cursor walks over the embedded texts and their titles in order, so an extra,
 * missing or moved byte between them is noticed.
 */
#include "tolvenar/tolvenar_candidate_prompt.hpp"

#include "core/plain_text.hpp"
#include "tolvenar/tolvenar_assets.hpp"

#include <gtest/gtest.h>

namespace kelvanor {
namespace {

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
std::size_t count_of(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(TolvenarCandidatePrompt, HeadThenTheEmbeddedTextsByteForByte) {
    const std::string prompt = build_candidate_prompt(17011);
    EXPECT_EQ(prompt, build_candidate_prompt(17011));
    EXPECT_NE(prompt, build_candidate_prompt(17012));

    const auto lines = split_text_lines(prompt);
    ASSERT_GT(lines.size(), 19u);
    EXPECT_EQ(lines[0], "Tu es le worker local d'un test exploratoire Kelvanor Tolvenar.");
    EXPECT_TRUE(lines[8].starts_with(R"(- index_html conserve data-tolvenar="vodavo-dizu-v1")"));
    EXPECT_EQ(lines[17], "");
    EXPECT_EQ(lines[18], "SPECIFICATION PUBLIQUE");
    EXPECT_EQ(count_of(prompt, "issue du seed entier 17011. Le joueur"), 1u);

    // Each text right after its title, two empty lines before every later title.
    const auto head_end = prompt.find("SPECIFICATION PUBLIQUE\n") + 23;
    // The 23 added to head_end is the length of the title line, its newline included.
    EXPECT_EQ(prompt.compare(head_end, kTolvenarBenchmarkText.size(), kTolvenarBenchmarkText), 0);
    std::size_t at = head_end + kTolvenarBenchmarkText.size();
    // The cursor moves only past what matched. A failed ASSERT leaves just the lambda, so later
    // sections are then compared from the old position and fail as well.
    const auto expect_section = [&](const std::string& title, std::string_view text) {
        const std::string opening = "\n\n" + title + "\n";
        ASSERT_EQ(prompt.compare(at, opening.size(), opening), 0) << title;
        at += opening.size();
        ASSERT_EQ(prompt.compare(at, text.size(), text), 0) << title;
        at += text.size();
    };
    expect_section("CONTRAT DE GAMEPLAY VISIBLE PUBLIC", kVisibleGameplayContractText);
    for (const auto& file : kStarterFiles)
        expect_section("STARTER " + std::string(file.name), file.text);
    EXPECT_EQ(prompt.substr(at), "\n");
    // The program adds a single newline, so the other one must be the last starter file's own.
    EXPECT_TRUE(prompt.ends_with("\n\n"));
}

} // namespace
} // namespace kelvanor
