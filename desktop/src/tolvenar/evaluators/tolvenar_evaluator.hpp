#pragma once
// The one road of both browser evaluators: the empty folder the sandbox
// shows at /evaluation, the sandbox and its browser, the viewports visited
// side by side, the failure that says most of what the game did, and the
// browser's end as the evaluator saw it. Each evaluator brings its own
// folders, limits, visit and words, and judges the end with
// judge_run_end once it has done what it must after the browser.
#include "tolvenar/evaluators/tolvenar_evaluator_end.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor {

class DevtoolsBrowser;

// What sets one evaluator's run apart.
struct EvaluatorRun {
    // Holds `workspace/`, the submission the sandbox shows read-only.
    std::filesystem::path run_folder;
    // Under `run_folder`: made fresh, shown read-only at /evaluation.
    std::filesystem::path view;
    // The evaluator's words for a folder it could not make.
    std::string_view folder_failed;
    // The sandbox script's refusal key, its file size limit and the name of
    // its read-only proof in the workspace.
    std::string_view error_key;
    unsigned file_blocks = 0;
    std::string_view write_test;
    // PATH for the sandbox's tools; the program's own when absent.
    std::optional<std::string> search_path;
    std::string_view browser_label;
    std::chrono::seconds limit{};
    std::string_view expected_submission_digest;
    std::vector<std::string> viewports;
    // Visits viewport `index` (of `viewports`) in its own page.
    std::function<Judged<void>(DevtoolsBrowser& browser, std::size_t index)> visit;
    EndWording wording;
};

struct EndedRun {
    RunEnd end;
    std::string browser_origin;
    std::uint64_t duration_ms = 0;
};

// Runs the browser on the evaluator's steps. A sandbox that cannot start is
// refused in the evaluator's words; the run's end is not judged yet.
Judged<EndedRun> run_evaluator_browser(const EvaluatorRun& run);

} // namespace kelvanor
