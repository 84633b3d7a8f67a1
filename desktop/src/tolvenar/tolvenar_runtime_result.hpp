#pragma once
// The runtime probe's document: whether headless Chromium started inside the
// verified bubblewrap isolation, the one blocker when it did not, and the
// install guidance the page offers for copying (the program never runs it).
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvanor {

inline constexpr std::string_view kRuntimeProbeResultSchema =
    "kelvanor.tolvenar_runtime_probe_result.v1";

// What the tooling script found in the runtime; each fact falls back to
// its unknown value on its own.
struct InstallerTooling {
    bool npx_available = false;
    bool python_playwright_available = false;
    std::string distro_id = "unknown";
};

// The tooling script's key=value output read into the facts.
InstallerTooling read_installer_tooling(std::string_view output);

// The isolation result the probe relied on, already checked.
struct IsolationReference {
    json schema; // copied unchanged; null when absent
    std::string integrity_digest;
    std::string backend;
    std::string host_environment;
    std::string target_environment;
};

// The blocker code a launch canary's failure text names.
std::string_view runtime_probe_blocker(std::string_view failure_text);

// Builds, seals and checks the document from the canary's outcome (its
// success object or its failure text). The failure text goes nowhere in it.
Result<json> build_runtime_probe_result(const IsolationReference& isolation,
                                        const InstallerTooling& tooling, const Result<json>& canary,
                                        std::uint64_t probed_at_ms);

Result<void> validate_runtime_probe_result(const json& document);

// The document read as the command's record (twelve members, object or
// positional form) and written back in declared order, so its digest holds.
Result<ordered_json> read_runtime_probe_record(const json& document);

} // namespace kelvanor
