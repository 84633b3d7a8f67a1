#pragma once
// The runtime probe: does headless Chromium really start inside the
// bubblewrap isolation that an isolation probe verified? It makes a
// throw-away run folder on the run road, reads which install tools
// the runtime has, runs the launch canary, and answers the sealed document.
// It installs nothing, starts no worker, runs no candidate code and sends
// nothing to the network.
#include "core/declared_json.hpp"
#include "core/json_reader.hpp"
#include "core/result.hpp"
#include "run_road/run_slot.hpp"
#include "run_road/running_runs.hpp"
#include "tolvenar/tolvenar_runtime_result.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kelvanor {

inline constexpr std::string_view kRuntimeProbeRequestSchema =
    "kelvanor.tolvenar_runtime_probe_request.v1";

struct ProbeTolvenarRuntimeRequest {
    std::string schema;
    json isolation_result;

    // Object or positional form of two members.
    static Result<ProbeTolvenarRuntimeRequest> from_value(const json& value);
};

struct RuntimeProbeSetup {
    // PATH of the tooling script and the canary (tests put stand-ins first);
    // the program's own PATH when absent.
    std::optional<std::string> search_path;
    std::function<std::uint64_t()> now_ms;
};

// The tooling facts of the runtime; a failed run gives the unknown values.
InstallerTooling probe_wsl_browser_tooling(const std::filesystem::path& folder,
                                           const std::optional<std::string>& search_path);

// The document read into its record, written in declared order, or the
// first failure's French text. One probe at a time in `slot`; the isolation
// probe and the runs have slots of their own.
Result<ordered_json> run_tolvenar_runtime_probe(const ProbeTolvenarRuntimeRequest& request,
                                                const std::filesystem::path& app_data,
                                                RunSlot& slot, RunningRuns& runs,
                                                const RuntimeProbeSetup& setup);

} // namespace kelvanor
