// What a page does is the game's: both gameplay evaluators, with real
// bubblewrap and Chromium, on a failing game that also does one thing a
// player's browser meets as a broken game (it prints a lone surrogate,
// navigates itself, never finishes loading, floods its console, eats its
// memory), each refused as the game's failure, and on the reference game with
// the ordinary markup and styles of real games, each passing. Only what the
// evaluator itself lacks leaves a run inconclusive.
#include "tolvenar/evaluators/tolvenar_game_variants_fixture.hpp"

#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "support/temp_app_dir.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::expect_verdicts;
using test::Variant;

class SandboxPageDoings : public ::testing::Test {
  protected:
    void SetUp() override { KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium"); }
};

// The markup change of one variant.
std::function<void(CandidateFiles&)> in_html(std::string_view from, std::string_view to) {
    return [from = std::string(from), to = std::string(to)](CandidateFiles& files) {
        files.index_html = test::replaced(files.index_html, from, to);
    };
}

// Cells a player's keyboard cannot reach: divs without a tab stop.
void cells_without_tab_stops(CandidateFiles& files) {
    files.game_js = test::replaced(files.game_js, "document.createElement(\"button\")",
                                   "document.createElement(\"div\")");
    files.game_js = test::replaced(
        files.game_js,
        "button.tabIndex = index === (focusIndex === null ? 0 : focusIndex) ? 0 : -1;", "");
}

constexpr std::string_view kLoneSurrogateInConsole =
    "\nconsole.log(\"signal \" + String.fromCharCode(0xD800));\n";
constexpr std::string_view kLoneSurrogateInText =
    "\ndocument.getElementById(\"gameRoot\").appendChild(document.createElement(\"p\"))"
    ".textContent = \"note \" + String.fromCharCode(0xD800);\n"
    "document.title = \"Vodavo \" + String.fromCharCode(0xDC00);\n";
constexpr std::string_view kLoneSurrogateInAnswers = R"JS(
(() => {
  const api = window.__VODAVO_DIZU_VISIBLE_API__;
  const mark = (s) => (s && typeof s === "object" ? { ...s, note: String.fromCharCode(0xD800) } : s);
  window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({
    newGame: (seed) => mark(api.newGame(seed)),
    snapshot: () => mark(api.snapshot()),
    applyPath: (color, cells) => api.applyPath(color, cells),
    reset: () => mark(api.reset()),
  });
})();
)JS";
constexpr std::string_view kNavigatesItself =
    "\nif (!location.search) location.replace(\"index.html?again\");\n";
constexpr std::string_view kNeverLoads = "\nfor (;;) {}\n";
constexpr std::string_view kHangsAfterLoad =
    "\naddEventListener(\"load\", () => setTimeout(() => { for (;;) {} }, 0));\n";
constexpr std::string_view kEatsItsMemory = R"JS(
addEventListener("load", () => {
  const kept = [];
  const grow = () => { for (let i = 0; i < 16; i += 1) kept.push(new Array(1 << 20).fill(i)); setTimeout(grow, 0); };
  grow();
});
)JS";
constexpr std::string_view kFloodsItsConsole = "\nconsole.log(\"x\".repeat(17 * 1024 * 1024));\n";
constexpr std::string_view kPrintsALotWithinTheCaps =
    "\nfor (let i = 0; i < 8; i += 1) console.log(\"x\".repeat(1024 * 1024));\n"
    "for (let i = 0; i < 20000; i += 1) console.log(\"line \" + i);\n";
// Only the hidden suite hands it 1.5, which it takes, printing a lone
// surrogate on the way.
constexpr std::string_view kTakesAFractionalSeed = R"JS(
(() => {
  const api = window.__VODAVO_DIZU_VISIBLE_API__;
  window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({
    newGame: (seed) => {
      if (seed === 1.5) { console.log("seed " + String.fromCharCode(0xD800)); return api.newGame(1); }
      return api.newGame(seed);
    },
    snapshot: () => api.snapshot(),
    applyPath: (color, cells) => api.applyPath(color, cells),
    reset: () => api.reset(),
  });
})();
)JS";

TEST_F(SandboxPageDoings, WhatThePageDoesIsTheGamesFailure) {
    const std::string faults(test::kThreeFaults);
    const Variant variants[] = {
        {"three contract faults", faults, "", "seed_nondeterministic", "seed_nondeterministic"},
        {"... printing a lone surrogate", faults + std::string(kLoneSurrogateInConsole), "",
         "seed_nondeterministic", "seed_nondeterministic"},
        {"... showing one in its text and title", faults + std::string(kLoneSurrogateInText), "",
         "seed_nondeterministic", "seed_nondeterministic"},
        {"... answering one", faults + std::string(kLoneSurrogateInAnswers), "",
         "gameplay_checks_failed", "checks_failed_"},
        {"... navigating itself at load", faults + std::string(kNavigatesItself), "",
         "page_navigated", "page_navigated"},
        {"... never finishing its load", faults + std::string(kNeverLoads), "", "page_load_missing",
         "page_load_missing"},
        // The browser may stop waiting for it or end its page first.
        {"... hanging once loaded", faults + std::string(kHangsAfterLoad), "", "Tolvenar",
         "hidden_error="},
        {"... eating its memory", faults + std::string(kEatsItsMemory), "",
         "browser_error=", "hidden_error="},
        // Seventeen megabytes may also hold the load past its budget.
        {"... printing past the caps", faults + std::string(kFloodsItsConsole), "",
         "browser_error=", "hidden_error="},
        // The holdout sends no input: a keyboard it cannot use is the
        // visible gate's to find.
        {"cells no keyboard reaches", "", "", "keyboard_input", "", cells_without_tab_stops},
        {"a game only the hidden suite catches, printing a lone surrogate then",
         std::string(kTakesAFractionalSeed), "", "", "invalid_seed_accepted"},
    };
    for (const Variant& v : variants) {
        expect_verdicts(v);
    }
}

TEST_F(SandboxPageDoings, OrdinaryMarkupStylesAndOutputPass) {
    const Variant variants[] = {
        {"a deferred script", "", "", "", "",
         in_html("<script src=\"game.js\">", "<script src=\"game.js\" defer>")},
        {"an async script", "", "", "", "",
         in_html("<script src=\"game.js\">", "<script src=\"game.js\" async>")},
        {"bare and empty attributes", "", "", "", "",
         in_html("<ul class=\"legend\"",
                 "<p hidden>Aide</p><button type=\"button\" disabled>Aide</button>"
                 "<img alt=\"\" src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" width=\"1\" "
                 "height=\"1\"><ul class=\"legend\"")},
        {"a lone surrogate in its text and its console",
         std::string(kLoneSurrogateInText) + std::string(kLoneSurrogateInConsole)},
        {"a lot printed within the caps", std::string(kPrintsALotWithinTheCaps)},
        {"cells the pointer looks through to the board", "",
         ".maze-cell { pointer-events: none; }\n"},
        {"a decoration over the board", "",
         ".board { position: relative; }\n"
         ".board::after { content: \"\"; position: absolute; inset: 0; border-radius: 10px; "
         "background: linear-gradient(135deg, rgba(255, 255, 255, 0.08), transparent 60%); }\n"},
    };
    for (const Variant& v : variants) {
        expect_verdicts(v);
    }
}

// A stand-in for bubblewrap on the holdout's search path, counting its runs.
struct StandIn {
    test::TempAppDir dir;
    fs::path count = dir.root() / "runs";

    explicit StandIn(std::string_view body) {
        fs::create_directories(dir.root() / "bin");
        test::write_text_file(dir.root() / "bin" / "bwrap", "#!/bin/sh\necho run >> '" +
                                                                count.string() + "'\n" +
                                                                std::string(body) + "\n");
        fs::permissions(dir.root() / "bin" / "bwrap", fs::perms::owner_all);
    }
    std::string search_path() const { return (dir.root() / "bin").string() + ":/usr/bin:/bin"; }
    std::size_t runs() const {
        const std::string text = fs::exists(count) ? test::read_text_file(count) : "";
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

// The evaluator's own faults stay inconclusive: a missing tool, a sandbox
// that does not isolate and one that ran another submission are named
// without a control run; a browser that cannot start fails the control run
// too.
TEST_F(SandboxPageDoings, WhatTheEvaluatorLacksStaysInconclusive) {
    struct Case {
        const char* name;
        std::optional<std::string_view> stand_in; // none: no bubblewrap at all
        const char* word;
        std::size_t runs;
    };
    // The reference game itself, so that the control run's submission is
    // the run's: a sandbox that checked it and then has no browser.
    const CandidateFiles files = test::reference_candidate();
    const std::string checked = "echo submission_digest=" + test::digest_of(files) + "; exit 1";
    const Case cases[] = {
        {"no bubblewrap", std::nullopt, "Bubblewrap manque", 0},
        {"a sandbox that shows the host", "echo hidden_error=sandbox_not_isolated >&2; exit 1",
         "sandbox_not_isolated", 1},
        {"a sandbox that runs something else", "exit 1", "refuse la soumission", 1},
        {"a browser that cannot start", checked, "browser_closed", 2},
    };
    for (const Case& c : cases) {
        std::optional<StandIn> stand_in;
        if (c.stand_in) {
            stand_in.emplace(*c.stand_in);
        }
        test::CandidateRunFolder folder(files);
        const auto proof = run_hidden_holdout_evaluator(
            folder.run, test::digest_of(files), test::variant_suite(),
            {stand_in ? stand_in->search_path() : std::string("/nonexistent")});
        ASSERT_FALSE(proof.has_value()) << c.name;
        EXPECT_EQ(proof.error().culprit, Culprit::evaluator) << c.name;
        EXPECT_NE(proof.error().text.find(c.word), std::string::npos)
            << c.name << ": " << proof.error().text;
        EXPECT_EQ(stand_in ? stand_in->runs() : 0u, c.runs) << c.name;
        EXPECT_FALSE(fs::exists(folder.run / "control-run")) << c.name;
    }
}

} // namespace
} // namespace kelvanor
