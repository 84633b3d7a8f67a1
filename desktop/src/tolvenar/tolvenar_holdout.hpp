#pragma once
// The hidden holdout evaluator: replays the private part of the benchmark on
// a finished submission. The submission runs in headless Chromium inside the
// bubblewrap sandbox (read-only, no network); the controller with the
// private seeds is installed through the browser driver and reports through
// the run's binding, so no seed, nonce, token or controller ever sits in a
// file the page could read.
#include "core/declared_json.hpp"
#include "core/result.hpp"
#include "tolvenar/hidden_suite_vault.hpp"
#include "tolvenar/tolvenar_devtools.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// 32 lower-case hex digits from 16 random bytes.
std::string random_hex_token();

// The French text of a failed run: the time limit first, then a missing
// browser, then missing bubblewrap, then the first 24 words of standard error.
std::string hidden_evaluator_error(std::string_view stderr_bytes, bool timed_out);

// One viewport's failure code ("page_error_desktop", "checks_failed_android-portrait",
// the driver's own code with the label), or empty when the visit reported
// exactly the nonce, ":ok:", that viewport's count of checks (4 at the
// desktop, 1 at each phone) and the attestation.
std::string holdout_viewport_refusal(const Result<PageVisit>& visit, std::string_view viewport,
                                     std::string_view nonce, std::string_view attestation);

// The controller with its placeholders filled, in the order nonce,
// attestation, contract, seeds, then the binding name.
std::string fill_holdout_controller(std::string_view nonce, std::string_view attestation,
                                    std::string_view seeds_json, std::string_view binding);

struct HoldoutSetup {
    // PATH of the holdout script (tests put stand-ins first); the program's
    // own PATH when absent.
    std::optional<std::string> search_path;
};

// `run_folder` holds `workspace/`. Blocks for up to about 55 seconds. The
// proof has passed check_holdout_proof_against_vault; `hidden-evaluation/`
// is gone on every return after its creation.
Result<ordered_json> run_hidden_holdout_evaluator(const std::filesystem::path& run_folder,
                                                  std::string_view expected_submission_digest,
                                                  const HiddenSuiteRunInputs& suite,
                                                  const HoldoutSetup& setup = {});

} // namespace kelvanor
