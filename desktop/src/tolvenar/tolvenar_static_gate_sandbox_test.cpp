// The static gate under real bubblewrap.
#include "tolvenar/tolvenar_static_gate.hpp"

#include "platform/process.hpp"
#include "support/replaced_text.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::small_submission;

// Has to equal the refusal text in run_candidate_static_gate character for character, as the tests
// compare whole results.
constexpr std::string_view kRefused = "L'evaluateur statique a refuse la soumission Ollama.";

using test::replaced;
using RunFolder = test::CandidateRunFolder;

// The script's own exit status in `run`, for the cases where it matters.
int script_status(const fs::path& run) {
    auto command = candidate_static_gate_command(run);
    EXPECT_TRUE(command);
    auto output = run_process_with_timeout(*command, std::chrono::seconds(12), "gate");
    EXPECT_TRUE(output);
    // The script never ends with -1, so a run that could not start also fails the caller's
    // comparison.
    return output ? output->exit_code : -1;
}

// The host and the script compute the digest separately, the script with sha256sum over its
// "name:hash" lines. Passing shows that both use the same file order and line format.
TEST(TolvenarStaticGateSandbox, AcceptsASubmissionAndAgreesOnItsDigest) {
    RunFolder folder(small_submission());
    const auto checked = check_tolvenar_submission_folder(folder.workspace);
    ASSERT_TRUE(checked) << checked.error();
    const auto gate =
        run_candidate_static_gate(folder.run, folder.workspace, checked->submission_digest);
    ASSERT_TRUE(gate) << gate.error();
    // The value is whole milliseconds, so the run is expected to take at least one.
    EXPECT_GT(*gate, 0U);
    // The script writes the digest with a trailing newline, which is part of the file's expected
    // content.
    EXPECT_EQ(test::read_text_file(folder.evaluation / "submission.sha256"),
              checked->submission_digest + "\n");
    EXPECT_FALSE(fs::exists(folder.workspace / ".kelvanor-evaluator-write-test"));
}

// One altered submission. change_files edits the contents before the folder is written, and
// change_workspace then alters the folder itself, for what the four files cannot express.
struct GateCase {
    const char* name;
    std::function<void(CandidateFiles&)> change_files;
    std::function<void(const fs::path&)> change_workspace;
    // Tells the reasons apart: 91 means a forbidden construct was found, 1 that a count, size or
    // required string failed.
    int status; // the script's exit status
};

// Each case starts from the accepted submission and changes one thing. Removing a single byte is
// enough for the size cases, as the fixture sits exactly on the limits of 400 and 500 bytes.
TEST(TolvenarStaticGateSandbox, RefusesWhatTheParserMayLetThrough) {
    const auto keep_files = [](CandidateFiles&) {};
    const auto keep_folder = [](const fs::path&) {};
    const GateCase cases[] = {
        {"fetch with a blank before the parenthesis",
         [](CandidateFiles& f) { f.game_js = replaced(f.game_js, "/*--", "/*fetch (x)"); },
         keep_folder, 91},
        {"URL with a blank before the parenthesis",
         [](CandidateFiles& f) { f.styles_css = replaced(f.styles_css, "/*--", "/*URL (x)"); },
         keep_folder, 91},
        {"a web address in a script comment",
         [](CandidateFiles& f) { f.game_js = replaced(f.game_js, "/*--", "/*https://x"); },
         keep_folder, 91},
        {"index.html of 399 bytes", [](CandidateFiles& f) { f.index_html.pop_back(); }, keep_folder,
         1},
        {"styles.css of 499 bytes", [](CandidateFiles& f) { f.styles_css.pop_back(); }, keep_folder,
         1},
        {"id in single quotes",
         [](CandidateFiles& f) {
             // The script searches for the fixed string with double quotes, so single quotes fail
             // although HTML treats both alike.
             f.index_html = replaced(f.index_html, "id=\"gameRoot\"", "id='gameRoot'");
         },
         keep_folder, 1},
        {"a fifth file", keep_files,
         [](const fs::path& w) { test::write_text_file(w / "notes.txt", "x"); }, 1},
        {"a sub-folder", keep_files, [](const fs::path& w) { fs::create_directory(w / "assets"); },
         1},
    };
    for (const GateCase& c : cases) {
        // A fresh copy for each case, so that no change carries over to the next.
        CandidateFiles files = small_submission();
        c.change_files(files);
        RunFolder folder(files);
        c.change_workspace(folder.workspace);
        EXPECT_EQ(script_status(folder.run), c.status) << c.name;
        // The script has already failed before it prints a digest, so the digest passed here plays
        // no part in the refusal.
        EXPECT_EQ(run_candidate_static_gate(folder.run, folder.workspace, std::string(64, '0')),
                  fail(std::string(kRefused)))
            << c.name;
    }
}

// Shows that the script is stricter than the parser: its pattern allows blanks between the word
// and the parenthesis, so "fetch (x)" matches.
TEST(TolvenarStaticGateSandbox, BlanksBeforeTheParenthesisPassTheParserOnly) {
    CandidateFiles files = small_submission();
    files.game_js = replaced(files.game_js, "/*--", "/*fetch (x)");
    files.styles_css = replaced(files.styles_css, "/*--", "/*url (x)");
    EXPECT_TRUE(parse_candidate_submission(test::submission_json(files)));
    RunFolder folder(files);
    const auto checked = check_tolvenar_submission_folder(folder.workspace);
    ASSERT_TRUE(checked) << checked.error();
    // Passes the digest of these very files, so a mismatch cannot be what causes the refusal.
    EXPECT_EQ(run_candidate_static_gate(folder.run, folder.workspace, checked->submission_digest),
              fail(std::string(kRefused)));
}

// Pins the exact text comparison: the same hash value in uppercase hex is refused.
TEST(TolvenarStaticGateSandbox, RefusesADigestThatDiffersOnlyInCase) {
    RunFolder folder(small_submission());
    const auto checked = check_tolvenar_submission_folder(folder.workspace);
    ASSERT_TRUE(checked);
    std::string upper = checked->submission_digest;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // A digest made of decimal digits alone would not change in uppercase, and the test would then
    // prove nothing.
    ASSERT_NE(upper, checked->submission_digest);
    EXPECT_EQ(run_candidate_static_gate(folder.run, folder.workspace, upper),
              fail(std::string(kRefused)));
}

// Without bubblewrap no gate command exists at all: the callers take that
// as they took the old script's status 72.
TEST(TolvenarStaticGateSandbox, MissingBubblewrapBuildsNoGateAndTheSameRefusal) {
    RunFolder folder(small_submission());
    const auto checked = check_tolvenar_submission_folder(folder.workspace);
    ASSERT_TRUE(checked);
    test::ScopedEnvironment env;
    // PATH now names only a folder under the test's temporary root, so bwrap is not found through
    // it.
    env.set("PATH", (folder.temp.root() / "empty").string());
    EXPECT_FALSE(candidate_static_gate_command(folder.run).has_value());
    // The gate returns before it starts a process, with the same text as for a rejected
    // submission.
    EXPECT_EQ(run_candidate_static_gate(folder.run, folder.workspace, checked->submission_digest),
              fail(std::string(kRefused)));
}

} // namespace
} // namespace kelvanor
