#pragma once
// The visible gameplay gate: the submitted game opened by headless Chromium
// in the bubblewrap sandbox at three viewports, driven and judged by the
// program over the DevTools protocol, and turned into the checked browser
// evidence block.
#include "tolvenar/evaluators/tolvenar_evaluator_end.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string_view>

namespace kelvanor {

// Runs the gate on a run folder holding `workspace/` (already accepted by
// the submission folder check with `expected_submission_digest`) and
// `evaluation/`. Answers the evidence block, already validated, or the
// failure: its code, who failed (settled by a control run with the reference
// game when the browser failed while the game ran) and its French text. A
// refusal never quotes the browser's log: only the script's and the checks'
// codes. The DOM dumps and screenshots are written into `evaluation/` once
// the browser has ended.
Judged<nlohmann::json>
run_tolvenar_visible_browser_evaluator(const std::filesystem::path& run_folder,
                                       std::string_view expected_submission_digest);

// The gate's refusal for how a run ended, in the order judge_run_end keeps:
// a check the game failed is quoted after "browser_error=gameplay_checks_failed",
// the sandbox's output only through the script's own "browser_error=" lines.
Judged<void> judge_visible_end(const RunEnd& end);

} // namespace kelvanor
