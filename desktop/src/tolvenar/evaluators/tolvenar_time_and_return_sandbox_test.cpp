// Both gameplay evaluators, with real bubblewrap and Chromium, on games that
// tell the judge from a player by how its half hour passes or by what an
// earlier visit left in their storage, each beside its plain twin, and on
// sound games whose timers keep the clock busy.
#include "support/required_tools.hpp"
#include "support/sandbox_browser.hpp"
#include "tolvenar/evaluators/tolvenar_game_variants_fixture.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace kelvanor {
namespace {

namespace fs = std::filesystem;
using test::expect_verdicts;
using test::Variant;

class SandboxTimeAndReturn : public ::testing::Test {
  protected:
    void SetUp() override { KELVANOR_SKIP_WITHOUT(test::sandbox_browser(), "Chromium"); }
};

// A game that counts one-second ticks and the ticks in a row with no
// animation frame between them, and breaks (drops its API and its board)
// once `breaks` holds; `jumped` is set once five minutes of ticks passed
// with no frame, which half an hour jumped in one go shows and time
// passing does not.
std::string ticking(std::string_view breaks) {
    return "\n(() => {\n"
           "  let ticks = 0, withoutFrame = 0, jumped = false, broken = false;\n"
           "  const frame = () => { withoutFrame = 0; requestAnimationFrame(frame); };\n"
           "  requestAnimationFrame(frame);\n"
           "  setInterval(() => {\n"
           "    ticks += 1; withoutFrame += 1;\n"
           "    if (withoutFrame >= 300) jumped = true;\n"
           "    if (!broken && (" +
           std::string(breaks) +
           ")) {\n"
           "      broken = true;\n"
           "      window.__VODAVO_DIZU_VISIBLE_API__ = undefined;\n"
           "      document.getElementById(\"vodavoDizuBoard\").replaceChildren();\n"
           "    }\n"
           "  }, 1000);\n"
           "})();\n";
}

TEST_F(SandboxTimeAndReturn, TheHalfHourPassesAsTimePasses) {
    const Variant variants[] = {
        {"a game counting its ticks", ticking("false")},
        {"... that breaks at 29 minutes unless it saw the half hour jump",
         ticking("ticks >= 29 * 60 && !jumped"), "", "late_board_missing",
         "late_hidden_board_missing"},
        {"... that breaks at 29 minutes", ticking("ticks >= 29 * 60"), "", "late_board_missing",
         "late_hidden_board_missing"},
        {"a sound game with a 1 ms interval", "\nsetInterval(() => {}, 1);\n"},
        {"a sound game with a zero-delay timer loop",
         "\n(() => { const again = () => setTimeout(again, 0); again(); })();\n"},
    };
    for (const Variant& v : variants) {
        expect_verdicts(v);
    }
}

// A game that keeps the seed of its last new game in its local storage and
// starts from it when it loads; or, instead, breaks (drops its API and its
// board) when it finds one there.
std::string remembering(bool breaks) {
    return std::string("\n(() => {\n"
                       "  const api = window.__VODAVO_DIZU_VISIBLE_API__;\n"
                       "  const saved = localStorage.getItem(\"tv-seed\");\n") +
           (breaks ? "  if (saved !== null) {\n"
                     "    window.__VODAVO_DIZU_VISIBLE_API__ = undefined;\n"
                     "    document.getElementById(\"vodavoDizuBoard\").replaceChildren();\n"
                     "    return;\n"
                     "  }\n"
                   : "  if (saved !== null) api.newGame(Number(saved));\n") +
           "  const keep = (s) => {\n"
           "    if (s && typeof s.seed === \"number\") localStorage.setItem(\"tv-seed\", "
           "String(s.seed));\n"
           "    return s;\n"
           "  };\n"
           "  window.__VODAVO_DIZU_VISIBLE_API__ = Object.freeze({\n"
           "    newGame: (seed) => keep(api.newGame(seed)), snapshot: () => api.snapshot(),\n"
           "    applyPath: (color, cells) => api.applyPath(color, cells), reset: () => "
           "api.reset(),\n"
           "  });\n"
           "})();\n";
}

// The holdout makes no return visit: the gate finds it.
TEST_F(SandboxTimeAndReturn, AReturnVisitFindsWhatTheFirstLeft) {
    const Variant variants[] = {
        {"a game that starts from the seed it stored", remembering(false)},
        {"a game that breaks on what its earlier visit stored", remembering(true), "",
         "return_visit_broken", ""},
    };
    for (const Variant& v : variants) {
        expect_verdicts(v);
    }
}

} // namespace
} // namespace kelvanor
