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
// a failure is one French text, chosen by browser_failure_message.
// `search_path` is the script's PATH (tests put stand-ins first); the
// program's own when absent.
Result<json> run_tolvenar_browser_preflight(const std::filesystem::path& run_folder,
                                            std::optional<std::string> search_path = {});

// The text of a refused browser run under `label`: the time limit first, then
// the missing browser, then missing bubblewrap, then the first 24 words of
// standard error (never more of a log that can echo the page's console).
std::string browser_failure_message(std::string_view label, std::string_view stderr_bytes,
                                    bool timed_out);

} // namespace kelvanor
