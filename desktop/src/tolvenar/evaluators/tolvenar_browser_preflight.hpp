#pragma once
// The Chromium launch canary: a one-line local page opened by headless
// Chromium inside the sandbox, without network and without any submitted
// code. The runtime probe uses it as its canary; every evaluation road runs
// it before its own browser run.
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor {

// `run_folder` already holds "evaluation". The success object holds
// browser_family, browser_origin, duration_ms and network_namespace_enforced;
// a failure is one French text, chosen by worded_refusal
// (tolvenar_browser_evidence.hpp).
// `search_path` is where bubblewrap is looked for (tests put stand-ins
// first); the program's PATH when absent.
Result<json> run_tolvenar_browser_preflight(const std::filesystem::path& run_folder,
                                            std::optional<std::string> search_path = {});

} // namespace kelvanor
