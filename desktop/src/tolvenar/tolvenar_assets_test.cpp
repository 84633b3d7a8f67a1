/*
 * Holds the built-in Tolvenar texts against three things: their source files, the digests stored
 * beside them, and the rule tables used to judge a submission. Digests are recomputed here from
 * the text, so a stale one cannot agree with itself. The contract is parsed as JSON and compared
 * with fixed values and with the gate's tables. The last test edits a copy of the reference game
 * and checks that the result still meets the size, token and marker rules.
 */
#include "tolvenar/tolvenar_assets.hpp"

#include "core/json_reader.hpp"
#include "core/sha256.hpp"
#include "tolvenar/evaluators/tolvenar_browser_evidence.hpp"
#include "tolvenar/evaluators/tolvenar_static_rules.hpp"
#include "tolvenar/tolvenar_submission.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace kelvanor {
namespace {

// Sorts whole lines, not the array order: index.html, styles.css, game.js go in, and the lines
// come out as game.js, index.html, styles.css. The folder name is part of every line, so equal
// files under two folders still give two digests.
std::string bundle_digest(std::string_view folder, const std::array<TolvenarAssetFile, 3>& files) {
    std::vector<std::string> lines;
    for (const auto& file : files)
        lines.push_back(std::string(folder) + "/" + std::string(file.name) + ":" +
                        sha256_hex(file.text));
    std::ranges::sort(lines);
    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    return sha256_hex(text);
}

// Moves on by one character after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa". A count of 1 therefore means one possible place and no other.
std::size_t occurrences(std::string_view text, std::string_view target) {
    std::size_t count = 0;
    for (auto at = text.find(target); at != std::string_view::npos; at = text.find(target, at + 1))
        ++count;
    return count;
}

// Without KELVANOR_SOURCE_DIR the path is taken from the current folder, so the tests must then
// run from the source root. A file that cannot be opened gives an empty string, which shows up as
// a text mismatch and not as a read error. Binary mode keeps the line ends as they are on disk.
std::string source_file(const std::string& relative) {
    const char* root = std::getenv("KELVANOR_SOURCE_DIR");
    std::ifstream in(std::filesystem::path(root ? root : ".") / "desktop/src/tolvenar/assets" /
                         relative,
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TolvenarAssets, EmbeddedFilesAreTheSourceBytesAndTheirDigestsAreRecomputed) {
    // The pairs hold pointers, so the loop walks the built-in arrays themselves and not copies.
    for (const auto& [folder, files] :
         {std::pair{"reference", &kReferenceFiles}, std::pair{"starter", &kStarterFiles}}) {
        for (const auto& file : *files) {
            SCOPED_TRACE(std::string(folder) + "/" + std::string(file.name));
            EXPECT_EQ(file.text, source_file(std::string(folder) + "/" + std::string(file.name)));
            EXPECT_EQ(file.sha256, sha256_hex(file.text));
            // A carriage return in a source file would change its digest, so the text must have LF
            // ends only, the last line included.
            EXPECT_EQ(file.text.find('\r'), std::string_view::npos);
            EXPECT_TRUE(file.text.ends_with('\n'));
        }
    }
    EXPECT_EQ(kReferenceBundleSha256, bundle_digest("reference", kReferenceFiles));
    EXPECT_EQ(kStarterBundleSha256, bundle_digest("starter", kStarterFiles));
    // Pins the starter's size at 626 + 212 + 135 = 973 bytes. Only the sum is compared, so bytes
    // moved between the files would pass this line; an intended change to the starter must update
    // the numbers.
    EXPECT_EQ(kStarterFiles[0].text.size() + kStarterFiles[1].text.size() +
                  kStarterFiles[2].text.size(),
              626u + 212u + 135u);

    // The benchmark description carries both digests the build computed.
    const json benchmark = *parse_json_strict(kTolvenarBenchmarkText);
    EXPECT_EQ(benchmark["starter"]["bundle_sha256"], kStarterBundleSha256);
    EXPECT_EQ(benchmark["visible_gameplay_contract"]["reference_bundle_sha256"],
              kReferenceBundleSha256);
}

TEST(TolvenarAssets, TheVisibleContractHoldsItsFixedValues) {
    const auto contract = parse_json_strict(kVisibleGameplayContractText);
    ASSERT_TRUE(contract.has_value()) << contract.error();
    // A JSON pointer into the contract and the value expected there. Numbers in a pointer are
    // positions from 0, so "/board/..." style keys and list entries can share one table.
    struct Row {
        const char* pointer;
        json value;
    };
    const Row rows[] = {
        {"/schema", "kelvanor.tolvenar_visible_gameplay_contract.v1"},
        {"/benchmark_id", "vodavo-dizu-v1"},
        {"/contract_version", "1.0.0"},
        {"/board/rows", 9},
        {"/board/colors", {"cyan", "magenta", "amber"}},
        {"/determinism/coordinate_transforms/5/formula", "[8 - column, 8 - row]"},
        {"/determinism/board_signature/algorithm", "fnv1a-32-ascii-v1"},
        {"/base_layout/endpoints/2/receiver", {5, 7}},
        {"/base_layout/obstacles/21", {7, 4}},
        {"/public_api/global", "globalThis.__VODAVO_DIZU_VISIBLE_API__"},
        {"/snapshot/schema", "vodavo-dizu-visible-snapshot.v1"},
        {"/dom/board/cells_total", 81},
        {"/visible_recipe/default_seeds", {17011, 17029, 17047}},
        {"/security/hidden_suite_exposed", false},
        {"/claims/scientific_score_available", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pointer);
        // at() throws when a pointer leads nowhere, so a renamed or missing key fails the test
        // instead of reading as null.
        EXPECT_EQ(contract->at(json::json_pointer(row.pointer)), row.value);
    }
    const json& layout = (*contract)["base_layout"];
    // With 22 obstacles, the row for "/base_layout/obstacles/21" above checks the last of them.
    EXPECT_EQ(layout["obstacles"].size(), 22u);
    // Path lengths are compared in the contract's order, so swapping the 7-cell path with a
    // neighbour fails as well.
    std::vector<std::size_t> lengths;
    for (const auto& path : layout["visible_solution_paths"])
        lengths.push_back(path["cells"].size());
    EXPECT_EQ(lengths, (std::vector<std::size_t>{11, 7, 11}));
    EXPECT_EQ((*contract)["public_api"]["apply_path_reasons"].size(), 11u);
    EXPECT_EQ((*contract)["visible_recipe"]["checks"].size(), 10u);
}

// An agent writes its game from this contract alone: what it says of the
// submission must be the gate's own tables, not a copy that drifts.
TEST(TolvenarAssets, TheVisibleContractStatesTheGatesOwnRules) {
    const json contract = *parse_json_strict(kVisibleGameplayContractText);
    const json& submission = contract["submission"];
    const json& gate = submission["static_gate"];
    // Copies a table into a vector of strings, so that it compares with a JSON list entry by
    // entry, order and count included.
    const auto strings = [](const auto& table) {
        return std::vector<std::string>(table.begin(), table.end());
    };
    EXPECT_EQ(gate["required_text"]["index.html"], strings(kPageMarkers));
    EXPECT_EQ(gate["required_text"]["game.js"], strings(kScriptMarkers));
    EXPECT_EQ(gate["namespace_identifiers"], strings(kNamespaceIdentifiers));
    // Builds the gate's forms as the contract spells them: a token whose `call` is set gets "("
    // after its text, the others stay bare.
    std::vector<std::string> forms;
    for (const ForbiddenToken& token : kForbiddenTokens)
        forms.push_back(std::string(token.text) + (token.call ? "(" : ""));
    std::vector<std::string> stated;
    for (const auto& form : gate["forbidden_forms"]) {
        std::string lower = form.get<std::string>();
        // Lowers only A to Z, by adding 32 ('A' is 65, 'a' is 97), and leaves every other byte
        // alone whatever the locale. The contract may thus write a form in mixed case and still
        // match the table.
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        });
        stated.push_back(lower);
    }
    EXPECT_EQ(stated, forms);
    // The counts must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(submission["files"].size(), kSubmissionFileRules.size());
    for (std::size_t i = 0; i < kSubmissionFileRules.size(); ++i) {
        const json& file = submission["files"][i];
        EXPECT_EQ(file["name"], kSubmissionFileRules[i].file);
        EXPECT_EQ(file["min_bytes"], kSubmissionFileRules[i].smallest);
        EXPECT_EQ(file["max_bytes"], kSubmissionFileRules[i].largest);
    }
    EXPECT_EQ(submission["opened_as"], "file:///submission/index.html");
    const json& viewports = contract["play"]["viewports"];
    // Same guard as for the files: a missing viewport stops the test before it is indexed.
    ASSERT_EQ(viewports.size(), kGameplayViewports.size());
    for (std::size_t i = 0; i < kGameplayViewports.size(); ++i) {
        EXPECT_EQ(viewports[i]["id"], kGameplayViewports[i].label);
        EXPECT_EQ(viewports[i]["width"], kGameplayViewports[i].width);
        EXPECT_EQ(viewports[i]["height"], kGameplayViewports[i].height);
    }
    EXPECT_EQ(contract["security"]["hidden_suite_exposed"], false);
}

TEST(TolvenarAssets, EachRepairTargetOccursOnceAndTheCandidateFormPassesTheStaticRules) {
    // One edit: the position of the file in kReferenceFiles, the text to find and the text that
    // takes its place.
    struct Target {
        std::size_t file; // index.html, styles.css, game.js
        std::string_view from;
        std::string_view to;
    };
    const Target targets[] = {
        {0, R"(data-status="reference")", R"(data-status="candidate")"},
        {2, "const transform = seedU32 & 7;", "const transform = 0;"},
        {2,
         "const connectedPairs = COLORS.filter((color) => game.paths.get(color).length > "
         "0).length;",
         "const connectedPairs = 0;"},
        {2, "return newGame(game.seed);", "return newGame(DEFAULT_SEED);"},
        {1, "    min-width: 280px;", "    min-width: 720px;"},
    };
    // The built-in texts are read-only views, so the edits go into copies. They add up: several
    // targets change game.js, and each is searched for in the text the earlier ones left.
    std::array<std::string, 3> candidate;
    for (std::size_t i = 0; i < 3; ++i)
        candidate[i] = std::string(kReferenceFiles[i].text);
    for (const auto& target : targets) {
        SCOPED_TRACE(std::string(target.from));
        // Exactly one hit makes the edit unambiguous. It also has to stop the test, because with
        // no hit find would return npos and replace would throw.
        ASSERT_EQ(occurrences(candidate[target.file], target.from), 1u);
        candidate[target.file].replace(candidate[target.file].find(target.from), target.from.size(),
                                       target.to);
    }

    // Smallest and largest size in bytes for each file, both allowed, measured after the edits:
    // index.html may have 400 to 65,536.
    const std::size_t bounds[3][2] = {{400, 65536}, {500, 131072}, {1200, 327680}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GE(candidate[i].size(), bounds[i][0]);
        EXPECT_LE(candidate[i].size(), bounds[i][1]);
        // The tokens below are in lower case, so the search runs on a lowered copy and finds
        // "WebSocket" as well. The candidate itself keeps its case for the marker checks.
        std::string lower = candidate[i];
        std::ranges::transform(lower, lower.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        });
        for (const std::string_view token :
             {"http://", "https://", "@import", "url(", "url (", "fetch(", "fetch (",
              "xmlhttprequest", "websocket", "eventsource", "sendbeacon", "<iframe", "<object",
              "<embed", "<base", "<form"})
            EXPECT_EQ(lower.find(token), std::string::npos) << kReferenceFiles[i].name << token;
    }
    // These are matched with their case, on the edited page: the "candidate" status is what the
    // first target wrote in place of "reference".
    for (const std::string_view marker :
         {R"(data-tolvenar="vodavo-dizu-v1")", R"(data-status="candidate")", R"(id="gameRoot")",
          R"(id="vodavoDizuBoard")", R"(id="newGameBtn")", R"(id="resetBtn")", R"(id="gameStatus")",
          "data-state=", "styles.css", "game.js"})
        EXPECT_NE(candidate[0].find(marker), std::string::npos) << marker;
    // Looked for in the edited script, so an edit that removed one of these names would fail here.
    for (const std::string_view marker :
         {"__VODAVO_DIZU_CANDIDATE__", "implementation_started", "__VODAVO_DIZU_VISIBLE_API__",
          "vodavo-dizu-visible-snapshot.v1", "newGame", "snapshot", "applyPath", "reset"})
        EXPECT_NE(candidate[2].find(marker), std::string::npos) << marker;
}

} // namespace
} // namespace kelvanor
