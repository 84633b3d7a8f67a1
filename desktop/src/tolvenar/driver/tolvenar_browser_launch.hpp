#pragma once
// The one browser start of both gameplay evaluators inside the sandbox. The
// page must be unable to tell the visible gate from the hidden holdout: the
// same address, the same empty read-only folder at /evaluation, the same
// profile path and switches, the same viewports set by the driver.
#include "run_road/sandbox_profile.hpp"
#include "tolvenar/evaluators/tolvenar_judge_codes.hpp"

#include <string>
#include <string_view>

namespace kelvanor {

// The page's address in both evaluators.
inline constexpr std::string_view kEvaluatedPageUrl = "file:///submission/index.html";

// The inner script: the resource limits (`file_blocks` for ulimit -f, the
// writable memory of each browser process), the
// isolation and topology checks, the submission digest printed as the
// marker line "submission_digest=", the read-only proof on `write_test`
// (a name in /submission), then the browser on its protocol pipes. Refusals
// are "<error_key>=<code>" lines on standard error.
// The code of a sandbox the evaluator could not start.
JudgeCode sandbox_unavailable_judge_code(SandboxUnavailable why);

std::string evaluator_inner_script(std::string_view error_key, unsigned file_blocks,
                                   std::string_view write_test);

} // namespace kelvanor
