#pragma once
// Whether an evaluator could judge at all, shown rather than assumed: when
// the browser ended, stalled or could not be read while a game ran, the
// reference game goes through the same evaluator (the same sandbox, limits
// and checks) in a folder of its own beside the run's. The failure is the
// game's when the reference passes, and the evaluator's when it fails too.
// Only that path pays for the control run.
#include "tolvenar/evaluators/tolvenar_judge_failure.hpp"

#include <filesystem>
#include <functional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kelvanor {

// Runs the reference game in a fresh run folder; true when it was accepted.
using ControlEvaluation =
    std::function<bool(const std::filesystem::path& run_folder, std::string_view digest)>;

// `failure` settled: as it is unless unproven; then the game's when the
// reference game, handed the run's own contract, passes `evaluate` in
// `run_folder`/control-run, else the evaluator's. The control folder is
// removed on every way out.
JudgeFailure settle_by_control_run(JudgeFailure failure, const std::filesystem::path& run_folder,
                                   const ControlEvaluation& evaluate);

// The verdict of `evaluate` on `run_folder`, an unproven failure settled by
// a control run through the same `evaluate`.
template <class Evaluate>
auto judged_with_control_run(const std::filesystem::path& run_folder, std::string_view digest,
                             const Evaluate& evaluate)
    -> std::invoke_result_t<const Evaluate&, const std::filesystem::path&, std::string_view> {
    auto verdict = evaluate(run_folder, digest);
    if (verdict || verdict.error().culprit != Culprit::unproven) {
        return verdict;
    }
    return std::unexpected(settle_by_control_run(
        std::move(verdict).error(), run_folder,
        [&](const std::filesystem::path& control, std::string_view control_digest) {
            return evaluate(control, control_digest).has_value();
        }));
}

} // namespace kelvanor
