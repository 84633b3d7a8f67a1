/*
 * Drives the parser, the writer and the folder check with real files in temporary folders. Most
 * cases start from the smallest accepted submission, of 400, 500 and 1,200 bytes, make one small
 * change and compare the exact French refusal, or its kind and rule code. Many replacements keep
 * the length of the text, so that the rule under test answers and not the size bounds. Folder
 * cases each build their own workspace, so no change carries over to the next. The last test
 * rebuilds the digest by hand from its file lines.
 */
#include "tolvenar/tolvenar_submission.hpp"

#include "core/sha256.hpp"
#include "support/replaced_text.hpp"
#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_submission_test_fixture.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::small_game_js;
using test::small_index_html;
using test::small_styles_css;
using test::small_submission;
using test::submission_json;

// One text for every forbidden form in any of the three files; it names neither the form nor the
// file.
constexpr std::string_view kWidened = "La soumission candidate elargit les ressources autorisees.";

using test::replaced;

// The text is a function, so the large inputs are built one at a time when their case runs, and
// not all together with the table.
struct ParseCase {
    const char* name;
    std::function<std::string()> text;
    std::string_view expected_error; // empty: accepted
};

// The expected text depends on the order of the parser's steps. The short page holding fetch( has
// 400 - 100 + 6 = 306 bytes, so the lower bound of 400 answers before the token rule sees it.
TEST(TolvenarSubmission, ParserAppliesEveryRuleInOrder) {
    // Makes a text builder out of a change to the smallest submission. The inner lambda holds its
    // own copy of the change, because it runs long after this call has returned.
    const auto with = [](std::function<void(CandidateFiles&)> change) {
        return [change] {
            CandidateFiles files = small_submission();
            change(files);
            return submission_json(files);
        };
    };
    const ParseCase cases[] = {
        {"the smallest files", [] { return submission_json(small_submission()); }, ""},
        {"white space and line feeds around",
         [] { return "\n  \t" + submission_json(small_submission()) + "\r\n\n"; }, ""},
        {"the largest files",
         [] {
             // Each file sits exactly on its upper bound, and all three must pass; the cases
             // further down add one byte to each.
             return submission_json(
                 {small_index_html(65536), small_styles_css(131072), small_game_js(327680)});
         },
         ""},
        {"markers only inside comments", with([](CandidateFiles& f) {
             // The page is nothing but a comment and still passes, since markers are found by
             // plain search and not by reading the HTML. Padding brings it to the lower bound of
             // 400 bytes.
             f.index_html = test::padded(
                 "<!-- data-tolvenar=\"vodavo-dizu-v1\" data-status=\"candidate\" id=\"gameRoot\" "
                 "id=\"vodavoDizuBoard\" id=\"newGameBtn\" id=\"resetBtn\" id=\"gameStatus\" "
                 "data-state= styles.css game.js -->",
                 400, "<!--", "-->");
             // The same for the script: every marker stands in a comment, padded to 1,200 bytes.
             f.game_js = test::padded("// __VODAVO_DIZU_CANDIDATE__ implementation_started "
                                      "__VODAVO_DIZU_VISIBLE_API__ vodavo-dizu-visible-snapshot.v1 "
                                      "newGame snapshot applyPath reset\n",
                                      1200, "/*", "*/");
         }),
         ""},
        {"a Markdown fence",
         [] { return "```json\n" + submission_json(small_submission()) + "\n```"; },
         "Reponse structuree Ollama invalide."},
        {"a repeated member",
         [] {
             // Position 1 lies just behind the opening brace, so the object then holds game_js
             // twice. An ordinary reader would accept that and keep one of them; the strict one
             // must refuse it.
             std::string text = submission_json(small_submission());
             return text.insert(1, "\"game_js\":\"x\",");
         },
         "Reponse structuree Ollama invalide."},
        {"empty text", [] { return std::string(); }, "Reponse structuree Ollama invalide."},
        {"an array", [] { return std::string("[1,2,3]"); }, "Objet soumission Ollama absent."},
        {"a fourth member, even empty",
         [] {
             auto value = nlohmann::json::parse(submission_json(small_submission()));
             // The empty value shows that the name alone is refused, whatever it holds.
             value["notes"] = "";
             return value.dump();
         },
         "Champs soumission Ollama inattendus."},
        {"a member missing", [] { return std::string(R"({"index_html":"a","styles_css":"b"})"); },
         "Champs soumission Ollama inattendus."},
        {"index_html null",
         [] { return std::string(R"({"index_html":null,"styles_css":1,"game_js":2})"); },
         "index_html candidat absent."},
        {"styles_css a number",
         [] { return std::string(R"({"index_html":"a","styles_css":1,"game_js":"c"})"); },
         "styles_css candidat absent."},
        {"index.html 399 bytes", with([](CandidateFiles& f) { f.index_html.erase(10, 1); }),
         "Fichier candidat index.html hors limites."},
        {"index.html 65,537 bytes",
         with([](CandidateFiles& f) { f.index_html = small_index_html(65537); }),
         "Fichier candidat index.html hors limites."},
        {"styles.css 499 bytes", with([](CandidateFiles& f) { f.styles_css.pop_back(); }),
         "Fichier candidat styles.css hors limites."},
        {"styles.css 131,073 bytes",
         with([](CandidateFiles& f) { f.styles_css = small_styles_css(131073); }),
         "Fichier candidat styles.css hors limites."},
        {"game.js 1,199 bytes", with([](CandidateFiles& f) { f.game_js.pop_back(); }),
         "Fichier candidat game.js hors limites."},
        {"game.js 327,681 bytes",
         with([](CandidateFiles& f) { f.game_js = small_game_js(327681); }),
         "Fichier candidat game.js hors limites."},
        {"a NUL escape within bounds",
         [] {
             // The change is made in the JSON text, where the NUL is an escape. Once decoded it
             // takes the place of the blank, so the declaration still has 10 bytes and the file
             // 500: the refusal comes from the NUL, not the size.
             return replaced(submission_json(small_submission()), "margin: 0;", "margin:\\u00000;");
         },
         "Fichier candidat styles.css hors limites."},
        {"size before tokens: a short page holding fetch(",
         with([](CandidateFiles& f) { f.index_html = "fetch(" + f.index_html.substr(100); }),
         "Fichier candidat index.html hors limites."},
        {"HTTPS:// in capitals in the style sheet", with([](CandidateFiles& f) {
             // Found only because the text is lower-cased before the search. Standing in a comment
             // does not excuse it.
             f.styles_css = replaced(f.styles_css, "/*-", "/*HTTPS://x");
         }),
         kWidened},
        {"URL( in the style sheet", with([](CandidateFiles& f) {
             // Four trailing blanks bring the replacement to the 14 bytes of the original, so the
             // file's size does not change.
             f.styles_css = replaced(f.styles_css, "display: grid;", "b: URL(a);    ");
         }),
         kWidened},
        {"a data address in the style sheet", with([](CandidateFiles& f) {
             f.styles_css = replaced(f.styles_css, "/*--", "/*url(data:x)");
         }),
         kWidened},
        {"Fetch( in the script",
         with([](CandidateFiles& f) { f.game_js = replaced(f.game_js, "/*--", "/*Fetch("); }),
         kWidened},
        {"a WebSocket in the script", with([](CandidateFiles& f) {
             // The form stands in a comment and is refused all the same: the search knows nothing
             // of script syntax.
             f.game_js = replaced(f.game_js, "/*---", "/*new WebSocket");
         }),
         kWidened},
        {"<FORM in the page", with([](CandidateFiles& f) {
             f.index_html = replaced(f.index_html, "<!---", "<!--<FORM");
         }),
         kWidened},
        {"an unquoted SVG namespace in a comment of the page", with([](CandidateFiles& f) {
             // The identifier has 26 characters, as many as the dashes it replaces, so the page
             // keeps its size. Without quotes around it, it is not set aside.
             f.index_html = replaced(f.index_html, "<!--" + std::string(26, '-'),
                                     "<!--http://www.w3.org/2000/svg");
         }),
         kWidened},
        {"data-tolvenar in single quotes", with([](CandidateFiles& f) {
             // A browser reads both spellings as the same attribute, but the marker includes its
             // double quotes and is searched for literally.
             f.index_html = replaced(f.index_html, "data-tolvenar=\"vodavo-dizu-v1\"",
                                     "data-tolvenar='vodavo-dizu-v1'");
         }),
         "Marqueur candidat absent: data-tolvenar=\"vodavo-dizu-v1\"."},
        {"the first missing page marker is named", with([](CandidateFiles& f) {
             // Two markers are spoilt, and the refusal must name the one that comes first in the
             // table. Only the case of a letter changes, which also shows that markers are matched
             // in their exact case.
             f.index_html = replaced(f.index_html, "id=\"resetBtn\"", "id=\"resetbtn\"");
             f.index_html = replaced(f.index_html, "id=\"gameStatus\"", "id=\"gamestatus\"");
         }),
         "Marqueur candidat absent: id=\"resetBtn\"."},
        {"a script marker missing", with([](CandidateFiles& f) {
             // Both words have 22 characters, so the script stays at 1,200 bytes and passes the
             // size rule before its marker is missed.
             f.game_js = replaced(f.game_js, "implementation_started", "implementation_begun__");
         }),
         "Marqueur d'implementation candidate absent."},
        {"text beyond the reader's cap",
         [] { return std::string(kCandidateSubmissionTextBytes + 1, ' '); },
         "Reponse structuree Ollama invalide."},
    };
    for (const ParseCase& c : cases) {
        const std::string text = c.text();
        const auto parsed = parse_candidate_submission(text);
        if (c.expected_error.empty()) {
            EXPECT_TRUE(parsed) << c.name << ": " << (parsed ? "" : parsed.error());
        } else {
            // Compares the whole result, so an accepted text fails the case just as a differently
            // worded refusal does.
            EXPECT_EQ(parsed, fail(std::string(c.expected_error))) << c.name;
        }
    }
}

TEST(TolvenarSubmission, ParsedTextsComeBackUnchanged) {
    CandidateFiles files = small_submission();
    // The accented letter takes two bytes in UTF-8, and tab and carriage return must be escaped in
    // JSON. All of them have to survive the way through the parser byte for byte.
    files.game_js = replaced(files.game_js, "/*--", "/*é\t\r");
    const auto parsed = parse_candidate_submission(submission_json(files));
    // Stops the test here on a refusal, since the lines below read the parsed value.
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->index_html, files.index_html);
    EXPECT_EQ(parsed->styles_css, files.styles_css);
    EXPECT_EQ(parsed->game_js, files.game_js);
}

TEST(TolvenarSubmission, WritesTheThreeFilesAndRefusesALink) {
    test::TempAppDir temp;
    const fs::path workspace = temp.root() / "workspace";
    fs::create_directories(workspace);
    // Only the script exists beforehand, so the first write has to replace one file and create the
    // other two.
    test::write_text_file(workspace / "game.js", "starter");
    const CandidateFiles files = small_submission();
    ASSERT_TRUE(write_candidate_files(workspace, files));
    EXPECT_EQ(test::read_text_file(workspace / "index.html"), files.index_html);
    EXPECT_EQ(test::read_text_file(workspace / "game.js"), files.game_js);

    // A link planted at a name is not followed: its target keeps its text.
    test::write_text_file(temp.root() / "outside.txt", "untouched");
    // The first write left a regular file at this name, and a link cannot be created over it.
    fs::remove(workspace / "styles.css");
    fs::create_symlink(temp.root() / "outside.txt", workspace / "styles.css");
    const auto written = write_candidate_files(workspace, files);
    ASSERT_FALSE(written);
    // Only the prefix is compared, because the system's own reason follows it.
    EXPECT_TRUE(written.error().starts_with("Ecriture du fichier candidat styles.css impossible: "))
        << written.error();
    EXPECT_EQ(test::read_text_file(temp.root() / "outside.txt"), "untouched");
}

// Each change is applied to a workspace that would pass as it stands, so the refusal can be traced
// to that change alone.
struct FolderCase {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string_view expected_error; // empty: accepted
    bool prefix = false;             // the error is followed by the system's reason
};

TEST(TolvenarSubmission, FolderCheckRefusesEveryOtherFolder) {
    const FolderCase cases[] = {
        {"the four files", [](const fs::path&) {}, ""},
        {"a fifth file", [](const fs::path& w) { test::write_text_file(w / "notes.txt", "x"); },
         "Topologie ou taille de soumission candidate invalide."},
        {"the run contract missing",
         [](const fs::path& w) { fs::remove(w / ".kelvanor-run-contract.json"); },
         "Topologie ou taille de soumission candidate invalide."},
        {"Index.html with a capital",
         [](const fs::path& w) { fs::rename(w / "index.html", w / "Index.html"); },
         "Topologie ou taille de soumission candidate invalide."},
        {"a sub-folder", [](const fs::path& w) { fs::create_directory(w / "assets"); },
         "La soumission candidate contient une entree non autorisee."},
        {"a link under an allowed name",
         [](const fs::path& w) {
             // The real script moves out of the workspace and the link leads to the same bytes.
             // Its content would pass, so only the kind of the entry can be refused.
             fs::rename(w / "game.js", w.parent_path() / "game.js");
             fs::create_symlink(w.parent_path() / "game.js", w / "game.js");
         },
         "La soumission candidate contient une entree non autorisee."},
        {"a name that is not UTF-8",
         [](const fs::path& w) { test::write_text_file(w / "bad\xff.js", "x"); },
         "Nom de fichier candidat non UTF-8."},
        {"exactly 524,288 bytes",
         [](const fs::path& w) {
             // 65,536 + 131,072 + 327,680 is 524,288, the whole budget, which leaves room only for
             // an empty contract.
             test::fill_workspace(
                 w, {small_index_html(65536), small_styles_css(131072), small_game_js(327680)}, "");
         },
         ""},
        {"524,289 bytes",
         [](const fs::path& w) {
             // The three game files still meet their own bounds; the single byte in the contract
             // takes the total over the budget.
             test::fill_workspace(
                 w, {small_index_html(65536), small_styles_css(131072), small_game_js(327680)},
                 "x");
         },
         "Topologie ou taille de soumission candidate invalide."},
        {"an index.html that is not UTF-8",
         [](const fs::path& w) {
             // The byte C3 opens a two-byte sequence, but a parenthesis cannot continue it. Four
             // bytes replace four, so the size stays within bounds.
             test::write_text_file(w / "index.html",
                                   replaced(small_index_html(), "<!--", "<!\xc3("));
         },
         "index.html candidat illisible: ", true},
        {"a forbidden token on disk",
         [](const fs::path& w) {
             // Shows that files on disk meet the same content rules as a model's answer, with the
             // same words.
             test::write_text_file(w / "game.js", replaced(small_game_js(), "/*--", "/*fetch("));
         },
         kWidened},
        {"no folder at all", [](const fs::path& w) { fs::remove_all(w); },
         "Soumission candidate illisible: ", true},
    };
    for (const FolderCase& c : cases) {
        // A new directory for each case: several changes delete, move or add entries that would
        // spoil the next one.
        test::TempAppDir temp;
        const fs::path workspace = temp.root() / "workspace";
        fs::create_directories(workspace);
        test::fill_workspace(workspace, small_submission());
        c.change(workspace);
        const auto checked = check_tolvenar_submission_folder(workspace);
        if (c.expected_error.empty()) {
            EXPECT_TRUE(checked) << c.name << ": " << (checked ? "" : checked.error());
        } else if (c.prefix) {
            ASSERT_FALSE(checked) << c.name;
            // The second condition makes sure that a reason really follows the prefix.
            EXPECT_TRUE(checked.error().starts_with(c.expected_error) &&
                        checked.error().size() > c.expected_error.size())
                << c.name << ": " << checked.error();
        } else {
            EXPECT_EQ(checked, fail(std::string(c.expected_error))) << c.name;
        }
    }
}

// A refusal says by its kind whether the files could be read, and names
// the rule they break where one check does, whatever its words.
TEST(TolvenarSubmission, AFolderRefusalSaysItsKindAndItsRule) {
    using Kind = SubmissionRefusal::Kind;
    // An empty check is an expectation too: the refusal must then carry no rule code, as for a
    // sub-folder or a file that is not UTF-8.
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;
        Kind kind;
        std::optional<JudgeCode> check;
    };
    const Case cases[] = {
        {"a fifth file", [](const fs::path& w) { test::write_text_file(w / "notes.txt", "x"); },
         Kind::broken, JudgeCode::submission_topology},
        {"a sub-folder", [](const fs::path& w) { fs::create_directory(w / "assets"); },
         Kind::broken, std::nullopt},
        {"a file too small",
         [](const fs::path& w) { test::write_text_file(w / "styles.css", "body{}"); }, Kind::broken,
         JudgeCode::submission_file_out_of_bounds},
        {"a forbidden token on disk",
         [](const fs::path& w) {
             test::write_text_file(w / "game.js", replaced(small_game_js(), "/*--", "/*fetch("));
         },
         Kind::broken, JudgeCode::submission_resource_forbidden},
        {"a page marker missing",
         [](const fs::path& w) {
             // The misspelt name has the same length, so the page passes the size rule and fails
             // on its marker.
             test::write_text_file(w / "index.html",
                                   replaced(small_index_html(), "resetBtn", "resetBtm"));
         },
         Kind::broken, JudgeCode::submission_page_marker_missing},
        {"an index.html that is not UTF-8",
         [](const fs::path& w) {
             // The bytes could be fetched but do not form text, and the folder check counts that
             // as unreadable, not as a broken rule.
             test::write_text_file(w / "index.html",
                                   replaced(small_index_html(), "<!--", "<!\xc3("));
         },
         Kind::unreadable, std::nullopt},
        {"no folder at all", [](const fs::path& w) { fs::remove_all(w); }, Kind::unreadable,
         std::nullopt},
    };
    for (const Case& c : cases) {
        test::TempAppDir temp;
        const fs::path workspace = temp.root() / "workspace";
        fs::create_directories(workspace);
        test::fill_workspace(workspace, small_submission());
        c.change(workspace);
        const auto judged = judge_tolvenar_submission_folder(workspace);
        // The lines below read the refusal, which exists only when the folder was not accepted.
        ASSERT_FALSE(judged) << c.name;
        // Kind and check are compared apart from the text, so rewording a refusal does not break
        // these cases.
        EXPECT_EQ(judged.error().kind, c.kind) << c.name;
        EXPECT_EQ(judged.error().check, c.check) << c.name;
        // The worded check says the same refusal.
        EXPECT_EQ(check_tolvenar_submission_folder(workspace), fail(judged.error().text)) << c.name;
    }
}

TEST(TolvenarSubmission, FolderDigestHashesTheSortedFileLines) {
    test::TempAppDir temp;
    const fs::path workspace = temp.root() / "workspace";
    fs::create_directories(workspace);
    const CandidateFiles files = small_submission();
    // The contract's content is free: no rule looks into it, yet its bytes enter both the digest
    // and the total.
    const std::string contract = "{\"run\":1}\n";
    test::fill_workspace(workspace, files, contract);
    const auto checked = check_tolvenar_submission_folder(workspace);
    ASSERT_TRUE(checked) << checked.error();
    // The names are written out here instead of taken from the table, so a changed order,
    // separator or line end in the code shows up as a different digest. The leading dot sorts
    // before the letters, which puts the contract first.
    const std::string lines = ".kelvanor-run-contract.json:" + sha256_hex(contract) + "\n" +
                              "game.js:" + sha256_hex(files.game_js) + "\n" +
                              "index.html:" + sha256_hex(files.index_html) + "\n" +
                              "styles.css:" + sha256_hex(files.styles_css) + "\n";
    EXPECT_EQ(checked->submission_digest, sha256_hex(lines));
    // The contract has 10 bytes, so the total is 10 + 400 + 500 + 1,200 = 2,110.
    EXPECT_EQ(checked->total_bytes, contract.size() + 400 + 500 + 1200);

    // Files written in another order give the same digest.
    const fs::path second = temp.root() / "second";
    fs::create_directories(second);
    // A file system may list entries in the order they were made; the digest must follow the fixed
    // table of names instead.
    test::write_text_file(second / "styles.css", files.styles_css);
    test::write_text_file(second / ".kelvanor-run-contract.json", contract);
    test::write_text_file(second / "game.js", files.game_js);
    test::write_text_file(second / "index.html", files.index_html);
    // The second folder also has another path, so equal digests show that only names and contents
    // count.
    EXPECT_EQ(check_tolvenar_submission_folder(second)->submission_digest,
              checked->submission_digest);
}

} // namespace
} // namespace kelvanor
