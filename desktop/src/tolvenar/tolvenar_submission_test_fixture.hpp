#pragma once
// A small candidate submission that carries every marker and sits at the
// smallest sizes, padded with comments to any size a test needs.
#include "tolvenar/tolvenar_submission.hpp"

#include "support/temp_app_dir.hpp"
#include "tolvenar/tolvenar_assets.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kelvanor::test {

// `text` grown to exactly `size` bytes with a comment of `open`, dashes,
// `close` inserted before `before` (the end when empty).
inline std::string padded(std::string text, std::size_t size, std::string_view open,
                          std::string_view close, std::string_view before = {}) {
    const std::size_t frame = open.size() + close.size();
    if (text.size() + frame > size) {
        return text;
    }
    const std::string comment =
        std::string(open) + std::string(size - text.size() - frame, '-') + std::string(close);
    const std::size_t at = before.empty() ? text.size() : text.find(before);
    text.insert(at, comment);
    return text;
}

inline std::string small_index_html(std::size_t size = 400) {
    return padded("<!doctype html><link rel=stylesheet href=\"styles.css\"><body>"
                  "<main id=\"gameRoot\" data-tolvenar=\"vodavo-dizu-v1\" "
                  "data-status=\"candidate\" data-state=\"playing\">"
                  "<div id=\"vodavoDizuBoard\"></div><b id=\"newGameBtn\"></b>"
                  "<b id=\"resetBtn\"></b><p id=\"gameStatus\"></p></main>"
                  "<script src=\"game.js\"></script></body>\n",
                  size, "<!--", "-->", "</body>");
}

inline std::string small_styles_css(std::size_t size = 500) {
    return padded("body { margin: 0; }\n#vodavoDizuBoard { display: grid; }\n", size, "/*", "*/\n");
}

inline std::string small_game_js(std::size_t size = 1200) {
    return padded("\"use strict\";\n// __VODAVO_DIZU_CANDIDATE__ implementation_started\n"
                  "globalThis.__VODAVO_DIZU_VISIBLE_API__ = { newGame() {}, snapshot() {}, "
                  "applyPath() {}, reset() {} };\n"
                  "const schema = \"vodavo-dizu-visible-snapshot.v1\";\n",
                  size, "/*", "*/\n");
}

inline CandidateFiles small_submission() {
    return {small_index_html(), small_styles_css(), small_game_js()};
}

inline std::string submission_json(const CandidateFiles& files) {
    return nlohmann::json{{"index_html", files.index_html},
                          {"styles_css", files.styles_css},
                          {"game_js", files.game_js}}
        .dump();
}

// The visible reference game as a candidate model would hand it in.
inline std::string reference_candidate_reply() {
    std::string index(kReferenceFiles[0].text);
    const std::string status = R"(data-status="reference")";
    index.replace(index.find(status), status.size(), R"(data-status="candidate")");
    return nlohmann::json{{"index_html", index},
                          {"styles_css", kReferenceFiles[1].text},
                          {"game_js", kReferenceFiles[2].text}}
        .dump();
}

inline constexpr std::string_view kRunContract = "{\"schema\":\"run-contract\"}\n";

// A workspace folder holding the three files and a run contract.
inline void fill_workspace(const std::filesystem::path& workspace, const CandidateFiles& files,
                           const std::string& contract = std::string(kRunContract)) {
    write_text_file(workspace / "index.html", files.index_html);
    write_text_file(workspace / "styles.css", files.styles_css);
    write_text_file(workspace / "game.js", files.game_js);
    write_text_file(workspace / ".kelvanor-run-contract.json", contract);
}

// A run folder as the candidate run leaves it before the evaluators: the
// workspace holding `files` and a run contract, and an empty evaluation folder.
struct CandidateRunFolder {
    TempAppDir temp;
    std::filesystem::path run = temp.root() / "run";
    std::filesystem::path workspace = run / "workspace";
    std::filesystem::path evaluation = run / "evaluation";

    explicit CandidateRunFolder(const CandidateFiles& files) {
        std::filesystem::create_directories(workspace);
        std::filesystem::create_directories(evaluation);
        fill_workspace(workspace, files);
    }
};

} // namespace kelvanor::test
