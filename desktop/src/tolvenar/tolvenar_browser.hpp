#pragma once
// The visible gameplay gate: the submitted game opened by headless Chromium
// in the bubblewrap sandbox at three viewports, driven by the trusted
// controller, and turned into the checked browser evidence block.
#include "core/result.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kelvanor {

// The controller template with its three placeholders filled: the run's
// nonce, the binding the verdict travels through, and the public contract.
std::string fill_gameplay_controller(std::string_view nonce, std::string_view binding_name);

// What the browser evaluates before any page code: the error prelude, a line
// feed, the filled controller.
std::string gameplay_init_script(std::string_view nonce, std::string_view binding_name);

// Runs the gate on a run folder holding `workspace/` (already accepted by
// the submission folder check with `expected_submission_digest`) and an
// empty `evaluation/`. Answers the evidence block, already validated, or one
// French text. A refusal never quotes the browser's log: only the script's
// and the driver's codes.
Result<nlohmann::json>
run_tolvenar_visible_browser_evaluator(const std::filesystem::path& run_folder,
                                       std::string_view expected_submission_digest);

} // namespace kelvanor
