// The static gate under real bubblewrap.
#include "tolvenar/evaluators/tolvenar_static_gate.hpp"

#include "platform/process.hpp"
#include "support/replaced_text.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_submission.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::small_submission;

// Every refusal in these tests carries this one text, whatever the cause, so a test that must know
// which check failed reads the script's exit status through script_status instead.
constexpr std::string_view kRefused = "L'evaluateur statique a refuse la soumission Ollama.";

using test::replaced;
using RunFolder = test::CandidateRunFolder;

// The script's own exit status in `run`, for the cases where it matters.
int script_status(const fs::path& run) {
    // Runs the command directly, bypassing the marker and digest comparison of
    // run_candidate_static_gate, so the status seen here is the script's own. The twelve seconds
    // equal the limit the gate sets itself.
    auto command = candidate_static_gate_command(run);
    EXPECT_TRUE(command);
    auto output = run_process_with_timeout(*command, std::chrono::seconds(12), "gate");
    EXPECT_TRUE(output);
    // -1 is none of the statuses the tests expect (0, 1 and 91), so a run that gave no output
    // cannot pass for a verdict.
    return output ? output->exit_code : -1;
}

TEST(TolvenarStaticGateSandbox, AcceptsASubmissionAndAgreesOnItsDigest) {
    RunFolder folder(small_submission());
    // The host works out the digest first, because the gate accepts only when the digest its
    // script prints equals the one handed in. Both sides must therefore hash the same files in the
    // same way.
    const auto checked = check_tolvenar_submission_folder(folder.workspace);
    ASSERT_TRUE(checked) << checked.error();
    const auto gate =
        run_candidate_static_gate(folder.run, folder.workspace, checked->submission_digest);
    ASSERT_TRUE(gate) << gate.error();
    // The value is whole milliseconds, rounded down, covering the building of the command and the
    // run of the sandbox.
    EXPECT_GT(*gate, 0U);
    // The script writes this file through the writable evaluation folder, with a printf that ends
    // the line, hence the newline after the digest.
    EXPECT_EQ(test::read_text_file(folder.evaluation / "submission.sha256"),
              checked->submission_digest + "\n");
    // The script tries to create this file in the submission and expects to fail. Finding it on
    // the host would mean that the workspace was writable from inside.
    EXPECT_FALSE(fs::exists(folder.workspace / ".kelvanor-evaluator-write-test"));
}

// One way to spoil a sound submission: change_files edits the texts before they reach the disk,
// change_workspace edits the folder afterwards, for faults that the file texts cannot express.
struct GateCase {
    const char* name;
    std::function<void(CandidateFiles&)> change_files;
    std::function<void(const fs::path&)> change_workspace;
    int status; // the script's exit status
};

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
             // Both spellings have the same length, so the size test still passes and the status 1
             // comes from the marker search, which wants the double quotes byte for byte.
             f.index_html = replaced(f.index_html, "id=\"gameRoot\"", "id='gameRoot'");
         },
         keep_folder, 1},
        {"a fifth file", keep_files,
         [](const fs::path& w) { test::write_text_file(w / "notes.txt", "x"); }, 1},
        {"a sub-folder", keep_files, [](const fs::path& w) { fs::create_directory(w / "assets"); },
         1},
    };
    for (const GateCase& c : cases) {
        CandidateFiles files = small_submission();
        c.change_files(files);
        RunFolder folder(files);
        // Must follow the building of the folder, since it changes what is on disk. A fifth file
        // raises both counts to 5, while a sub-folder leaves the file count at 4 and is caught
        // only by the count of all entries.
        c.change_workspace(folder.workspace);
        EXPECT_EQ(script_status(folder.run), c.status) << c.name;
        // The script's non-zero status already refuses here, whatever digest is passed.
        EXPECT_EQ(run_candidate_static_gate(folder.run, folder.workspace, std::string(64, '0')),
                  fail(std::string(kRefused)))
            << c.name;
    }
}

TEST(TolvenarStaticGateSandbox, BlanksBeforeTheParenthesisPassTheParserOnly) {
    CandidateFiles files = small_submission();
    files.game_js = replaced(files.game_js, "/*--", "/*fetch (x)");
    files.styles_css = replaced(files.styles_css, "/*--", "/*url (x)");
    EXPECT_TRUE(parse_candidate_submission(test::submission_json(files)));
    RunFolder folder(files);
    const auto checked = check_tolvenar_submission_folder(folder.workspace);
    ASSERT_TRUE(checked) << checked.error();
    // Passing the host's own digest rules out a mismatch as the cause: the refusal comes from the
    // gate's pattern, which allows any white space between a call's name and its parenthesis.
    EXPECT_EQ(run_candidate_static_gate(folder.run, folder.workspace, checked->submission_digest),
              fail(std::string(kRefused)));
}

// What a namespace-using game writes, and what an attacker hides beside it.
// Each case goes through the parser on the host and the real gate in
// bubblewrap; they agree on everything but the blanks before a call's
// parenthesis, which only the gate looks through.
struct ResourceCase {
    // Points at string literals, which live for the whole program, so it stays valid after
    // resource_cases returns.
    const char* name;
    std::size_t file; // 0 index.html (before </body>), 1 styles.css, 2 game.js
    std::string text;
    bool parser_refuses;
    bool gate_refuses;
};

constexpr std::string_view kSvg = "http://www.w3.org/2000/svg";

std::vector<ResourceCase> resource_cases() {
    const std::string svg_open = "<svg xmlns=\"" + std::string(kSvg) + "\" viewBox=\"0 0 9 9\">";
    const std::string js_svg = "const NS = \"" + std::string(kSvg) + "\";\n";
    std::vector<ResourceCase> cases = {
        {"SVG and XLink in xmlns attributes", 0,
         svg_open + "<use xmlns:xlink=\"http://www.w3.org/1999/xlink\" xlink:href=\"#c\"/></svg>",
         false, false},
        {"XHTML in single quotes and MathML", 0,
         "<div xmlns='http://www.w3.org/1999/xhtml'></div>"
         "<math xmlns=\"http://www.w3.org/1998/Math/MathML\"><mi>x</mi></math>",
         false, false},
        {"the four in script strings", 2,
         "document.createElementNS(\"http://www.w3.org/2000/svg\", \"rect\");\n"
         "el.setAttributeNS('http://www.w3.org/1999/xlink', 'href', '#a');\n"
         "const a = `http://www.w3.org/1999/xhtml`, b = \"http://www.w3.org/1998/Math/MathML\";\n",
         false, false},
        {"the same identifier twice on one line", 2,
         "const a = \"" + std::string(kSvg) + "\", b = '" + std::string(kSvg) + "';\n", false,
         false},
        {"a URL elsewhere in an SVG page", 0, svg_open + "</svg><!-- https://evil.example -->",
         true, true},
        {"a URL on the identifier's own line", 2,
         "const NS = \"" + std::string(kSvg) + "\"; // http://evil.example\n", true, true},
        {"more after the identifier", 2,
         "const NS = \"http://www.w3.org/2000/svg.evil.example/x\";\n", true, true},
        {"a path after the identifier", 2, "const NS = \"http://www.w3.org/2000/svg/../x\";\n",
         true, true},
        {"a quoted identifier glued to a URL", 2,
         "const NS = \"" + std::string(kSvg) + "\"http://evil.example;\n", true, true},
        {"the identifier inside a longer string", 2,
         "const NS = \"see " + std::string(kSvg) + "\";\n", true, true},
        {"quotes that do not match", 2, "const NS = \"" + std::string(kSvg) + "';\n", true, true},
        {"escaped quotes", 2, "const NS = \"\\\"" + std::string(kSvg) + "\\\"\";\n", true, true},
        {"upper case", 0, "<svg xmlns=\"HTTP://WWW.W3.ORG/2000/SVG\"></svg>", true, true},
        {"a capital in the path", 2, "const NS = \"http://www.w3.org/2000/SVG\";\n", true, true},
        {"MathML in lower case", 2, "const NS = \"http://www.w3.org/1998/math/mathml\";\n", true,
         true},
        {"unquoted", 0, "<svg xmlns=http://www.w3.org/2000/svg></svg>", true, true},
        {"an image address inside SVG", 0,
         svg_open + "<image href=\"https://evil.example/a.png\"/></svg>", true, true},
        {"@import inside SVG", 0, svg_open + "<style>@import \"x.css\";</style></svg>", true, true},
        {"url( inside SVG", 0, svg_open + "<rect fill=\"url(#g)\"/></svg>", true, true},
        {"fetch( inside SVG", 0, svg_open + "<script>fetch(\"x\")</script></svg>", true, true},
        {"fetch( in a script that also names SVG", 2, js_svg + "fetch(\"data.json\");\n", true,
         true},
        {"fetch with a blank before the parenthesis", 2, js_svg + "fetch (\"x\");\n", false, true},
        {"fetch with a line break before the parenthesis", 2, js_svg + "fetch\n(\"x\");\n", false,
         true},
        {"url with a tab before the parenthesis", 1, "b { background: url\t(x); }\n", false, true},
    };
    // The rest of the list, each beside a namespace the gate lets through.
    for (const char* form :
         {"http://x", "HTTPS://x", "@IMPORT", "url(", "fetch(", "new XMLHttpRequest",
          "new WebSocket", "new EventSource", "navigator.sendBeacon", "<iframe", "<object",
          "<EMBED", "<base", "<form"}) {
        // One form for each entry of kForbiddenTokens, some in capitals to exercise the case-blind
        // search. Standing in a script comment does not excuse them, as both sides search plain
        // text.
        cases.push_back({form, 2, js_svg + "// " + std::string(form) + "\n", true, true});
    }
    return cases;
}

TEST(TolvenarStaticGateSandbox, NamespacesPassAndEveryResourceIsRefused) {
    for (const ResourceCase& c : resource_cases()) {
        CandidateFiles files = small_submission();
        if (c.file == 0) {
            files.index_html = replaced(files.index_html, "</body>", c.text + "</body>");
        } else if (c.file == 1) {
            files.styles_css += c.text;
        } else {
            files.game_js += c.text;
        }
        const auto parsed = parse_candidate_submission(test::submission_json(files));
        if (c.parser_refuses) {
            EXPECT_EQ(parsed, fail(std::string(
                                  "La soumission candidate elargit les ressources autorisees.")))
                << c.name;
        } else {
            EXPECT_TRUE(parsed) << c.name << ": " << (parsed ? "" : parsed.error());
        }
        // The folder is built even when the parser refused the files, so the gate is judged
        // independently on every case.
        RunFolder folder(files);
        // Only 0 or 91 will do: a 1 would mean that the edit broke a size, marker or count test
        // and the forbidden search was never decisive.
        EXPECT_EQ(script_status(folder.run), c.gate_refuses ? 91 : 0) << c.name;
    }
}

TEST(TolvenarStaticGateSandbox, RefusesADigestThatDiffersOnlyInCase) {
    RunFolder folder(small_submission());
    const auto checked = check_tolvenar_submission_folder(folder.workspace);
    ASSERT_TRUE(checked);
    std::string upper = checked->submission_digest;
    for (char& c : upper) {
        // The cast to unsigned char matters because toupper is undefined for negative values other
        // than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // A digest without letters would be unchanged by the upper-casing, and the refusal below would
    // then prove nothing.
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
    // Set only after the folder and its digest are ready, so the changed PATH affects just the two
    // calls below.
    env.set("PATH", (folder.temp.root() / "empty").string());
    EXPECT_FALSE(candidate_static_gate_command(folder.run).has_value());
    // With no command to run, the gate returns the refusal before starting any process, even
    // though the digest is right.
    EXPECT_EQ(run_candidate_static_gate(folder.run, folder.workspace, checked->submission_digest),
              fail(std::string(kRefused)));
}

} // namespace
} // namespace kelvanor
