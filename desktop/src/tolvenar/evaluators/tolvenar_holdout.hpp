#pragma once
// The hidden holdout evaluator: replays the private part of the benchmark on
// a finished submission. The submission runs in headless Chromium inside the
// bubblewrap sandbox (read-only, no network) exactly as under the visible
// gate; the program drives it over the DevTools protocol with the private
// seeds and judges what it answers, so no seed, token or verdict ever sits
// where the page could read it.
#include "core/declared_json.hpp"
#include "tolvenar/evaluators/tolvenar_evaluator_end.hpp"
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"
#include "tolvenar/hidden_suite_vault.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// 32 lower-case hex digits from 16 random bytes.
std::string random_hex_token();

// One viewport's refusal code from what its visit ended with: a check the
// game failed as "checks_failed_" and the label followed by the check's code
// ("checks_failed_android-portrait mobile_board_clipped"), "page_error_" and
// the label, anything else as its own code with the label
// ("browser_timeout_desktop").
std::string holdout_viewport_refusal(const JudgeFailure& failure, std::string_view viewport);

// The holdout's refusal for how a run ended, in the order judge_run_end
// keeps: the sandbox's own output is quoted whole, and a check the game
// failed stands whatever the browser did after it, its viewport named.
Judged<void> judge_holdout_end(const RunEnd& end);

struct HoldoutSetup {
    // PATH of the holdout script (tests put stand-ins first); the program's
    // own PATH when absent.
    std::optional<std::string> search_path;
};

// `run_folder` holds `workspace/`. Blocks for up to about 55 seconds (twice
// that when a control run with the reference game must show whether the
// browser or the game failed). The proof has passed
// check_holdout_proof_against_vault; `hidden-evaluation/` is gone on every
// return after its creation. A refusal says who failed, as the visible
// gate's does.
Judged<ordered_json> run_hidden_holdout_evaluator(const std::filesystem::path& run_folder,
                                                  std::string_view expected_submission_digest,
                                                  const HiddenSuiteRunInputs& suite,
                                                  const HoldoutSetup& setup = {});

} // namespace kelvanor
